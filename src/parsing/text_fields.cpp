// SPDX-License-Identifier: BSD-3-Clause
// Field readers for the date parsers. Integers and plain decimals (the
// usual content) are read in one pass over the field; any other real field
// has its syntax checked whole, then std::from_chars converts exactly its
// characters.
#include "parsing/text_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace vellamor::detail {

namespace {

// The longest field any date layout has is 18 columns; a field that holds
// more characters than this is no date field.
constexpr std::size_t kMaxFieldChars = 40;

// Exact powers of ten: every one up to 1e22 is a double without rounding.
constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// A mantissa of at most 15 digits is below 2^53, so exact as a double.
constexpr std::size_t kMaxExactDigits = 15;

// The characters of a field without its blanks. ok is false for a field
// too long to be a date field.
class FieldChars {
 public:
  explicit FieldChars(std::string_view field) noexcept {
    if (std::none_of(field.begin(), field.end(), [](char c) { return c == ' '; })) {
      // The usual field: the number itself, no copy needed.
      ok_ = field.size() <= buffer_.size();
      view_ = field;
      return;
    }
    std::size_t size = 0;
    for (char c : field) {
      if (c == ' ') continue;
      if (size == buffer_.size()) return;
      buffer_[size++] = c;
    }
    ok_ = true;
    view_ = std::string_view(buffer_.data(), size);
  }
  bool ok() const noexcept { return ok_; }
  std::string_view view() const noexcept { return view_; }

 private:
  std::array<char, kMaxFieldChars> buffer_;
  std::string_view view_;
  bool ok_ = false;
};

constexpr bool is_sign(char c) noexcept { return c == '+' || c == '-'; }

std::size_t count_digits(std::string_view text, std::size_t pos) noexcept {
  std::size_t count = 0;
  while (pos + count < text.size() && is_digit(text[pos + count])) ++count;
  return count;
}

// Digits only (possibly none) as an unsigned integer; the caller has checked
// that they are digits and few enough to fit.
uint64_t digits_value(std::string_view digits) noexcept {
  uint64_t value = 0;
  if (!digits.empty()) std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// The pieces of a real field, its syntax checked.
struct RealSyntax {
  bool negative = false;
  std::string_view wholeDigits;
  bool hasPoint = false;
  std::string_view fractionDigits;
  char exponentSign = '+';
  std::string_view exponentDigits;  // empty: no exponent
};

bool split_real(std::string_view text, RealSyntax& real) noexcept {
  std::size_t pos = 0;
  real.negative = text[pos] == '-';
  if (is_sign(text[pos])) ++pos;
  real.wholeDigits = text.substr(pos, count_digits(text, pos));
  pos += real.wholeDigits.size();
  real.hasPoint = pos < text.size() && text[pos] == '.';
  if (real.hasPoint) ++pos;
  real.fractionDigits = text.substr(pos, count_digits(text, pos));
  pos += real.fractionDigits.size();
  if (real.wholeDigits.empty() && real.fractionDigits.empty()) return false;
  if (pos == text.size()) return true;

  const char c = text[pos];
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++pos;
    if (pos < text.size() && is_sign(text[pos])) real.exponentSign = text[pos++];
  } else if (is_sign(c)) {
    real.exponentSign = c;
    ++pos;
  } else {
    return false;
  }
  real.exponentDigits = text.substr(pos, count_digits(text, pos));
  pos += real.exponentDigits.size();
  return !real.exponentDigits.empty() && pos == text.size();
}

// The general case: the same number in the notation std::from_chars reads
// ("-", mantissa with its point, implied decimals placed by inserting one,
// "e", exponent), converted with correct rounding.
bool convert_general(const RealSyntax& real, std::size_t decimals, double& value) noexcept {
  std::array<char, 2 * kMaxFieldChars + 16> normalized;
  std::size_t size = 0;
  const auto append = [&](std::string_view part) {
    std::copy(part.begin(), part.end(), normalized.begin() + static_cast<std::ptrdiff_t>(size));
    size += part.size();
  };
  if (real.negative) append("-");
  if (decimals == 0) {
    append(real.wholeDigits.empty() ? std::string_view("0") : real.wholeDigits);
    append(".");
    append(real.fractionDigits);
  } else if (real.wholeDigits.size() > decimals) {
    append(real.wholeDigits.substr(0, real.wholeDigits.size() - decimals));
    append(".");
    append(real.wholeDigits.substr(real.wholeDigits.size() - decimals));
  } else {
    append("0.");
    for (std::size_t i = real.wholeDigits.size(); i < decimals; ++i) append("0");
    append(real.wholeDigits);
  }
  if (!real.exponentDigits.empty()) {
    append("e");
    if (real.exponentSign == '-') append("-");
    append(real.exponentDigits);
  }
  const char* last = normalized.data() + size;
  double result = 0.0;
  const auto [end, error] = std::from_chars(normalized.data(), last, result, std::chars_format::general);
  if (error != std::errc{} || end != last) return false;
  value = result;
  return true;
}

}  // namespace

bool read_integer(std::string_view field, int32_t& value) noexcept {
  // One pass: blanks skipped, digits accumulated; a sign or any other
  // character makes the field unreadable, as does a value beyond int32_t.
  uint64_t result = 0;
  std::size_t digits = 0;
  for (const char c : field) {
    if (c == ' ') continue;
    if (!is_digit(c)) return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    if (result > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    ++digits;
  }
  if (digits > kMaxFieldChars) return false;
  value = static_cast<int32_t>(result);
  return true;
}

namespace {

// The general reader: syntax checked whole, then the value converted with
// correct rounding (exponents, long digit strings).
bool read_real_general(std::string_view field, double& value, int impliedDecimals) noexcept {
  const FieldChars chars(field);
  if (!chars.ok()) return false;
  const std::string_view text = chars.view();
  if (text.empty()) {
    value = 0.0;
    return true;
  }
  RealSyntax real;
  if (!split_real(text, real)) return false;
  const std::size_t decimals = real.hasPoint ? 0 : static_cast<std::size_t>(impliedDecimals);

  // A mantissa of few digits without exponent is an exact integer over an
  // exact power of ten, and one correctly rounded division gives the double
  // nearest to the decimal value, as from_chars does.
  const std::size_t digitCount = real.wholeDigits.size() + real.fractionDigits.size();
  const std::size_t scale = real.fractionDigits.size() + decimals;
  if (real.exponentDigits.empty() && digitCount <= kMaxExactDigits && scale < kPowersOfTen.size()) {
    const uint64_t mantissa =
        digits_value(real.wholeDigits) * static_cast<uint64_t>(kPowersOfTen[real.fractionDigits.size()]) +
        digits_value(real.fractionDigits);
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[scale];
    value = real.negative ? -magnitude : magnitude;
    return true;
  }
  return convert_general(real, decimals, value);
}

}  // namespace

bool read_real(std::string_view field, double& value, int impliedDecimals) noexcept {
  if (impliedDecimals < 0 || impliedDecimals >= static_cast<int>(kPowersOfTen.size())) return false;
  // The plain decimal of date fields ("00.000", "-12.5", "123", blanks
  // anywhere) in one pass: the digits as an exact integer, divided once by
  // the exact power of ten of its decimals. Anything else (an exponent, more
  // than 15 digits, a second sign or point, no digit) is left to the
  // general reader.
  uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t fractionDigits = 0;
  bool negative = false;
  bool hasPoint = false;
  bool nonBlank = false;
  for (const char c : field) {
    if (c == ' ') continue;
    if (is_digit(c)) {
      if (++digits > kMaxExactDigits) return read_real_general(field, value, impliedDecimals);
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      fractionDigits += hasPoint ? 1 : 0;
    } else if (c == '.' && !hasPoint) {
      hasPoint = true;
    } else if ((c == '-' || c == '+') && !nonBlank) {
      negative = c == '-';
    } else {
      return read_real_general(field, value, impliedDecimals);
    }
    nonBlank = true;
  }
  if (digits == 0) {
    if (nonBlank) return false;  // a sign or a point without digits
    value = 0.0;
    return true;
  }
  const std::size_t scale = fractionDigits + (hasPoint ? 0 : static_cast<std::size_t>(impliedDecimals));
  if (scale >= kPowersOfTen.size()) return read_real_general(field, value, impliedDecimals);
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[scale];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace vellamor::detail
