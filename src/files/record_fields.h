// Number fields of timing-constants record lines.
//
// A field is read from exactly its columns. Blanks anywhere in it are
// ignored and a field of blanks only reads as zero. An integer field holds an
// optional sign and digits. A real field holds an optional sign, digits with
// at most one decimal point (no implied decimals: "42" is 42.0) and an
// optional exponent, written as E or D in either case and an optionally
// signed integer, or as a sign and an integer ("1.5-3" is 0.0015). Anything
// else, a field without a digit, and a value beyond the range of a double
// make the field unreadable.
#ifndef VELLAMOR_SRC_FILES_RECORD_FIELDS_H
#define VELLAMOR_SRC_FILES_RECORD_FIELDS_H

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace vellamor::detail {

// Columns first..last (1-based) of a fixed-length text, cut at its end:
// the columns beyond the end would be blanks, which a field ignores.
constexpr std::string_view columns(std::string_view text, std::size_t first, std::size_t last) noexcept {
  if (first > text.size()) return {};
  return text.substr(first - 1, last - first + 1);
}

namespace record_fields {

// Record fields are at most 15 columns wide; the longest field this reader
// accepts leaves room for the exponent letter the normalisation inserts.
constexpr std::size_t kMaxFieldCharacters = 64;
// Exponents are held to this size: far beyond the range of a double, so the
// value still overflows or underflows as it would with the full exponent.
constexpr int32_t kExponentLimit = 100000;

// Decimal numbers converted exactly by one multiplication or division.
constexpr int32_t kExactDigits = 15;                    // 10^15 - 1 < 2^53
constexpr uint64_t kExactInteger = uint64_t{1} << 53;
constexpr int32_t kExactPower = 22;                     // 10^22 is the last exact power
constexpr std::array<double, kExactPower + 1> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr bool is_digit(char character) noexcept { return character >= '0' && character <= '9'; }
constexpr bool is_sign(char character) noexcept { return character == '+' || character == '-'; }
constexpr bool is_exponent_letter(char character) noexcept {
  return character == 'E' || character == 'e' || character == 'D' || character == 'd';
}

// The field's characters without its blanks; false when they do not fit.
struct CompactText {
  std::array<char, kMaxFieldCharacters> characters{};
  std::size_t size = 0;

  bool assign(std::string_view field) noexcept {
    for (char character : field) {
      if (character == ' ') continue;
      if (size == characters.size()) return false;
      characters[size++] = character;
    }
    return true;
  }
  std::string_view view() const noexcept { return {characters.data(), size}; }
};

}  // namespace record_fields

inline std::optional<double> readrealfield(std::string_view field) noexcept {
  using namespace record_fields;
  CompactText compact;
  if (!compact.assign(field)) return std::nullopt;
  const std::string_view text = compact.view();
  if (text.empty()) return 0.0;

  // The number is rewritten in the form std::from_chars reads ("-12.5e-3"):
  // no leading "+", the exponent always behind an "e".
  std::array<char, kMaxFieldCharacters + 16> number{};
  std::size_t length = 0;
  std::size_t at = 0;
  const bool negative = text[0] == '-';
  if (is_sign(text[0])) ++at;
  if (negative) number[length++] = '-';

  // Mantissa. magnitude is the decimal exponent of its first significant
  // digit, needed only to tell an overflow from an underflow; digits and
  // fractionDigits give the value as an integer times a power of ten.
  bool point = false;
  bool anyDigit = false;
  bool significant = false;
  int32_t magnitude = 0;
  uint64_t digits = 0;
  int32_t fractionDigits = 0;
  int32_t significantDigits = 0;
  for (; at < text.size(); ++at) {
    const char character = text[at];
    if (character == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (is_digit(character)) {
      anyDigit = true;
      if (!point) {
        if (significant) ++magnitude;
        if (character != '0') significant = true;
      } else {
        ++fractionDigits;
        if (!significant) {
          --magnitude;
          if (character != '0') significant = true;
        }
      }
      if (significant && ++significantDigits <= kExactDigits) digits = digits * 10 + (character - '0');
    } else {
      break;
    }
    number[length++] = character;
  }
  if (!anyDigit) return std::nullopt;

  // Exponent: a letter and an optionally signed integer, or a sign and an
  // integer.
  int32_t exponent = 0;
  if (at < text.size()) {
    if (is_exponent_letter(text[at])) ++at;
    else if (!is_sign(text[at])) return std::nullopt;
    bool negativeExponent = false;
    if (at < text.size() && is_sign(text[at])) negativeExponent = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    for (; at < text.size(); ++at) {
      if (!is_digit(text[at])) return std::nullopt;
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[at] - '0');
    }
    if (negativeExponent) exponent = -exponent;
    number[length++] = 'e';
    const auto written = std::to_chars(number.data() + length, number.data() + number.size(), exponent);
    length = static_cast<std::size_t>(written.ptr - number.data());
  }

  // An integer below 2^53 times or divided by a power of ten up to 10^22 is
  // two exact doubles and one correctly rounded operation: the same value
  // the general conversion gives, without it.
  const int32_t scale = exponent - fractionDigits;
  if (significantDigits <= kExactDigits && digits <= kExactInteger && scale >= -kExactPower &&
      scale <= kExactPower) {
    const double mantissa = static_cast<double>(digits);
    const double value = scale >= 0 ? mantissa * kPowersOfTen[scale] : mantissa / kPowersOfTen[-scale];
    return negative ? -value : value;
  }

  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + length, value);
  if (error == std::errc::result_out_of_range) {
    if (significant && magnitude + exponent > 0) return std::nullopt;  // beyond the largest double
    return negative ? -0.0 : 0.0;                                      // below the smallest: zero
  }
  if (error != std::errc() || end != number.data() + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

inline std::optional<int32_t> readintegerfield(std::string_view field) noexcept {
  using namespace record_fields;
  CompactText compact;
  if (!compact.assign(field)) return std::nullopt;
  std::string_view text = compact.view();
  if (text.empty()) return 0;
  const bool negative = text[0] == '-';
  if (is_sign(text[0])) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char character : text) {
    if (!is_digit(character)) return std::nullopt;
    value = value * 10 + (character - '0');
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_RECORD_FIELDS_H
