// SPDX-License-Identifier: BSD-3-Clause
// The two forms of a 6P line, shared by the card's reader and writer
// (files/card6p.cpp) and the file reader's card-type test (files/reader.cpp).
//
// Fixed columns (80): the start in 1-15, a date-time group when any of 1-9
// is not blank, otherwise a number in 10-15; the interval in 16-20; the stop
// likewise in 22-36 (date mark 22-30, number 31-36); "6P" in 79-80.
//
// Keyword form: a line that begins with one of the keywords below, its value
// after it. "STEP", any character and "MODE:" names a stepping mode, not the
// interval, and is no 6P line.
//
//   is_card6p_line(upperLine)          // "6P" in columns 79-80
//   card6p_keyword("STEP 20")          // the "STEP" entry: sets the interval
//   card6p_keyword("STEP MODE: fixed") // nullptr
#ifndef VELLAMOR_SRC_FILES_CARD6P_LAYOUT_H
#define VELLAMOR_SRC_FILES_CARD6P_LAYOUT_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "common/fixed_text.h"

namespace vellamor::detail {

// ---- Fixed columns ----

// One end of the card (start or stop): a date when any column up to
// dateMarkLast is not blank, else the number in numberFirst..last.
struct Card6pEnd {
  std::size_t first;
  std::size_t dateMarkLast;
  std::size_t numberFirst;
  std::size_t last;
  std::string_view name;  // as the error lines name it
};

inline constexpr Card6pEnd kCard6pStart{
    .first = 1, .dateMarkLast = 9, .numberFirst = 10, .last = 15, .name = "Start"};
inline constexpr Card6pEnd kCard6pStop{
    .first = 22, .dateMarkLast = 30, .numberFirst = 31, .last = 36, .name = "Stop"};
inline constexpr std::size_t kCard6pIntervalFirst = 16;
inline constexpr std::size_t kCard6pIntervalLast = 20;
inline constexpr std::size_t kCard6pMarkColumn = 79;
inline constexpr std::string_view kCard6pMark = "6P";

// A date fills its end (a 15-character date-time group); a number takes the
// columns after the date mark.
static_assert(kCard6pStart.last - kCard6pStart.first + 1 == 15 &&
              kCard6pStop.last - kCard6pStop.first + 1 == 15);
static_assert(kCard6pStart.numberFirst == kCard6pStart.dateMarkLast + 1 &&
              kCard6pStop.numberFirst == kCard6pStop.dateMarkLast + 1);
static_assert(kCard6pIntervalFirst == kCard6pStart.last + 1 && kCard6pStop.first == kCard6pIntervalLast + 2);

// "6P" in columns 79-80, compared as given.
constexpr bool is_card6p_line(std::string_view line) noexcept {
  return column(line, kCard6pMarkColumn) == kCard6pMark[0] &&
         column(line, kCard6pMarkColumn + 1) == kCard6pMark[1];
}

// ---- Keyword form ----

enum class Card6pField { kStart, kInterval, kStop };
enum class Card6pValue { kNumber, kDate, kAnyDtgLayout };

struct Card6pKeyword {
  std::string_view text;
  Card6pField field;
  Card6pValue value;
};

// In the order they are tried; the first that begins the line applies.
inline constexpr Card6pKeyword kCard6pKeywords[] = {
    {"START_SINCE_EPOCH", Card6pField::kStart, Card6pValue::kNumber},
    {"START_DATE", Card6pField::kStart, Card6pValue::kDate},
    {"START_DTG", Card6pField::kStart, Card6pValue::kAnyDtgLayout},
    {"INTERVAL", Card6pField::kInterval, Card6pValue::kNumber},
    {"STEP", Card6pField::kInterval, Card6pValue::kNumber},
    {"STOP_SINCE_EPOCH", Card6pField::kStop, Card6pValue::kNumber},
    {"STOP_DATE", Card6pField::kStop, Card6pValue::kDate},
    {"STOP_DTG", Card6pField::kStop, Card6pValue::kAnyDtgLayout},
};

// The columns a keyword line is recognised by: those of the longest keyword.
inline constexpr std::size_t kCard6pKeywordColumns = [] {
  std::size_t longest = 0;
  for (const Card6pKeyword& keyword : kCard6pKeywords) longest = std::max(longest, keyword.text.size());
  return longest;
}();

// "STEP", any character, "MODE:" in columns 1-10.
inline constexpr std::string_view kStepKeyword = "STEP";
constexpr bool is_step_mode(std::string_view upperLine) noexcept {
  return upperLine.starts_with(kStepKeyword) && columns(upperLine, 6, 9) == "MODE" &&
         column(upperLine, 10) == ':';
}
static_assert(kCard6pKeywordColumns >= 10, "the step-mode test lies within the keyword columns");

// The entry of kCard6pKeywords a line begins with (compared as given: pass
// an upper-case copy of its first kCard6pKeywordColumns columns for any
// letter case); kNoCard6pKeyword when none does, and for a step-mode line.
inline constexpr std::size_t kNoCard6pKeyword = std::size(kCard6pKeywords);
constexpr std::size_t card6p_keyword_index(std::string_view upperLine) noexcept {
  if (is_step_mode(upperLine)) return kNoCard6pKeyword;
  for (std::size_t i = 0; i < std::size(kCard6pKeywords); ++i) {
    if (upperLine.starts_with(kCard6pKeywords[i].text)) return i;
  }
  return kNoCard6pKeyword;
}

// The same as the keyword's entry, nullptr for none.
constexpr const Card6pKeyword* card6p_keyword(std::string_view upperLine) noexcept {
  const std::size_t index = card6p_keyword_index(upperLine);
  return index == kNoCard6pKeyword ? nullptr : &kCard6pKeywords[index];
}

static_assert(kCard6pKeywords[card6p_keyword_index("STEP 20")].field == Card6pField::kInterval);
static_assert(card6p_keyword_index("STEP_MODE: fixed") == kNoCard6pKeyword &&
              card6p_keyword_index("STEPXMODE") != kNoCard6pKeyword &&
              card6p_keyword_index("STOP") == kNoCard6pKeyword);
static_assert(kCard6pKeywords[card6p_keyword_index("START_SINCE_EPOCH 1")].value == Card6pValue::kNumber);

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_CARD6P_LAYOUT_H
