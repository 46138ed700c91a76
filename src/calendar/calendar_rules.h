// SPDX-License-Identifier: BSD-3-Clause
// The calendar rules under the day count, inline so that the date parsers
// and the exports apply them without a call: the two-digit year window, the
// Gregorian leap year, the month tables, the clock fields as a real day of
// year, and the count of days from 1950 January 0.0 to a year and a real day
// of year. hleap, to4digyr, mmdd2jul, tcomps2utc and yrdays2ds50 are these
// rules; month_fields_day_count is TimeComps2ToUTC.
//
//   day_count(2000, 1.0)                       // 18263.0, 2000-01-01 00:00
//   real_day_of_year(365, 23, 59, 59.999)      // the last millisecond of day 365
//   month_fields_day_count(24, 2, 29, 0, 0, 0.0)  // 27088.0, 2024-02-29 00:00
#ifndef VELLAMOR_SRC_CALENDAR_CALENDAR_RULES_H
#define VELLAMOR_SRC_CALENDAR_CALENDAR_RULES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellamor::detail {

constexpr int64_t floor_div(int64_t a, int64_t b) noexcept {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Two-digit year window: 0..49 (and every negative year) are 2000-2049 or
// earlier, 50..99 are 1950-1999, 100 and above are four-digit years already.
constexpr int64_t four_digit_year(int32_t year) noexcept {
  if (year <= 49) return int64_t{2000} + year;
  if (year <= 99) return int64_t{1900} + year;
  return year;
}

// Gregorian leap years from year 1 up to and including year y (floor
// division keeps the count right for years before year 1 as well).
constexpr int64_t gregorian_leap_years_through(int64_t y) noexcept {
  return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

// Leap days between 1950-01-01 and January 1 of year y. From 1949 on this is
// (y - 1949) div 4, with 2100, 2200, 2300, 2500... dropped for years after
// 2100; before 1949 the proleptic Gregorian count, negative.
constexpr int64_t leap_days_since_1950(int64_t y) noexcept {
  if (y < 1949) return gregorian_leap_years_through(y - 1) - gregorian_leap_years_through(1949);
  int64_t days = (y - 1949) / 4;
  if (y > 2100) days += -((y - 2001) / 100) + (y - 2001) / 400;
  return days;
}
static_assert(leap_days_since_1950(1950) == 0 && leap_days_since_1950(1956) == 1);
static_assert(leap_days_since_1950(2000) == 12 && leap_days_since_1950(2101) == 37);
static_assert(leap_days_since_1950(1948) == -1 && leap_days_since_1950(1901) == -12);
// Both counts agree where they meet, and the Gregorian count holds after 2100.
static_assert(leap_days_since_1950(2401) ==
              gregorian_leap_years_through(2400) - gregorian_leap_years_through(1949));

constexpr double days_before_year(int64_t fourDigitYear) noexcept {
  return static_cast<double>((fourDigitYear - 1950) * 365);
}

// The Gregorian rule: every fourth year, but not the centuries, except every
// fourth century. Among multiples of 4 the centuries are the multiples of 25
// and the fourth centuries those of 16, so two of the three tests are masks.
// Without branches: the year of a random instant is no pattern a branch
// predictor could learn, and one year in four would cost a misprediction.
constexpr bool gregorian_leap(int32_t year) noexcept {
  return ((year & 3) == 0) & ((year % 25 != 0) | ((year & 15) == 0));
}
static_assert(gregorian_leap(2000) && !gregorian_leap(1900) && gregorian_leap(1996) && !gregorian_leap(1995));
static_assert(gregorian_leap(-400) && !gregorian_leap(-100) && gregorian_leap(-4) && !gregorian_leap(-1));

// The ds50 of a real day of year (1.0 is January 1 00:00) in a year, the
// two-digit window applied: the days before the year, plus the day, plus the
// leap days since 1950, added in this order.
constexpr double day_count(int32_t year, double dayOfYear) noexcept {
  const int64_t y = four_digit_year(year);
  return (days_before_year(y) + dayOfYear) + static_cast<double>(leap_days_since_1950(y));
}
static_assert(day_count(50, 1.0) == 1.0 && day_count(1956, 1.0) == 2192.0 && day_count(2000, 1.0) == 18263.0);

// A day of year with the parts of the day that hour and minute make, and a
// second: summed in this order in double precision (hour first), as the day
// count of tcomps2utc does.
constexpr double day_and_clock(double dayOfYear, double hourPart, double minutePart, double second) noexcept {
  return ((hourPart + dayOfYear) + minutePart) + second / 86400.0;
}

// Real clock fields (those of a record line) as a real day of year.
constexpr double clock_day_of_year(double dayOfYear, double hour, double minute, double second) noexcept {
  return day_and_clock(dayOfYear, hour / 24.0, minute / 1440.0, second);
}

// The month lengths of common and Gregorian leap years (the public tables
// daysinmonth and daysinmonth_ly are these), and the days before each month:
// entry m (0..12) is the sum of the first m lengths, entry 12 the year's.
inline constexpr std::array<int32_t, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr std::array<int32_t, 12> kDaysInMonthLeap{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::array<int32_t, 13> days_before_months(const std::array<int32_t, 12>& lengths) noexcept {
  std::array<int32_t, 13> before{};
  for (std::size_t m = 0; m < 12; ++m) before[m + 1] = before[m] + lengths[m];
  return before;
}
// Indexed by gregorian_leap(year).
inline constexpr std::array<std::array<int32_t, 13>, 2> kDaysBeforeMonth{days_before_months(kDaysInMonth),
                                                                         days_before_months(kDaysInMonthLeap)};
static_assert(kDaysBeforeMonth[0][12] == 365 && kDaysBeforeMonth[1][12] == 366);
static_assert(kDaysBeforeMonth[0][2] == 59 && kDaysBeforeMonth[1][2] == 60 && kDaysBeforeMonth[1][11] == 335);

// Month (1..12) and day of month to day of year, the year taken as given
// (mmdd2jul): 0 for a month outside 1..12 or a day beyond the month's
// length; no lower bound, so day 0 of March is the last day of February.
constexpr int32_t day_of_year_of(int32_t year, int32_t month, int32_t dayOfMonth) noexcept {
  if (month < 1 || month > 12) return 0;
  const bool leap = gregorian_leap(year);
  const auto m = static_cast<std::size_t>(month);
  if (dayOfMonth > (leap ? kDaysInMonthLeap : kDaysInMonth)[m - 1]) return 0;
  return dayOfMonth + kDaysBeforeMonth[leap][m - 1];
}
static_assert(day_of_year_of(2023, 2, 29) == 0 && day_of_year_of(2024, 2, 29) == 60 &&
              day_of_year_of(2100, 2, 29) == 0);
static_assert(day_of_year_of(2000, 2, 29) == 60 && day_of_year_of(2023, 3, 0) == 59 &&
              day_of_year_of(2023, 1, 0) == 0);
static_assert(day_of_year_of(2023, 12, 31) == 365 && day_of_year_of(2023, 13, 1) == 0);

// hour / 24.0 and minute / 1440.0 for every hour and minute of a day, as
// the division gives them (computed by the compiler, rounded alike).
template <int32_t Count, int32_t Divisor>
constexpr std::array<double, Count> kFractionsOfDay = [] {
  std::array<double, Count> fractions{};
  for (int32_t i = 0; i < Count; ++i) fractions[i] = i / static_cast<double>(Divisor);
  return fractions;
}();

// Whole clock fields as a real day of year, as clock_day_of_year gives it.
// Hours 0..23 and minutes 0..59 take their fractions from the tables above,
// which keeps the divider free for the second.
constexpr double real_day_of_year(int32_t dayOfYear, int32_t hour, int32_t minute, double second) noexcept {
  const double hourPart =
      hour >= 0 && hour < 24 ? kFractionsOfDay<24, 24>[static_cast<std::size_t>(hour)] : hour / 24.0;
  const double minutePart = minute >= 0 && minute < 60
                                ? kFractionsOfDay<60, 1440>[static_cast<std::size_t>(minute)]
                                : minute / 1440.0;
  return day_and_clock(dayOfYear, hourPart, minutePart, second);
}
static_assert(real_day_of_year(123, 12, 30, 0.0) == ((12 / 24.0 + 123) + 30 / 1440.0) + 0.0 / 86400.0);
static_assert(real_day_of_year(365, 23, 59, 59.999) == clock_day_of_year(365, 23, 59, 59.999));

// Calendar fields to ds50 (tcomps2utc): the day count of the real day of
// year. No field is range-checked.
constexpr double fields_day_count(int32_t dayOfYear, int32_t hour, int32_t minute, double second,
                                  int32_t year) noexcept {
  return day_count(year, real_day_of_year(dayOfYear, hour, minute, second));
}
static_assert(fields_day_count(123, 12, 0, 0.0, 1995) == 16559.5);

// Year, month, day and clock fields to ds50 (TimeComps2ToUTC): the two-digit
// window, then the day of year in that four-digit year; 0.0 when that is 0,
// else the day count (which windows the year again: only a year below -1950
// changes twice).
constexpr double month_fields_day_count(int32_t year, int32_t month, int32_t dayOfMonth, int32_t hour,
                                        int32_t minute, double second) noexcept {
  // The window keeps every 32-bit year within 32 bits (to4digyr's clamp
  // never applies).
  const auto fourDigitYear = static_cast<int32_t>(four_digit_year(year));
  const int32_t dayOfYear = day_of_year_of(fourDigitYear, month, dayOfMonth);
  if (dayOfYear == 0) return 0.0;
  return fields_day_count(dayOfYear, hour, minute, second, fourDigitYear);
}
static_assert(month_fields_day_count(24, 1, 1, 0, 0, 0.0) == 27029.0 &&
              month_fields_day_count(2023, 2, 30, 0, 0, 0.0) == 0.0);
static_assert(month_fields_day_count(24, 2, 29, 0, 0, 0.0) == 27088.0);

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_CALENDAR_CALENDAR_RULES_H
