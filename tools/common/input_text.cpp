// SPDX-License-Identifier: BSD-3-Clause
// Lines, words, numbers and quoted texts of the tools' inputs
// (common/input_text.h).
#include "common/input_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace vellamor::tools {

// Cuts input text into lines and words and turns fields into numbers, reporting a malformed field
// as nullopt rather than a partial value. Lines and words are views into the caller's text, which
// must outlive them. quoted and lowercase return strings of their own.
LineSplitter::LineSplitter(std::string_view text) noexcept : rest_(text) {
  total_ = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // A last line without a newline counts too: "a\nb" has two lines, "a\n" has one.
  if (!text.empty() && text.back() != '\n') ++total_;
}

// The return value marks the end, not an empty line: "a\n\nb" yields "a", "" and "b", then false.
bool LineSplitter::next(std::string_view& line) noexcept {
  if (rest_.empty()) return false;
  const std::size_t feed = rest_.find('\n');
  if (feed == std::string_view::npos) {
    line = rest_;
    rest_ = {};
  } else {
    line = rest_.substr(0, feed);
    rest_.remove_prefix(feed + 1);
  }
  // Drops the carriage return of a CRLF line end.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

std::vector<std::string_view> split_words(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> words;
  for (std::size_t begin = text.find_first_not_of(separators); begin != std::string_view::npos;) {
    // With no separator left the search gives npos, which min turns into the end of the text. Runs
    // of separators produce no empty words.
    const std::size_t end = std::min(text.find_first_of(separators, begin), text.size());
    words.push_back(text.substr(begin, end - begin));
    begin = text.find_first_not_of(separators, end);
  }
  return words;
}

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> parse_integer(std::string_view field) noexcept {
  std::string_view text = trim_blanks(field);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Checked after one sign is removed, so "+-5" fails here; from_chars alone would accept the
  // "-5".
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The magnitude was parsed as a positive int64_t, so negating cannot overflow; the lowest
  // int64_t value itself is rejected as out of range.
  return negative ? -value : value;
}

std::optional<double> parse_decimal(std::string_view field) noexcept {
  std::string_view text = trim_blanks(field);
  std::string_view unsignedText = text;
  if (!unsignedText.empty() && (unsignedText.front() == '+' || unsignedText.front() == '-')) {
    unsignedText.remove_prefix(1);
  }
  std::size_t digits = 0, points = 0;
  for (char c : unsignedText) {
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // "5." and ".5" pass, "." and "1.2.3" do not. The scan above has already refused exponents,
  // "inf" and "nan".
  if (digits == 0 || points > 1) return std::nullopt;
  // from_chars takes no leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string result = "\"";
  // The limit counts input bytes, so escapes can make the result longer than 40 characters.
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Quotes and backslashes are escaped as well, so the closing quote stays unambiguous; a tab
    // becomes \x09.
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      result += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      result += escaped;
    }
  }
  if (text.size() > kShown) result += "...";
  result += '"';
  return result;
}

std::string lowercase(std::string_view text) {
  std::string lower(text);
  // Changes ASCII letters only, whatever the locale.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

}  // namespace vellamor::tools
