// SHA-1 (FIPS 180-4) of the leap-second list's data lines (sha1.h), one
// 64-byte block at a time.
#include "importers/sha1.h"

#include <bit>
#include <cstdio>

namespace vellamor::importers {

Sha1::Sha1() noexcept : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::compress_block() noexcept {
  std::array<uint32_t, 80> schedule{};
  for (std::size_t i = 0; i < 16; ++i) {
    schedule[i] = (uint32_t{block_[4 * i]} << 24) | (uint32_t{block_[4 * i + 1]} << 16) |
                  (uint32_t{block_[4 * i + 2]} << 8) | uint32_t{block_[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 80; ++i) {
    schedule[i] = std::rotl(schedule[i - 3] ^ schedule[i - 8] ^ schedule[i - 14] ^ schedule[i - 16], 1);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (std::size_t i = 0; i < 80; ++i) {
    uint32_t mix = 0, constant = 0;
    if (i < 20) {
      mix = (b & c) | (~b & d);
      constant = 0x5A827999u;
    } else if (i < 40) {
      mix = b ^ c ^ d;
      constant = 0x6ED9EBA1u;
    } else if (i < 60) {
      mix = (b & c) | (b & d) | (c & d);
      constant = 0x8F1BBCDCu;
    } else {
      mix = b ^ c ^ d;
      constant = 0xCA62C1D6u;
    }
    const uint32_t next = std::rotl(a, 5) + mix + e + constant + schedule[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::update(std::string_view bytes) noexcept {
  if (finished_) return;
  for (char byte : bytes) {
    block_[blockFill_++] = static_cast<unsigned char>(byte);
    messageBits_ += 8;
    if (blockFill_ == block_.size()) {
      compress_block();
      blockFill_ = 0;
    }
  }
}

std::array<uint32_t, 5> Sha1::digest() noexcept {
  if (finished_) return state_;
  finished_ = true;
  // Padding: a one bit, zeros up to 56 bytes into a block, then the message
  // length in bits as a big-endian 64-bit number.
  const uint64_t lengthBits = messageBits_;
  block_[blockFill_++] = 0x80;
  if (blockFill_ > 56) {
    while (blockFill_ < block_.size()) block_[blockFill_++] = 0;
    compress_block();
    blockFill_ = 0;
  }
  while (blockFill_ < 56) block_[blockFill_++] = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    block_[blockFill_++] = static_cast<unsigned char>(lengthBits >> shift);
  }
  compress_block();
  blockFill_ = 0;
  return state_;
}

std::string sha1_hex(std::string_view bytes) {
  Sha1 hash;
  hash.update(bytes);
  std::string text;
  for (uint32_t word : hash.digest()) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(word));
    text += buffer;
  }
  return text;
}

}  // namespace vellamor::importers
