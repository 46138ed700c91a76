// SPDX-License-Identifier: BSD-3-Clause
// Proleptic Gregorian dates and the day numbers that come with them: the
// Modified Julian Date (MJD) of the IERS and time-service files, the Julian
// Date, and the ds50 of this library. The calendar split of calendar.cpp
// works in four-year blocks from 1956 for the DTG layouts; these work for
// every year, for the importers and the command, which exchange dates with
// the world.
//
// ds50 0.0 is 1949 December 31 00:00, MJD 33281; so 1950-01-01 is ds50 1.0
// and MJD 33282, 2000-01-01 is ds50 18263.0 and MJD 51544.
//
//   mjd_from_civil(2000, 1, 1)          // 51544
//   civil_from_mjd(51603)               // 2000-02-29
//   ds50_from_mjd(51544.5)              // 18263.5, 2000-01-01 12:00
#ifndef VELLAMOR_SRC_CALENDAR_CIVIL_DATE_H
#define VELLAMOR_SRC_CALENDAR_CIVIL_DATE_H

#include <cstdint>

#include "calendar/calendar_rules.h"

namespace vellamor::detail {

struct CivilDate {
  int64_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
};

inline constexpr int64_t kMjdOfDs50Zero = 33281;   // 1949-12-31
inline constexpr int64_t kMjdOfUnixEpoch = 40587;  // 1970-01-01
inline constexpr double kJdOfMjdZero = 2400000.5;  // 1858-11-17 00:00

// Day count in 400-year eras of 146097 days, with years that begin in March
// so that the leap day ends the year (the method of H. Hinnant's date
// algorithms). month 1..12; a day beyond the month's length runs on into
// the next month.
constexpr int64_t mjd_from_civil(int64_t year, int32_t month, int32_t day) noexcept {
  const int64_t marchYear = month <= 2 ? year - 1 : year;
  const int64_t era = (marchYear >= 0 ? marchYear : marchYear - 399) / 400;
  const int64_t yearOfEra = marchYear - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 + kMjdOfUnixEpoch;
}

constexpr CivilDate civil_from_mjd(int64_t mjd) noexcept {
  const int64_t days = mjd - kMjdOfUnixEpoch + 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const auto month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Whether year-month-day names a day of the calendar (1900-02-29 does not).
constexpr bool is_calendar_date(int64_t year, int64_t month, int64_t day) noexcept {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const CivilDate back =
      civil_from_mjd(mjd_from_civil(year, static_cast<int32_t>(month), static_cast<int32_t>(day)));
  return back.year == year && back.month == month && back.day == day;
}

constexpr double ds50_from_mjd(double mjd) noexcept { return mjd - static_cast<double>(kMjdOfDs50Zero); }
constexpr double mjd_from_ds50(double ds50) noexcept { return ds50 + static_cast<double>(kMjdOfDs50Zero); }
constexpr double ds50_from_jd(double jd) noexcept { return ds50_from_mjd(jd - kJdOfMjdZero); }

// The ds50 of a day's 00:00.
constexpr double ds50_from_civil(int64_t year, int32_t month, int32_t day) noexcept {
  return ds50_from_mjd(static_cast<double>(mjd_from_civil(year, month, day)));
}

static_assert(mjd_from_civil(1858, 11, 17) == 0 && mjd_from_civil(1970, 1, 1) == kMjdOfUnixEpoch);
static_assert(mjd_from_civil(1949, 12, 31) == kMjdOfDs50Zero && mjd_from_civil(2000, 1, 1) == 51544);
static_assert(civil_from_mjd(51603).year == 2000 && civil_from_mjd(51603).month == 2 &&
              civil_from_mjd(51603).day == 29);
static_assert(civil_from_mjd(0).year == 1858 && civil_from_mjd(0).month == 11 && civil_from_mjd(0).day == 17);
static_assert(!is_calendar_date(1900, 2, 29) && is_calendar_date(2000, 2, 29) &&
              !is_calendar_date(2023, 4, 31));
static_assert(ds50_from_jd(2451544.5) == 18263.0 && mjd_from_ds50(1.0) == 33282.0);
// The library's own day count agrees: the anchors of the ds50 convention,
// and the days around the century years where the leap rule bites.
static_assert(ds50_from_civil(1950, 1, 1) == day_count(1950, 1.0) &&
              ds50_from_civil(1956, 1, 1) == day_count(1956, 1.0) &&
              ds50_from_civil(2000, 1, 1) == day_count(2000, 1.0));
static_assert(ds50_from_civil(1900, 3, 1) == day_count(1900, 60.0) &&
              ds50_from_civil(2100, 3, 1) == day_count(2100, 60.0) &&
              ds50_from_civil(2400, 12, 31) == day_count(2400, 366.0) &&
              ds50_from_civil(1600, 1, 1) == day_count(1600, 1.0));

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_CALENDAR_CIVIL_DATE_H
