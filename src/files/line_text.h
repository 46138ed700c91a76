// Small text helpers of the file reader: upper-case copies of the first
// columns of an input line, and text without its trailing blanks.
#ifndef VELLAMOR_SRC_FILES_LINE_TEXT_H
#define VELLAMOR_SRC_FILES_LINE_TEXT_H

#include <array>
#include <cstddef>
#include <string_view>

namespace vellamor::detail {

// Columns 1..N of line with the ASCII letters a-z in upper case and every
// other byte unchanged (what the base library's touppercase does), blanks
// beyond the line's end. Every line of a file passes through this, and the
// card-type tests look no further than column 80, so the copy stays on the
// stack instead of being a heap string of the whole line.
template <std::size_t N>
constexpr std::array<char, N> uppercasecolumns(std::string_view line) noexcept {
  std::array<char, N> upper{};
  for (std::size_t i = 0; i < N; ++i) {
    const char character = i < line.size() ? line[i] : ' ';
    upper[i] = character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
  }
  return upper;
}

static_assert(uppercasecolumns<4>("tImf")[0] == 'T' && uppercasecolumns<4>("tImf")[3] == 'F');
static_assert(uppercasecolumns<3>("a")[2] == ' ');

// The text up to its last non-blank character (a fixed-length field's text).
constexpr std::string_view without_trailing_blanks(std::string_view text) noexcept {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

static_assert(without_trailing_blanks("ab  ") == "ab" && without_trailing_blanks("   ").empty());

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_LINE_TEXT_H
