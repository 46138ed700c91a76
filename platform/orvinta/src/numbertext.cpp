// SPDX-License-Identifier: BSD-3-Clause
// Numbers as text: reading fields (strtoreal), writing them (fx0toax), and
// the reduction of an angle to one turn (fmod2p).
//
// Both directions go through <charconv>: no locale can change the decimal
// point, and to_chars/from_chars round-trip exactly.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "orvinta/orvinta.h"

namespace orvinta {
namespace {

constexpr bool is_blank(char character) noexcept { return character == ' ' || character == '\t'; }
constexpr bool is_digit(char character) noexcept { return character >= '0' && character <= '9'; }

// For a number text from_chars found out of range: true if it is too large
// (overflow), false if too small (underflow towards zero). Decided by the
// decimal order of its first significant digit plus its exponent.
bool is_overflow(std::string_view number) noexcept {
  if (!number.empty() && number.front() == '-') number.remove_prefix(1);
  const auto exponentMark = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentMark);
  double exponent = 0.0;
  if (exponentMark != std::string_view::npos) {
    std::string_view digits = number.substr(exponentMark + 1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{}) return !negative;  // an exponent beyond 64 bits decides alone
    exponent = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
  }
  const auto point = std::min(mantissa.find('.'), mantissa.size());
  const auto first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  const double order =
      first < point ? static_cast<double>(point - first - 1) : -static_cast<double>(first - point);
  return order + exponent > 0.0;
}

// ---- Writing --------------------------------------------------------------

// Longest text a candidate can need: the shortest fixed form of the largest
// or of the smallest double is about 330 characters.
constexpr std::size_t kTextCapacity = 400;

struct NumberText {
  char text[kTextCapacity];
  std::size_t length = 0;  // 0: no such text

  std::string_view view() const noexcept { return {text, length}; }
};

// Rewrites the exponent of to_chars' scientific form ("1.5e+05") in its
// shortest readable form ("1.5E5", "1.5E-5"): in a narrow field every
// character saved is one more significant digit.
void compact_exponent(NumberText& number) noexcept {
  const std::string_view text = number.view();
  const auto mark = text.find('e');
  if (mark == std::string_view::npos) return;
  std::string_view digits = text.substr(mark + 1);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  int exponent = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  std::size_t length = mark;
  number.text[length++] = 'E';
  if (negative && exponent != 0) number.text[length++] = '-';
  const auto written = std::to_chars(number.text + length, number.text + kTextCapacity, exponent);
  number.length = static_cast<std::size_t>(written.ptr - number.text);
}

NumberText shortest(double value, std::chars_format format) noexcept {
  NumberText number;
  const auto written = std::to_chars(number.text, number.text + kTextCapacity, value, format);
  if (written.ec == std::errc{}) number.length = static_cast<std::size_t>(written.ptr - number.text);
  if (format == std::chars_format::scientific) compact_exponent(number);
  return number;
}

// Lowers the last mantissa digit of a scientific text by one unit, borrowing
// from the digits before it: the text rounded down instead of up.
void round_mantissa_down(NumberText& number) noexcept {
  const std::size_t mark = number.view().find('E');
  for (std::size_t i = mark; i-- > 0;) {
    char& digit = number.text[i];
    if (!is_digit(digit)) continue;
    if (digit != '0') {
      --digit;
      return;
    }
    digit = '9';
  }
}

double read_back(const NumberText& number) noexcept {
  double result = std::numeric_limits<double>::infinity();
  std::from_chars(number.text, number.text + number.length, result);
  return result;
}

NumberText with_precision(double value, std::chars_format format, int precision) noexcept {
  NumberText number;
  const auto written = std::to_chars(number.text, number.text + kTextCapacity, value, format, precision);
  if (written.ec == std::errc{}) number.length = static_cast<std::size_t>(written.ptr - number.text);
  if (format == std::chars_format::scientific && number.length != 0) {
    compact_exponent(number);
    // Near the largest double, rounding up ("2E308" for 1.8E308) gives a
    // text beyond it that reads back as nothing; round down there.
    if (!std::isfinite(read_back(number))) round_mantissa_down(number);
  }
  return number;
}

// The most precise text of value in the given notation that fits width;
// length 0 if none fits. The start precision assumes the length of the
// shortest text; rounding (9.99 -> 10.0) can lengthen it, so it steps down.
NumberText most_precise(double value, std::chars_format format, std::size_t width) noexcept {
  const NumberText bare = with_precision(value, format, 0);  // no decimal point
  if (bare.length == 0 || bare.length > width) return {};
  for (long precision = static_cast<long>(width) - static_cast<long>(bare.length) - 1; precision > 0;
       --precision) {
    NumberText number = with_precision(value, format, static_cast<int>(precision));
    if (number.length != 0 && number.length <= width) return number;
  }
  return bare;
}

}  // namespace

std::optional<double> strtoreal(std::string_view field) noexcept {
  std::size_t start = 0;
  std::size_t end = field.size();
  while (start < end && is_blank(field[start])) ++start;
  while (end > start && is_blank(field[end - 1])) --end;
  std::string_view text = field.substr(start, end - start);
  if (text.empty()) return 0.0;
  // A digit or a point must follow the one sign: this refuses "inf", "nan",
  // a second sign and a lone sign. from_chars takes no '+', so it goes.
  std::size_t first = 0;
  if (text.front() == '+') {
    text.remove_prefix(1);
  } else if (text.front() == '-') {
    first = 1;
  }
  if (first >= text.size() || !(is_digit(text[first]) || text[first] == '.')) return std::nullopt;

  try {
    // The exponent letter D of double-precision fields reads as E.
    std::string number(text);
    for (char& character : number) {
      if (character == 'D' || character == 'd') character = 'E';
    }
    double value = 0.0;
    const char* const numberEnd = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), numberEnd, value);
    if (stop != numberEnd) return std::nullopt;  // partly a number is not a number
    if (error == std::errc{}) return value;
    if (error == std::errc::result_out_of_range && !is_overflow(number)) {
      return number.front() == '-' ? -0.0 : 0.0;  // below the smallest double
    }
    return std::nullopt;  // beyond the largest double, or malformed
  } catch (...) {
    return std::nullopt;
  }
}

void fx0toax(double value, std::span<char> field) noexcept {
  const std::size_t width = field.size();
  if (width == 0) return;
  std::fill(field.begin(), field.end(), ' ');
  if (!std::isfinite(value)) {
    std::fill(field.begin(), field.end(), '*');
    return;
  }
  if (value == 0.0 && width < 2) value = 0.0;  // "0" fits where "-0" does not

  // A text that reads back exactly, fixed notation preferred.
  NumberText chosen = shortest(value, std::chars_format::fixed);
  if (chosen.length == 0 || chosen.length > width) {
    chosen = shortest(value, std::chars_format::scientific);
  }
  if (chosen.length == 0 || chosen.length > width) {
    // Nothing exact fits: the notation that reads back closer wins.
    const NumberText fixed = most_precise(value, std::chars_format::fixed, width);
    const NumberText scientific = most_precise(value, std::chars_format::scientific, width);
    if (fixed.length != 0 && scientific.length != 0) {
      const bool fixedCloser = std::fabs(read_back(fixed) - value) <= std::fabs(read_back(scientific) - value);
      chosen = fixedCloser ? fixed : scientific;
    } else {
      chosen = fixed.length != 0 ? fixed : scientific;
    }
  }
  if (chosen.length == 0 || chosen.length > width) {
    std::fill(field.begin(), field.end(), '*');
    return;
  }
  std::copy_n(chosen.text, chosen.length, field.end() - static_cast<std::ptrdiff_t>(chosen.length));
}

double fmod2p(double angle) noexcept {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  double reduced = std::fmod(angle, kTwoPi);  // exact; NaN for NaN and infinities
  if (reduced < 0.0) reduced += kTwoPi;
  // A tiny negative remainder plus 2 pi rounds to 2 pi itself, one turn.
  if (reduced >= kTwoPi) reduced = 0.0;
  return reduced + 0.0;  // -0.0 becomes +0.0
}

}  // namespace orvinta
