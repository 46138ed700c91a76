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
#include <span>
#include <string_view>

namespace vellamor::detail {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Length of text without its trailing blanks.
constexpr std::size_t significant_length(std::string_view text) noexcept {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : last + 1;
}

// Columns first..first+width-1 (1-based) of text; the caller keeps them
// within the text.
constexpr std::string_view field(std::string_view text, std::size_t first, std::size_t width) noexcept {
  return text.substr(first - 1, width);
}

// Moves the leading blanks of a fixed-length field to its end.
void left_adjust(std::span<char> text) noexcept;

// Integer field: digits and blanks only; blanks only read 0.
bool read_integer(std::string_view field, int32_t& value) noexcept;

// Real field as described above. impliedDecimals (0..22) applies only when
// the mantissa has no decimal point; 0: its digits are the whole value.
bool read_real(std::string_view field, double& value, int impliedDecimals = 0) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_PARSING_TEXT_FIELDS_H
