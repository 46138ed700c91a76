// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 of the leap-second list's data lines (sha1.h), through nettle; the
// digest's 20 bytes read as five big-endian words, as the "#h" line gives them.
#include "importers/sha1.h"

#include <cstdio>

namespace vellamor::importers {

Sha1::Sha1() noexcept { sha1_init(&context_); }

void Sha1::update(std::string_view bytes) noexcept {
  if (digest_) return;
  sha1_update(&context_, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::array<uint32_t, 5> Sha1::digest() noexcept {
  if (!digest_) {
    std::array<uint8_t, SHA1_DIGEST_SIZE> bytes{};
    sha1_digest(&context_, bytes.size(), bytes.data());
    std::array<uint32_t, 5> words{};
    for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] = words[i / 4] << 8 | bytes[i];
    digest_ = words;
  }
  return *digest_;
}

std::string sha1_hex(std::string_view bytes) {
  Sha1 hash;
  hash.update(bytes);
  std::string text;
  for (const uint32_t word : hash.digest()) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
    text += digits;
  }
  return text;
}

}  // namespace vellamor::importers
