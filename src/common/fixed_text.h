// SPDX-License-Identifier: BSD-3-Clause
// Fixed-length text: a field of exactly n characters, its text at the start
// and blanks after it, no terminator. Columns are counted from 1, and a
// column beyond the end of a text reads as a blank, as it would in the field
// the text was cut from. Every layer of the library slices columns, trims
// trailing blanks, upper-cases keyword columns and left-adjusts names
// through these, so each of those rules is written once.
//
//   column("6P", 3)                    // ' '
//   columns(line, 79, 80)              // "6P" of a 6P card line
//   without_trailing_blanks("ab  ")    // "ab"
//   uppercase_columns<6>("timfil x")   // "TIMFIL"
#ifndef VELLAMOR_SRC_COMMON_FIXED_TEXT_H
#define VELLAMOR_SRC_COMMON_FIXED_TEXT_H

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/text_words.h"

namespace vellamor::detail {

// Column c (1-based) of a fixed-length text: a blank beyond its length.
constexpr char column(std::string_view text, std::size_t c) noexcept {
  return c >= 1 && c <= text.size() ? text[c - 1] : ' ';
}

// Columns first..last (1-based) of a fixed-length text, cut at its end: the
// columns beyond the end would be blanks, which number fields ignore.
constexpr std::string_view columns(std::string_view text, std::size_t first, std::size_t last) noexcept {
  if (first > text.size()) return {};
  return text.substr(first - 1, last - first + 1);
}

// The length of text without its trailing blanks: past the last one, eight
// characters at a time from the end.
constexpr std::size_t trimmed_length(std::string_view text) noexcept {
  std::size_t length = text.size();
  if (length == 0 || text[length - 1] != ' ') return length;
  while (length >= 8) {
    // The last character is the word's top byte: count the blanks from there.
    const uint64_t kept = ~blank_bytes(load_word(text.data() + length - 8, 8)) & kTopBits;
    if (kept != 0) return length - static_cast<std::size_t>(std::countl_zero(kept)) / 8;
    length -= 8;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// The text of a fixed-length field: up to its last non-blank character.
constexpr std::string_view without_trailing_blanks(std::string_view text) noexcept {
  return text.substr(0, trimmed_length(text));
}

static_assert(without_trailing_blanks("ab  ") == "ab" && without_trailing_blanks("   ").empty());
static_assert(trimmed_length("a b           ") == 3 && trimmed_length("twelve chars") == 12);

// Moves the leading blanks of a fixed-length field to its end: a name given
// as "  tcon.dat" is the field "tcon.dat  ".
constexpr void left_adjust(std::span<char> text) noexcept {
  if (text.empty() || text.front() != ' ') return;
  const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c != ' '; });
  std::rotate(text.begin(), first, text.end());
}

// A letter a-z in upper case, every other byte unchanged: what the base
// library's touppercase does to each character.
constexpr char uppercase(char character) noexcept {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Columns 1..N of line in upper case, blanks beyond the line's end. Every
// line of a file is classified through an upper-case copy of a few columns,
// so the copy stays on the stack instead of being a heap string of the line.
template <std::size_t N>
constexpr std::array<char, N> uppercase_columns(std::string_view line) noexcept {
  std::array<char, N> upper{};
  for (std::size_t i = 0; i < N; ++i) upper[i] = uppercase(column(line, i + 1));
  return upper;
}

static_assert(uppercase_columns<4>("tImf")[0] == 'T' && uppercase_columns<4>("tImf")[3] == 'F');
static_assert(uppercase_columns<3>("a")[2] == ' ');

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_COMMON_FIXED_TEXT_H
