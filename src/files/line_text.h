// Small text helpers of the file reader: upper-case copies of the first
// columns of an input line, columns of a line, and text without its trailing
// blanks.
#ifndef VELLAMOR_SRC_FILES_LINE_TEXT_H
#define VELLAMOR_SRC_FILES_LINE_TEXT_H

#include <array>
#include <cstddef>
#include <string_view>

namespace vellamor::detail {

// A letter a-z in upper case, every other byte unchanged: what the base
// library's touppercase does to each character. Every line of a file is
// classified through an upper-case copy of a few columns, so the copy stays
// on the stack instead of being a heap string of the whole line.
constexpr char uppercase(char character) noexcept {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Columns 1..N of line in upper case, blanks beyond the line's end.
template <std::size_t N>
constexpr std::array<char, N> uppercasecolumns(std::string_view line) noexcept {
  std::array<char, N> upper{};
  for (std::size_t i = 0; i < N; ++i) upper[i] = uppercase(i < line.size() ? line[i] : ' ');
  return upper;
}

static_assert(uppercasecolumns<4>("tImf")[0] == 'T' && uppercasecolumns<4>("tImf")[3] == 'F');
static_assert(uppercasecolumns<3>("a")[2] == ' ');

// Columns first..last (1-based) of a fixed-length text, cut at its end: the
// columns beyond the end would be blanks, which number fields ignore.
constexpr std::string_view columns(std::string_view text, std::size_t first, std::size_t last) noexcept {
  if (first > text.size()) return {};
  return text.substr(first - 1, last - first + 1);
}

// The text up to its last non-blank character (a fixed-length field's text).
constexpr std::string_view without_trailing_blanks(std::string_view text) noexcept {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

static_assert(without_trailing_blanks("ab  ") == "ab" && without_trailing_blanks("   ").empty());

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_LINE_TEXT_H
