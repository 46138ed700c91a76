// SPDX-License-Identifier: BSD-3-Clause
// Reading numbers out of fixed columns of date text.
//
// A field is exactly its columns: every character in it must belong to the
// number, so "12X" or "1 2-" is unreadable rather than a partly read 12.
// Blanks inside a field are ignored and a field of blanks only reads 0.
//  - integer fields hold digits only (no sign: "-1" in a year field must not
//    become 1999 through the two-digit window);
//  - real fields hold an optional sign, digits with at most one decimal point
//    (at least one digit), and optionally an exponent: E or D in either case
//    with an optionally signed integer, or a bare sign and an integer
//    ("1.5-3" is 1.5e-3). A field without a decimal point can be given a
//    count of implied decimals, taken from its last digits.
// A value too large for its type is unreadable too. The readers return
// false for an unreadable field and leave value untouched then.
#ifndef VELLAMOR_SRC_PARSING_TEXT_FIELDS_H
#define VELLAMOR_SRC_PARSING_TEXT_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vellamor/export.h"

namespace vellamor::detail {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Columns first..first+width-1 (1-based) of text; the caller keeps them
// within the text.
constexpr std::string_view field(std::string_view text, std::size_t first, std::size_t width) noexcept {
  return text.substr(first - 1, width);
}

// Integer field: digits and blanks only; blanks only read 0. (Exported for
// the unit tests, as is read_real.)
VELLAMOR_API bool read_integer(std::string_view field, int32_t& value) noexcept;

// Real field as described above. impliedDecimals (0..22) applies only when
// the mantissa has no decimal point; 0: its digits are the whole value. A
// plain decimal of at most 15 digits is read in one pass as an exact integer
// over an exact power of ten; anything else through std::from_chars. Both
// give the correctly rounded double.
VELLAMOR_API bool read_real(std::string_view field, double& value, int impliedDecimals = 0) noexcept;

// The usual content of a field of Width columns, read at once: Width digits
// (integer) or "W.F" with all its digits (real, Fraction decimals; without
// decimals Width digits and no point). Any other content (blanks, a sign,
// an exponent) goes to read_integer or read_real, so the result is always
// theirs.
template <std::size_t Width>
bool read_integer_columns(const char* columns, int32_t& value) noexcept {
  static_assert(Width >= 1 && Width <= 9, "nine digits always fit an int32_t");
  int32_t result = 0;
  for (std::size_t i = 0; i < Width; ++i) {
    const unsigned digit = static_cast<unsigned char>(columns[i]) - unsigned{'0'};
    if (digit > 9) return read_integer(std::string_view(columns, Width), value);
    result = result * 10 + static_cast<int32_t>(digit);
  }
  value = result;
  return true;
}

template <std::size_t Whole, std::size_t Fraction>
bool read_real_columns(const char* columns, double& value) noexcept {
  static_assert(Whole + Fraction >= 1 && Whole + Fraction <= 15, "an exact mantissa");
  constexpr std::size_t kWidth = Fraction == 0 ? Whole : Whole + 1 + Fraction;
  constexpr double kScale = [] {
    double scale = 1.0;
    for (std::size_t i = 0; i < Fraction; ++i) scale *= 10.0;
    return scale;
  }();
  int64_t mantissa = 0;
  for (std::size_t i = 0; i < kWidth; ++i) {
    if (Fraction != 0 && i == Whole) {
      if (columns[i] != '.') return read_real(std::string_view(columns, kWidth), value);
      continue;
    }
    const unsigned digit = static_cast<unsigned char>(columns[i]) - unsigned{'0'};
    if (digit > 9) return read_real(std::string_view(columns, kWidth), value);
    mantissa = mantissa * 10 + digit;
  }
  // The same single division as read_real's: exact integer over an exact
  // power of ten.
  value = static_cast<double>(mantissa) / kScale;
  return true;
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_PARSING_TEXT_FIELDS_H
