// The free-form date parser: 25 compact forms of year, day of year and
// clock fields (or a real day of year), chosen by the shape of the text once
// its blanks are dropped.
#include <array>

#include "orvinta/orvinta.h"
#include "parsing/parsing_detail.h"
#include "parsing/text_fields.h"
#include "vellamor/calendar.h"
#include "vellamor/parsing.h"

namespace vellamor {

namespace {

// Significant lengths a date text may have; longer input is no date.
constexpr std::size_t kMinTextLength = 2;
constexpr std::size_t kMaxTextLength = 80;
// The cleaned text: every form fits in 20 characters.
constexpr std::size_t kCleanedLength = 20;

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
  int32_t number;      // 1..25, for reference only
  bool hasPoint;       // forms 18..25 hold a "."
  std::size_t size;    // significant length n (no point) or point position P
  std::size_t slash;   // column of the "/" after the year, 0 if none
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
    case Fields::RealDay: return 4;                 // DDD. : the point's column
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

struct Scan {
  std::size_t length = 0;  // n
  std::size_t point = 0;   // P
  std::size_t slash = 0;   // S
};

// Scans columns 1..n: the first "." and the first "/" at column 3 or 5. Any
// other character but a digit (or a second "." or "/") ends the scan; it
// stays in the text, where a field that reads it fails.
Scan scan(std::span<char, kCleanedLength> text, std::size_t length) noexcept {
  Scan result;
  result.length = length;
  for (std::size_t column = 1; column <= length; ++column) {
    char& c = text[column - 1];
    if (detail::is_digit(c)) continue;
    if (c == '.') {
      if (result.point != 0) break;
      result.point = column;
    } else if (c == ' ') {
      c = '0';
    } else if (c == '/') {
      if ((column != 3 && column != 5) || result.slash != 0) break;
      result.slash = column;
    } else {
      break;
    }
  }
  return result;
}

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

const CompactForm* choose_form(const Scan& found, std::string_view text) noexcept {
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
  if (!detail::read_integer(detail::field(text, 1, form.yearDigits), fields.year)) return false;
  const std::size_t dayColumn = form.yearDigits + (form.slash != 0 ? 1 : 0) + 1;
  switch (form.fields) {
    case Fields::None:
      return true;
    case Fields::RealDay:
      return detail::read_real(text.substr(dayColumn - 1), fields.realDay);
    default:
      break;
  }
  if (!detail::read_integer(detail::field(text, dayColumn, 3), fields.dayOfYear)) return false;
  if (form.fields == Fields::Day) return true;
  if (!detail::read_integer(detail::field(text, dayColumn + 3, 2), fields.hour)) return false;
  if (form.fields == Fields::DayHour) return true;
  if (!detail::read_integer(detail::field(text, dayColumn + 5, 2), fields.minute)) return false;
  if (form.fields == Fields::DayHourMinute) return true;
  // Whole seconds in two columns, or the six columns from two before the
  // point: at most three decimals, later columns not looked at.
  const std::string_view secondField = form.fields == Fields::DayHourMinuteSecond
                                           ? detail::field(text, dayColumn + 7, 2)
                                           : detail::field(text, point - 2, 6);
  return detail::read_real(secondField, fields.second);
}

}  // namespace

namespace detail {

bool clock_in_range(bool leapYear, int32_t dayOfYear, int32_t hour, int32_t minute,
                    double second) noexcept {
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
  const std::size_t significant = significant_length(dateStr);
  if (significant < kMinTextLength || significant > kMaxTextLength) return false;

  // Cleaning: the text without its blanks (the slash after the year kept),
  // as far as 20 characters reach.
  std::array<char, kCleanedLength> cleaned;
  cleaned.fill(' ');
  orvinta::remspaceslashchars(dateStr.substr(0, significant), cleaned);
  left_adjust(cleaned);
  const std::string_view text(cleaned.data(), cleaned.size());
  const std::size_t length = significant_length(text);
  if (length < kMinTextLength) return false;

  const Scan found = scan(cleaned, length);
  const CompactForm* form = choose_form(found, text);
  if (form == nullptr) return false;
  CompactFields fields;
  if (!read_fields(*form, text, found.point, fields)) return false;

  int32_t year = fields.year;
  to4digyr(year);
  if (year < kFirstYear || year > kLastYear) return false;
  const bool leapYear = hleap(year);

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
  clocka(dayOfYear, year, ds50);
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

void clocka(double dayOfYear, int32_t year, double& ds50) noexcept { ds50 = yrdays2ds50(year, dayOfYear); }

}  // namespace vellamor
