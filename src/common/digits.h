// SPDX-License-Identifier: BSD-3-Clause
// Decimal digits written into fixed columns: the one digit writer of the
// date-time groups, the satellite key and the saved record lines. Digits go
// two at a time from a table of the pairs "00".."99", the last digit just
// before a given end, so a caller lays out its own signs, points and blanks
// around them. A number that does not fit its columns fills them with
// asterisks, which no number reader takes.
//
//   put_zero_padded(day, 5)            // "005" in a 3-column span
//   put_zero_padded(day, 1000)         // "***"
//   put_digits(end, 12345u, 3)         // "345" ending just before end
#ifndef VELLAMOR_SRC_COMMON_DIGITS_H
#define VELLAMOR_SRC_COMMON_DIGITS_H

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellamor::detail {

// The number of decimal digits of value (1 for 0).
constexpr std::size_t decimal_digits(uint64_t value) noexcept {
  std::size_t count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

static_assert(decimal_digits(0) == 1 && decimal_digits(99) == 2 && decimal_digits(100) == 3 &&
              decimal_digits(UINT64_MAX) == 20);

// 10^0 .. 10^19, the powers a uint64_t holds.
inline constexpr std::array<uint64_t, 20> kPowersOfTenU64 = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// Whether value has at most width digits.
constexpr bool fits_digits(uint64_t value, std::size_t width) noexcept {
  return width >= kPowersOfTenU64.size() || value < kPowersOfTenU64[width];
}

static_assert(fits_digits(99, 2) && !fits_digits(100, 2) && fits_digits(UINT64_MAX, 20));

// "00" to "99", two characters per entry: writing two digits per step halves
// the divisions.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the last count digits of value so that the last one stands just
// before end; returns the first character written. (The unsigned type is
// the caller's: 32-bit divisions are cheaper where the values fit.)
template <std::unsigned_integral Unsigned>
constexpr char* put_digits(char* end, Unsigned value, std::size_t count) noexcept {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(value % 100);
    value /= 100;
    end -= 2;
    end[0] = kDigitPairs[2 * pair];
    end[1] = kDigitPairs[2 * pair + 1];
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
  return end;
}

// value with zeros in front in exactly its columns; asterisks in all of them
// when it does not fit (negative, or more digits than columns).
constexpr void put_zero_padded(std::span<char> columns, int64_t value) noexcept {
  if (value < 0 || !fits_digits(static_cast<uint64_t>(value), columns.size())) {
    std::ranges::fill(columns, '*');
    return;
  }
  put_digits(columns.data() + columns.size(), static_cast<uint64_t>(value), columns.size());
}

namespace digits_checks {
constexpr bool writes(int64_t value, std::string_view want) noexcept {
  std::array<char, 4> columns{};
  put_zero_padded(columns, value);
  return std::string_view(columns.data(), columns.size()) == want;
}
static_assert(writes(7, "0007") && writes(9999, "9999") && writes(10000, "****") && writes(-1, "****") &&
              writes(0, "0000") && writes(INT64_MAX, "****"));
}  // namespace digits_checks

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_COMMON_DIGITS_H
