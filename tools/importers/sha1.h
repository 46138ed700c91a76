// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 message digest (FIPS 180-4), used to check the integrity hash that the
// NTP leap-second list carries on its "#h" line. SHA-1 is no longer fit for
// security, but that file defines its hash with it, so we compute exactly it.
// The digest is nettle's; this wraps it in the form the list states it, five
// 32-bit words.
#ifndef VELLAMOR_TOOLS_IMPORTERS_SHA1_H
#define VELLAMOR_TOOLS_IMPORTERS_SHA1_H

#include <nettle/sha1.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellamor::importers {

// Incremental SHA-1: update() any number of times, then digest() once.
class Sha1 {
 public:
  Sha1() noexcept;
  void update(std::string_view bytes) noexcept;
  // The 160-bit digest as five 32-bit words, most significant first.
  // The first call finishes the computation; later calls return the same
  // digest and updates after it are ignored.
  std::array<uint32_t, 5> digest() noexcept;

 private:
  sha1_ctx context_;
  std::optional<std::array<uint32_t, 5>> digest_;
};

// The digest written as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view bytes);

}  // namespace vellamor::importers

#endif  // VELLAMOR_TOOLS_IMPORTERS_SHA1_H
