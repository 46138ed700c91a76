// SPDX-License-Identifier: BSD-3-Clause
// The texts the tools read (IERS files, timing-constants files, the notes an
// import leaves in them) taken apart: lines, words, fixed columns, numbers,
// and the quoted form in which a message shows what it found.
//
// Columns count from 1 and end at the line's end, as in the library
// (common/fixed_text.h supplies them and the blank trimming). The number
// grammars are those of the published files: plain decimal digits, no
// exponent, no "inf" or "nan".
//
//   LineSplitter lines(text);
//   for (std::string_view line; lines.next(line);) use(lines.number(), line);
//   parse_decimal(columns(line, 59, 68))   // UT1-UTC of a finals2000A day
//   quoted("3x")                           // "\"3x\"", for a message
#ifndef VELLAMOR_TOOLS_COMMON_INPUT_TEXT_H
#define VELLAMOR_TOOLS_COMMON_INPUT_TEXT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixed_text.h"

namespace vellamor::tools {

// ---- Lines and words ----

// The lines of a text: split at line feeds, a carriage return before the
// feed dropped, no empty line after a final feed.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) noexcept;
  bool next(std::string_view& line) noexcept;
  int64_t number() const noexcept { return number_; }  // of the line last returned
  std::size_t total() const noexcept { return total_; }

 private:
  std::string_view rest_;
  int64_t number_ = 0;
  std::size_t total_ = 0;
};

// The words of a text: the runs of characters between separators.
std::vector<std::string_view> split_words(std::string_view text, std::string_view separators = " ");

// ---- Fixed columns ----

// Columns first..last (1-based, inclusive) of a line, cut at its end.
using vellamor::detail::columns;

constexpr bool is_blank(std::string_view text) noexcept { return text.find_first_not_of(' ') == text.npos; }

// The text without the blanks before and after it.
constexpr std::string_view trim_blanks(std::string_view text) noexcept {
  return vellamor::detail::without_trailing_blanks(
      text.substr(std::min(text.find_first_not_of(' '), text.size())));
}

static_assert(trim_blanks("  a b  ") == "a b" && trim_blanks("   ").empty() && is_blank("  ") &&
              !is_blank(" x"));

// ---- Numbers ----

// An optional sign and digits, blanks around them allowed.
std::optional<int64_t> parse_integer(std::string_view field) noexcept;
// An optional sign, digits with at most one decimal point (at least one
// digit), blanks around them allowed; no exponent, no "inf" or "nan".
std::optional<double> parse_decimal(std::string_view field) noexcept;

// ---- For messages and comparisons ----

// The text in double quotation marks, unprintable bytes as \xNN, cut after
// 40 characters: for messages that show what was found.
std::string quoted(std::string_view text);

// The letters A-Z of the text in lower case, every other byte as it is.
std::string lowercase(std::string_view text);

}  // namespace vellamor::tools

#endif  // VELLAMOR_TOOLS_COMMON_INPUT_TEXT_H
