// Field readers for the date parsers: bounded std::from_chars over the
// field's own characters, after the field's syntax has been checked whole.
#include "parsing/text_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace vellamor::detail {

namespace {

// The longest field any date layout has is 18 columns; a field that holds
// more characters than this is no date field.
constexpr std::size_t kMaxFieldChars = 40;

// The field's characters without its blanks; nullopt when too long.
struct Compact {
  std::array<char, kMaxFieldChars> chars{};
  std::size_t size = 0;
  std::string_view view() const noexcept { return {chars.data(), size}; }
};

std::optional<Compact> without_blanks(std::string_view field) noexcept {
  Compact compact;
  for (char c : field) {
    if (c == ' ') continue;
    if (compact.size == compact.chars.size()) return std::nullopt;
    compact.chars[compact.size++] = c;
  }
  return compact;
}

constexpr bool is_sign(char c) noexcept { return c == '+' || c == '-'; }

std::size_t count_digits(std::string_view text, std::size_t pos) noexcept {
  std::size_t count = 0;
  while (pos + count < text.size() && is_digit(text[pos + count])) ++count;
  return count;
}

}  // namespace

void left_adjust(std::span<char> text) noexcept {
  const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c != ' '; });
  std::rotate(text.begin(), first, text.end());
}

std::optional<int32_t> read_integer(std::string_view field) noexcept {
  const std::optional<Compact> compact = without_blanks(field);
  if (!compact) return std::nullopt;
  const std::string_view digits = compact->view();
  if (digits.empty()) return 0;
  if (count_digits(digits, 0) != digits.size()) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<double> read_real(std::string_view field, int impliedDecimals) noexcept {
  if (impliedDecimals > static_cast<int>(kMaxFieldChars)) return std::nullopt;
  const std::optional<Compact> compact = without_blanks(field);
  if (!compact) return std::nullopt;
  const std::string_view text = compact->view();
  if (text.empty()) return 0.0;

  // Syntax: [sign] digits [. digits] [exponent], at least one mantissa digit.
  std::size_t pos = 0;
  const bool negative = text[pos] == '-';
  if (is_sign(text[pos])) ++pos;
  const std::string_view wholeDigits = text.substr(pos, count_digits(text, pos));
  pos += wholeDigits.size();
  const bool hasPoint = pos < text.size() && text[pos] == '.';
  if (hasPoint) ++pos;
  const std::string_view fractionDigits = text.substr(pos, count_digits(text, pos));
  pos += fractionDigits.size();
  if (wholeDigits.empty() && fractionDigits.empty()) return std::nullopt;

  char exponentSign = '+';
  std::string_view exponentDigits;
  if (pos < text.size()) {
    const char c = text[pos];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++pos;
      if (pos < text.size() && is_sign(text[pos])) exponentSign = text[pos++];
    } else if (is_sign(c)) {
      exponentSign = c;
      ++pos;
    } else {
      return std::nullopt;
    }
    exponentDigits = text.substr(pos, count_digits(text, pos));
    pos += exponentDigits.size();
    if (exponentDigits.empty()) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // The same number in the notation std::from_chars reads: "-", mantissa
  // with its point (implied decimals placed by inserting one), "e", exponent.
  std::array<char, 2 * kMaxFieldChars + 16> normalized{};
  std::size_t size = 0;
  const auto append = [&](std::string_view part) {
    std::copy(part.begin(), part.end(), normalized.begin() + static_cast<std::ptrdiff_t>(size));
    size += part.size();
  };
  if (negative) append("-");
  if (hasPoint || impliedDecimals <= 0) {
    append(wholeDigits.empty() ? std::string_view("0") : wholeDigits);
    append(".");
    append(fractionDigits);
  } else {
    const std::size_t decimals = static_cast<std::size_t>(impliedDecimals);
    if (wholeDigits.size() > decimals) {
      append(wholeDigits.substr(0, wholeDigits.size() - decimals));
      append(".");
      append(wholeDigits.substr(wholeDigits.size() - decimals));
    } else {
      append("0.");
      for (std::size_t i = wholeDigits.size(); i < decimals; ++i) append("0");
      append(wholeDigits);
    }
  }
  if (!exponentDigits.empty()) {
    append("e");
    if (exponentSign == '-') append("-");
    append(exponentDigits);
  }

  double value = 0.0;
  const char* last = normalized.data() + size;
  const auto [end, error] = std::from_chars(normalized.data(), last, value, std::chars_format::general);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace vellamor::detail
