// SPDX-License-Identifier: BSD-3-Clause
// Fixed-layout date-time groups: seven layouts told apart by their length,
// with numeric months or month names, and the compact forms for every other
// text.
#include <array>
#include <string>

#include "calendar/calendar_rules.h"
#include "common/fixed_text.h"
#include "orvinta/orvinta.h"
#include "parsing/parsing_detail.h"
#include "parsing/text_fields.h"
#include "vellamor/calendar.h"
#include "vellamor/parsing.h"

namespace vellamor {

namespace {

// Columns of one field (1-based first column, width); width 0: not held.
struct Columns {
  std::size_t first = 0;
  std::size_t width = 0;
  constexpr bool held() const noexcept { return width != 0; }
};

struct DtgLayout {
  std::size_t length;  // significant length that selects the layout
  Columns year;
  Columns month;      // month number
  Columns monthName;  // three letters
  Columns dayOfMonth;
  Columns dayOfYear;
  Columns realDay;  // real day of year (the 14-character layout)
  Columns hour;
  Columns minute;
  Columns second;
  int impliedDecimals;  // of the second (or real day) when it has no point
};

// Separator columns between the fields are not looked at.
constexpr std::array<DtgLayout, 7> kLayouts{{
    // YYDDD.dddddddd
    {14, {1, 2}, {}, {}, {}, {}, {3, 12}, {}, {}, {}, 8},
    // YYYYMonDDHHMMSS.SSS
    {19, {1, 4}, {}, {5, 3}, {8, 2}, {}, {}, {10, 2}, {12, 2}, {14, 6}, 3},
    // YYYY DDD HH MM SS.SSS and one column not read
    {22, {1, 4}, {}, {}, {}, {6, 3}, {}, {10, 2}, {13, 2}, {16, 6}, 3},
    // YYYY MM DD HH MM SS.SSS
    {23, {1, 4}, {6, 2}, {}, {9, 2}, {}, {}, {12, 2}, {15, 2}, {18, 6}, 3},
    // DD Mon YYYY HH MM SS.SSS
    {24, {8, 4}, {}, {4, 3}, {1, 2}, {}, {}, {13, 2}, {16, 2}, {19, 6}, 3},
    // YYYY MM DD HH MM SS.SSSSSS
    {26, {1, 4}, {6, 2}, {}, {9, 2}, {}, {}, {12, 2}, {15, 2}, {18, 9}, 6},
    // YYYY DDD, ten free columns, HH MM SS.SSS
    {30, {1, 4}, {}, {}, {}, {6, 3}, {}, {19, 2}, {22, 2}, {25, 6}, 3},
}};

constexpr bool layouts_fit() noexcept {
  for (const DtgLayout& layout : kLayouts) {
    for (const Columns& c : {layout.year, layout.month, layout.monthName, layout.dayOfMonth, layout.dayOfYear,
                             layout.realDay, layout.hour, layout.minute, layout.second}) {
      if (c.held() && c.first + c.width - 1 > layout.length) return false;
    }
    const bool dayKnown =
        layout.month.held() || layout.monthName.held() || layout.dayOfYear.held() || layout.realDay.held();
    if (!layout.year.held() || !dayKnown) return false;
  }
  return true;
}
static_assert(layouts_fit());

const DtgLayout* layout_for(std::size_t length) noexcept {
  for (const DtgLayout& layout : kLayouts) {
    if (layout.length == length) return &layout;
  }
  return nullptr;
}

// A field the layout holds, or 0 for one it does not.
bool read_integer_at(std::string_view text, Columns c, int32_t& value) noexcept {
  value = 0;
  return !c.held() || detail::read_integer(detail::field(text, c.first, c.width), value);
}

bool read_real_at(std::string_view text, Columns c, int impliedDecimals, double& value) noexcept {
  return detail::read_real(detail::field(text, c.first, c.width), value, impliedDecimals);
}

// The layout's reading of text; false when a field does not read, the month
// name is unknown or a field lies outside its range.
bool read_layout(const DtgLayout& layout, std::string_view text, double& ds50) noexcept {
  int32_t month = 0;
  if (layout.monthName.held()) {
    month = monstr2int(detail::field(text, layout.monthName.first, layout.monthName.width));
    if (month == 0) return false;
  }
  int32_t year = 0, monthNumber = 0, dayOfMonth = 0, dayOfYear = 0, hour = 0, minute = 0;
  if (!read_integer_at(text, layout.year, year) || !read_integer_at(text, layout.month, monthNumber) ||
      !read_integer_at(text, layout.dayOfMonth, dayOfMonth) ||
      !read_integer_at(text, layout.dayOfYear, dayOfYear) || !read_integer_at(text, layout.hour, hour) ||
      !read_integer_at(text, layout.minute, minute)) {
    return false;
  }
  if (layout.month.held()) month = monthNumber;
  to4digyr(year);
  const bool leapYear = hleap(year);

  double day = 0.0;
  if (layout.realDay.held()) {
    if (!read_real_at(text, layout.realDay, layout.impliedDecimals, day)) return false;
    if (!detail::real_day_in_range(leapYear, day)) return false;
  } else {
    double second = 0.0;
    if (!read_real_at(text, layout.second, layout.impliedDecimals, second)) return false;
    if (!layout.dayOfYear.held()) {
      // mmdd2jul gives 0 for a month outside 1..12 or a day beyond the
      // month; day 0 would silently name the last day of the month before.
      if (dayOfMonth < 1) return false;
      dayOfYear = mmdd2jul(year, month, dayOfMonth);
      if (dayOfYear == 0) return false;
    }
    if (!detail::clock_in_range(leapYear, dayOfYear, hour, minute, second)) return false;
    day = detail::real_day_of_year(dayOfYear, hour, minute, second);
  }
  double result = 0.0;
  clocka(day, year, result);
  // 0.0 is the failure value; the instant 1949-12-31 00:00 goes to the
  // compact forms, which do not reach it either.
  if (result == 0.0) return false;
  ds50 = result;
  return true;
}

// The first letters of the month names, in either case.
constexpr bool is_month_initial(char c) noexcept {
  switch (c) {
    case 'J':
    case 'F':
    case 'M':
    case 'A':
    case 'S':
    case 'O':
    case 'N':
    case 'D':
    case 'j':
    case 'f':
    case 'm':
    case 'a':
    case 's':
    case 'o':
    case 'n':
    case 'd': return true;
    default: return false;
  }
}

}  // namespace

int32_t monstr2int(std::string_view monStr) noexcept {
  if (!is_month_initial(detail::column(monStr, 1))) return 0;
  const std::array<char, 3> name{detail::column(monStr, 1), detail::column(monStr, 2),
                                 detail::column(monStr, 3)};
  const std::string upper = orvinta::touppercase(std::string_view(name.data(), name.size()));
  const std::string_view names(months.data(), months.size());
  for (int32_t month = 1; month <= 12; ++month) {
    if (names.substr(static_cast<std::size_t>(3 * (month - 1)), 3) == upper) return month;
  }
  return 0;
}

// A text the layout of its length cannot read (a field that does not read
// or lies outside its range, an unknown month name) is handed to the compact
// forms: a compact text of that length ("95123120000.1234567", 19
// characters, or "1995123.500000", 14) is not lost, and a bad DTG fails
// there too.
double dtg2ds50utc(std::string_view dtg) noexcept {
  const std::string_view text = dtg.substr(0, detail::trimmed_length(dtg));
  if (const DtgLayout* layout = layout_for(text.size())) {
    double ds50 = 0.0;
    if (read_layout(*layout, text, ds50)) return ds50;
  }
  return datestr2ds50(text);
}

namespace detail {

double dtg_field_to_ds50(std::span<char, 20> field) noexcept {
  left_adjust(field);
  const std::string_view text(field.data(), field.size());
  // A month name after a four-digit year: the 19-character DTG.
  if (is_month_initial(text[4]) && monstr2int(text.substr(4, 3)) != 0) {
    return dtg2ds50utc(text.substr(0, 19));
  }
  // YYDDD.ddd with blanks for leading zeros of the day or trailing zeros of
  // the fraction.
  if (text[5] == '.') orvinta::blanktozerochar(field);
  // date_in without a status: the instant, or 0.0 when the text fails.
  double ds50 = 0.0;
  parse_compact(text, ds50);
  return ds50;
}

}  // namespace detail

}  // namespace vellamor
