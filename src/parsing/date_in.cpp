// SPDX-License-Identifier: BSD-3-Clause
// The free-form date parser: 25 compact forms of year, day of year and
// clock fields (or a real day of year), chosen by the shape of the text once
// its blanks are dropped.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "calendar/calendar_rules.h"
#include "common/fixed_text.h"
#include "common/text_words.h"
#include "parsing/parsing_detail.h"
#include "parsing/text_fields.h"
#include "vellamor/calendar.h"
#include "vellamor/parsing.h"

namespace vellamor {

namespace {

// Significant lengths a date text may have; longer input is no date.
constexpr std::size_t kMinTextLength = 2;
constexpr std::size_t kMaxTextLength = 80;
static_assert(detail::kCleanedBufferSize == kMaxTextLength + 8, "a word of slack after the longest text");

// Years a compact form may name (after the two-digit window).
constexpr int32_t kFirstYear = 1950;
constexpr int32_t kLastYear = 2049;

// The test on the first two characters that tells a four-digit year
// ("19..", "20..") from a two-digit one where the length alone cannot.
enum class Leading { Any, Century, NotCentury };

// What follows the year (and its optional slash).
enum class Fields {
  None,                   // year only: January 1 00:00
  Day,                    // DDD
  DayHour,                // DDDHH
  DayHourMinute,          // DDDHHMM
  DayHourMinuteSecond,    // DDDHHMMSS, whole seconds
  RealDay,                // DDD.ddd... up to column 20
  DayClockSecondFraction  // DDDHHMMSS.sss: six second columns around the point
};

struct CompactForm {
  int32_t number;     // 1..25, for reference only
  bool hasPoint;      // forms 18..25 hold a "."
  std::size_t size;   // significant length n (no point) or point position P
  std::size_t slash;  // column of the "/" after the year, 0 if none
  Leading leading;
  std::size_t yearDigits;  // 2 or 4
  Fields fields;
};

constexpr std::array<CompactForm, 25> kForms{{
    {1, false, 2, 0, Leading::Any, 2, Fields::None},
    {2, false, 4, 0, Leading::Century, 4, Fields::None},
    {3, false, 5, 0, Leading::Any, 2, Fields::Day},
    {4, false, 7, 0, Leading::Century, 4, Fields::Day},
    {5, false, 7, 0, Leading::NotCentury, 2, Fields::DayHour},
    {6, false, 9, 0, Leading::Any, 2, Fields::DayHourMinute},
    {7, false, 11, 0, Leading::Century, 4, Fields::DayHourMinute},
    {8, false, 11, 0, Leading::NotCentury, 2, Fields::DayHourMinuteSecond},
    {9, false, 13, 0, Leading::Century, 4, Fields::DayHourMinuteSecond},
    {10, false, 6, 3, Leading::Any, 2, Fields::Day},
    {11, false, 8, 3, Leading::Any, 2, Fields::DayHour},
    {12, false, 10, 3, Leading::Any, 2, Fields::DayHourMinute},
    {13, false, 12, 3, Leading::Any, 2, Fields::DayHourMinuteSecond},
    {14, false, 8, 5, Leading::Century, 4, Fields::Day},
    {15, false, 10, 5, Leading::Century, 4, Fields::DayHour},
    {16, false, 12, 5, Leading::Century, 4, Fields::DayHourMinute},
    {17, false, 14, 5, Leading::Century, 4, Fields::DayHourMinuteSecond},
    {18, true, 6, 0, Leading::Any, 2, Fields::RealDay},
    {19, true, 8, 0, Leading::Century, 4, Fields::RealDay},
    {20, true, 7, 3, Leading::Any, 2, Fields::RealDay},
    {21, true, 9, 5, Leading::Century, 4, Fields::RealDay},
    {22, true, 12, 0, Leading::Any, 2, Fields::DayClockSecondFraction},
    {23, true, 14, 0, Leading::Century, 4, Fields::DayClockSecondFraction},
    {24, true, 13, 3, Leading::Any, 2, Fields::DayClockSecondFraction},
    {25, true, 15, 5, Leading::Century, 4, Fields::DayClockSecondFraction},
}};

// Columns taken by the fields after the year and its slash.
constexpr std::size_t field_columns(Fields fields) noexcept {
  switch (fields) {
    case Fields::None: return 0;
    case Fields::Day: return 3;
    case Fields::DayHour: return 5;
    case Fields::DayHourMinute: return 7;
    case Fields::DayHourMinuteSecond: return 9;
    case Fields::RealDay: return 4;                  // DDD. : the point's column
    case Fields::DayClockSecondFraction: return 10;  // DDDHHMMSS. : the point's column
  }
  return 0;
}

// The table is consistent: each form's length (or point column) is its year,
// slash and fields laid end to end, and a slash stands right after the year.
constexpr bool forms_consistent() noexcept {
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    const CompactForm& form = kForms[i];
    if (form.number != static_cast<int32_t>(i + 1)) return false;
    if (form.slash != 0 && form.slash != form.yearDigits + 1) return false;
    const std::size_t slashColumns = form.slash != 0 ? 1 : 0;
    if (form.yearDigits + slashColumns + field_columns(form.fields) != form.size) return false;
    if ((form.yearDigits == 4) != (form.leading == Leading::Century)) return false;
  }
  return true;
}
static_assert(forms_consistent());

using detail::digits_at;
using detail::kCleanedLength;
using detail::load_word;
using detail::non_digit_bytes;
using detail::Scan;

}  // namespace

namespace detail {

// Eight characters at a time. Each word is stored whole where it goes, and
// for each blank in it the rest of the word once more, one column further
// left. Only the characters that are no digit are looked at one by one.
Scan clean_and_scan(std::string_view text, std::span<char, kCleanedBufferSize> cleaned) noexcept {
  text = text.substr(0, kCleanedBufferSize - 8);
  std::size_t column = 0;  // characters kept so far
  std::size_t point = 0;
  std::size_t slash = 0;
  bool scanning = true;
  for (std::size_t start = 0; start < text.size(); start += 8) {
    const std::size_t count = std::min<std::size_t>(8, text.size() - start);
    // A last partial word is read as the eight characters that end the text,
    // shifted down past those already seen, where the text is long enough.
    const uint64_t word = count == 8 || text.size() < 8
                              ? load_word(text.data() + start, count)
                              : load_word(text.data() + text.size() - 8, 8) >> (8 * (8 - count));
    const uint64_t valid = count == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
    store_word(cleaned.data() + column, word);
    const uint64_t special = non_digit_bytes(word) & valid;
    if (special == 0) {
      column += count;
      continue;
    }
    const uint64_t blanks = blank_bytes(word) & valid;
    std::size_t removed = 0;  // blanks of this word dropped so far
    for (uint64_t marks = special; marks != 0; marks &= marks - 1) {
      const int bit = std::countr_zero(marks);
      const auto byte = static_cast<std::size_t>(bit / 8);
      const std::size_t at = column + byte - removed;  // its index in the cleaned text
      if ((blanks >> bit) & 1) {
        store_word(cleaned.data() + at, (word >> (8 * byte)) >> 8);
        ++removed;
        continue;
      }
      if (!scanning) continue;
      const auto c = static_cast<char>(word >> (8 * byte));
      const std::size_t position = at + 1;
      if (c == '.' && point == 0 && position <= kCleanedLength) {
        point = position;
      } else if (c == '/' && slash == 0 && (position == 3 || position == 5)) {
        slash = position;
      } else {
        scanning = false;
      }
    }
    column += count - removed;
  }
  const std::size_t length = std::min(column, kCleanedLength);
  std::fill(cleaned.begin() + static_cast<std::ptrdiff_t>(length),
            cleaned.begin() + static_cast<std::ptrdiff_t>(kCleanedLength), ' ');
  return Scan{length, point, slash};
}

}  // namespace detail

namespace {

// Where a form may be found: by point or not, slash column (none, 3, 5) and
// length or point column; one entry for texts that begin with 19 or 20 and
// one for the others (index into kForms plus one, 0 for none).
struct FormChoice {
  int8_t century = 0;
  int8_t other = 0;
};
constexpr std::size_t kSlashSlots = 3;
using FormChoices = std::array<std::array<std::array<FormChoice, kCleanedLength + 1>, kSlashSlots>, 2>;

constexpr std::size_t slash_slot(std::size_t slash) noexcept { return slash == 0 ? 0 : slash == 3 ? 1 : 2; }

constexpr FormChoices make_choices() noexcept {
  FormChoices choices{};
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    const CompactForm& form = kForms[i];
    FormChoice& choice = choices[form.hasPoint ? 1 : 0][slash_slot(form.slash)][form.size];
    const auto entry = static_cast<int8_t>(i + 1);
    if (form.leading != Leading::NotCentury) choice.century = entry;
    if (form.leading != Leading::Century) choice.other = entry;
  }
  return choices;
}
constexpr FormChoices kChoices = make_choices();

// No two forms compete for the same texts.
constexpr bool choices_unique() noexcept {
  std::size_t entries = 0;
  for (const auto& bySlash : kChoices) {
    for (const auto& bySize : bySlash) {
      for (const FormChoice& choice : bySize) entries += (choice.century != 0) + (choice.other != 0);
    }
  }
  std::size_t wanted = 0;
  for (const CompactForm& form : kForms) wanted += form.leading == Leading::Any ? 2 : 1;
  return entries == wanted;
}
static_assert(choices_unique());

constexpr const CompactForm* choose_form(const Scan& found, std::string_view text) noexcept {
  const bool hasPoint = found.point != 0;
  const std::size_t size = hasPoint ? found.point : found.length;
  const FormChoice& choice = kChoices[hasPoint ? 1 : 0][slash_slot(found.slash)][size];
  const bool century = (text[0] == '1' && text[1] == '9') || (text[0] == '2' && text[1] == '0');
  const int8_t entry = century ? choice.century : choice.other;
  return entry == 0 ? nullptr : &kForms[static_cast<std::size_t>(entry - 1)];
}

struct CompactFields {
  int32_t year = 0;
  int32_t dayOfYear = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  double second = 0.0;
  double realDay = 0.0;
};

bool read_fields(const CompactForm& form, std::string_view text, std::size_t point,
                 CompactFields& fields) noexcept {
  const char* const columns = text.data();
  const bool yearRead = form.yearDigits == 4 ? detail::read_integer_columns<4>(columns, fields.year)
                                             : detail::read_integer_columns<2>(columns, fields.year);
  if (!yearRead) return false;
  const std::size_t dayColumn = form.yearDigits + (form.slash != 0 ? 1 : 0) + 1;
  switch (form.fields) {
    case Fields::None: return true;
    case Fields::RealDay: return detail::read_real(text.substr(dayColumn - 1), fields.realDay);
    default: break;
  }
  const char* const day = columns + (dayColumn - 1);
  if (!detail::read_integer_columns<3>(day, fields.dayOfYear)) return false;
  if (form.fields == Fields::Day) return true;
  if (!detail::read_integer_columns<2>(day + 3, fields.hour)) return false;
  if (form.fields == Fields::DayHour) return true;
  if (!detail::read_integer_columns<2>(day + 5, fields.minute)) return false;
  if (form.fields == Fields::DayHourMinute) return true;
  // Whole seconds in two columns, or the six columns from two before the
  // point: at most three decimals, later columns not looked at.
  return form.fields == Fields::DayHourMinuteSecond
             ? detail::read_real_columns<2, 0>(day + 7, fields.second)
             : detail::read_real_columns<2, 3>(columns + (point - 3), fields.second);
}

// The layouts the formatting routines write that reach the compact forms
// (DTG20, DTG15, the four-digit-year DTG, DTG17) are read without the
// general cleaning and scan: a text that matches one exactly (a digit in
// every digit column, its separators, blanks from its end to column 20) has
// its cleaned text, scan and fields fixed by the layout. Every other text,
// and a match whose year does not begin as its form needs, goes the general
// way, so the outcome is always the general one; this is only quicker.
struct WrittenLayout {
  std::string_view pattern;  // columns 1-20: '9' for a digit, any other character itself
  Scan scan;                 // of the cleaned text
  int32_t form;              // the form the scan chooses for a year beginning 19 or 20
  // Columns of the fields in the text itself (the cleaned text has dropped
  // its blanks): year, day of year, then hour, minute and "SS.SSS", or the
  // real day of year "DDD.DDDDDDDD".
  std::size_t yearColumn, dayColumn, hourColumn, minuteColumn, secondColumn;
};

constexpr std::array<WrittenLayout, 4> kWrittenLayouts{{
    {"9999/999 9999 99.999", {18, 15, 5}, 25, 1, 6, 10, 12, 15},  // DTG20
    {"99999999999.999     ", {15, 12, 0}, 22, 1, 3, 6, 8, 10},    // DTG15
    {"9999999999999.999   ", {17, 14, 0}, 23, 1, 5, 8, 10, 12},   // four-digit year
    {"9999/999.99999999   ", {17, 9, 5}, 21, 1, 6, 0, 0, 0},      // DTG17
}};

// The three words that cover columns 1-20 start at these offsets (the last
// two overlap by four columns).
constexpr std::array<std::size_t, 3> kLayoutWords{0, 8, 12};

// What a word of text must hold to match a layout: the top bits of the
// bytes that must be digits, and the bytes (with their mask) that must be
// the layout's own characters.
struct WordPattern {
  uint64_t digits = 0;
  uint64_t literalMask = 0;
  uint64_t literal = 0;
};

constexpr std::array<WordPattern, 3> word_patterns(std::string_view pattern) noexcept {
  std::array<WordPattern, 3> words{};
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t i = 0; i < 8; ++i) {
      const char c = pattern[kLayoutWords[w] + i];
      if (c == '9') {
        words[w].digits |= uint64_t{0x80} << (8 * i);
      } else {
        words[w].literalMask |= uint64_t{0xFF} << (8 * i);
        words[w].literal |= uint64_t{static_cast<unsigned char>(c)} << (8 * i);
      }
    }
  }
  return words;
}

struct LayoutMatcher {
  std::size_t length;  // significant length of the layout
  std::array<WordPattern, 3> words;
};

constexpr std::array<LayoutMatcher, kWrittenLayouts.size()> make_matchers() noexcept {
  std::array<LayoutMatcher, kWrittenLayouts.size()> matchers{};
  for (std::size_t i = 0; i < kWrittenLayouts.size(); ++i) {
    const std::string_view pattern = kWrittenLayouts[i].pattern;
    matchers[i] = {detail::trimmed_length(pattern), word_patterns(pattern)};
  }
  return matchers;
}
constexpr auto kLayoutMatchers = make_matchers();

// The table holds together: each layout is 20 columns, and with digits
// beginning "19" its own cleaning (blanks dropped) and scan are the ones
// given, they choose the form given, and that form's fields lie in the
// columns given.
constexpr bool written_layouts_consistent() noexcept {
  for (const WrittenLayout& layout : kWrittenLayouts) {
    if (layout.pattern.size() != kCleanedLength) return false;
    std::array<char, kCleanedLength> cleaned{};
    std::array<std::size_t, kCleanedLength> source{};  // column of the text of each cleaned column
    std::size_t length = 0;
    for (std::size_t i = 0; i < layout.pattern.size(); ++i) {
      const char c = layout.pattern[i];
      if (c == ' ') continue;
      const char digit = length == 0 ? '1' : '9';
      source[length] = i + 1;
      cleaned[length] = c == '9' ? digit : c;
      ++length;
    }
    Scan scan{length, 0, 0};
    for (std::size_t column = 1; column <= length; ++column) {
      const char c = cleaned[column - 1];
      if (detail::is_digit(c)) continue;
      if (c == '.' && scan.point == 0) {
        scan.point = column;
      } else if (c == '/' && scan.slash == 0 && (column == 3 || column == 5)) {
        scan.slash = column;
      } else {
        break;
      }
    }
    if (scan.length != layout.scan.length || scan.point != layout.scan.point ||
        scan.slash != layout.scan.slash) {
      return false;
    }
    const CompactForm* form = choose_form(scan, std::string_view(cleaned.data(), cleaned.size()));
    if (form == nullptr || form->number != layout.form) return false;
    const std::size_t day = form->yearDigits + (form->slash != 0 ? 1 : 0) + 1;
    const std::size_t lastYearColumn = layout.yearColumn + form->yearDigits - 1;
    if (source[0] != layout.yearColumn || source[form->yearDigits - 1] != lastYearColumn ||
        source[day - 1] != layout.dayColumn) {
      return false;
    }
    if (form->fields == Fields::RealDay) {
      // The real day runs from its column to the end of the text.
      if (source[length - 1] - layout.dayColumn + 1 != length - day + 1) return false;
    } else {
      if (form->fields != Fields::DayClockSecondFraction) return false;
      if (source[day + 1] != layout.dayColumn + 2 || source[day + 2] != layout.hourColumn ||
          source[day + 3] != layout.hourColumn + 1 || source[day + 4] != layout.minuteColumn ||
          source[day + 5] != layout.minuteColumn + 1 || source[scan.point - 3] != layout.secondColumn ||
          source[scan.point + 2] != layout.secondColumn + 5) {
        return false;
      }
    }
  }
  return true;
}
static_assert(written_layouts_consistent());

// Whether the 20 columns match the layout: one test for all three words.
bool matches_layout(const char* columns, const LayoutMatcher& matcher) noexcept {
  uint64_t mismatch = 0;
  for (std::size_t w = 0; w < kLayoutWords.size(); ++w) {
    const WordPattern& pattern = matcher.words[w];
    const uint64_t word = load_word(columns + kLayoutWords[w], 8);
    mismatch |= (non_digit_bytes(word) & pattern.digits) | ((word & pattern.literalMask) ^ pattern.literal);
  }
  return mismatch == 0;
}

// The form and fields of columns 1-20 if they match layout Index exactly
// and its year begins as the form needs. One function per layout, so that
// its columns and patterns are constants.
template <std::size_t Index>
bool read_layout(const char* columns, const CompactForm*& form, CompactFields& fields) noexcept {
  constexpr WrittenLayout layout = kWrittenLayouts[Index];
  if (!matches_layout(columns, kLayoutMatchers[Index])) return false;
  form = choose_form(layout.scan, std::string_view(columns, kCleanedLength));
  if (form == nullptr || form->number != layout.form) return false;
  constexpr std::size_t yearDigits = kForms[static_cast<std::size_t>(layout.form - 1)].yearDigits;
  fields.year = static_cast<int32_t>(digits_at<yearDigits>(columns + (layout.yearColumn - 1)));
  const char* const day = columns + (layout.dayColumn - 1);
  if constexpr (kForms[static_cast<std::size_t>(layout.form - 1)].fields == Fields::RealDay) {
    // DDD.DDDDDDDD: an exact integer over 10^8, as read_real reads it.
    fields.realDay = static_cast<double>(digits_at<3>(day) * 100'000'000 + digits_at<8>(day + 4)) / 1e8;
  } else {
    fields.dayOfYear = static_cast<int32_t>(digits_at<3>(day));
    fields.hour = static_cast<int32_t>(digits_at<2>(columns + (layout.hourColumn - 1)));
    fields.minute = static_cast<int32_t>(digits_at<2>(columns + (layout.minuteColumn - 1)));
    // SS.SSS: an exact integer over 10^3, as read_real reads it.
    const char* const second = columns + (layout.secondColumn - 1);
    fields.second = static_cast<double>(digits_at<2>(second) * 1000 + digits_at<3>(second + 3)) / 1e3;
  }
  return true;
}

// The form and fields of a text that matches a written layout exactly; false
// for every other text.
bool read_written_layout(std::string_view dateStr, std::size_t significant, const CompactForm*& form,
                         CompactFields& fields) noexcept {
  const auto lengthKnown = [significant]<std::size_t... Index>(std::index_sequence<Index...>) {
    return ((kLayoutMatchers[Index].length == significant) || ...);
  }
  (std::make_index_sequence<kWrittenLayouts.size()>{});
  if (!lengthKnown) return false;
  // Columns 1-20, blanks after the text.
  std::array<char, kCleanedLength> padded;
  const char* columns = dateStr.data();
  if (dateStr.size() < kCleanedLength) {
    padded.fill(' ');
    std::copy(dateStr.begin(), dateStr.end(), padded.begin());
    columns = padded.data();
  }
  return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
    return ((kLayoutMatchers[Index].length == significant && read_layout<Index>(columns, form, fields)) || ...);
  }
  (std::make_index_sequence<kWrittenLayouts.size()>{});
}

// The general way: the cleaned text, its scan, the form they choose and its
// fields. Kept out of line, so that the written layouts need none of its
// room.
[[gnu::noinline]] bool read_cleaned(std::string_view text, const CompactForm*& form,
                                    CompactFields& fields) noexcept {
  std::array<char, detail::kCleanedBufferSize> cleaned;
  const Scan found = detail::clean_and_scan(text, cleaned);
  if (found.length < kMinTextLength) return false;
  const std::string_view cleanedText(cleaned.data(), kCleanedLength);
  form = choose_form(found, cleanedText);
  return form != nullptr && read_fields(*form, cleanedText, found.point, fields);
}

}  // namespace

namespace detail {

bool clock_in_range(bool leapYear, int32_t dayOfYear, int32_t hour, int32_t minute, double second) noexcept {
  const int32_t yearLength = leapYear ? 366 : 365;
  if (dayOfYear < 1 || dayOfYear > yearLength) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  if (!(second >= 0.0)) return false;
  return second <= 59.999999 || isleapsecond(leapYear, dayOfYear, hour, minute, second);
}

bool real_day_in_range(bool leapYear, double dayOfYear) noexcept {
  return dayOfYear >= 1.0 && dayOfYear < (leapYear ? 367.0 : 366.0);
}

bool parse_compact(std::string_view dateStr, double& ds50) noexcept {
  const std::size_t significant = trimmed_length(dateStr);
  if (significant < kMinTextLength || significant > kMaxTextLength) return false;

  const CompactForm* form = nullptr;
  CompactFields fields;
  if (!read_written_layout(dateStr, significant, form, fields) &&
      !read_cleaned(dateStr.substr(0, significant), form, fields)) {
    return false;
  }

  // The two-digit window of to4digyr, the leap rule of hleap and the day
  // count of clocka, applied inline.
  const int64_t fullYear = detail::four_digit_year(fields.year);
  if (fullYear < kFirstYear || fullYear > kLastYear) return false;
  const auto year = static_cast<int32_t>(fullYear);
  const bool leapYear = detail::gregorian_leap(year);

  double dayOfYear = 0.0;
  if (form->fields == Fields::RealDay) {
    if (!real_day_in_range(leapYear, fields.realDay)) return false;
    dayOfYear = fields.realDay;
  } else {
    if (!clock_in_range(leapYear, fields.dayOfYear, fields.hour, fields.minute, fields.second)) {
      return false;
    }
    dayOfYear = real_day_of_year(fields.dayOfYear, fields.hour, fields.minute, fields.second);
  }
  ds50 = detail::day_count(year, dayOfYear);
  return true;
}

}  // namespace detail

void date_in(std::string_view dateStr, double& ds50, int32_t* status) noexcept {
  double parsed = 0.0;
  const bool ok = detail::parse_compact(dateStr, parsed);
  ds50 = ok ? parsed : 0.0;
  if (status != nullptr) *status = ok ? kParseOk : kParseFailed;
}

double datestr2ds50(std::string_view dateStr) noexcept {
  double ds50 = 0.0;
  return detail::parse_compact(dateStr, ds50) ? ds50 : 0.0;
}

void clocka(double dayOfYear, int32_t year, double& ds50) noexcept {
  ds50 = detail::day_count(year, dayOfYear);
}

}  // namespace vellamor
