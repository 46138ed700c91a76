// SPDX-License-Identifier: BSD-3-Clause
// The calendar split shared by fyklok, dyklok, the DTG17 writer and the
// satellite key: a ds50 into a year, a whole day D of that year and the
// fraction of the day, counted in four-year blocks from 1956-01-01; and the
// split into year, month, day and clock fields behind UTCToTimeComps2.
#ifndef VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H
#define VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H

#include <cstdint>

#include "common/numeric.h"

namespace vellamor::detail {

// 1956-01-01 00:00: the first day the split knows. 1956 is a leap year, so
// every block of 1461 days from here starts with a year of 366 days.
inline constexpr double kSplitFloorDs50 = 2192.0;
inline constexpr int64_t kDaysBeforeSplitFloor = 2191;
inline constexpr int64_t kDaysPerFourYears = 1461;

// The split counts whole days in 32 bits: from this ds50 on (and for NaN) an
// instant has no calendar fields, since the day count saturates and the time
// of day is lost.
inline constexpr double kSplitDayLimit = 2147483647.0;

// An instant this close before midnight (about 0.15 ms) counts in the next
// day, with a tiny negative fraction, so that printing rounds the right way.
inline constexpr double kMidnightNudgeDays = 1.74e-9;

struct CalendarSplit {
  int32_t year;  // 1956 or later
  int64_t day;   // 1..366 from 1956-01-01 on; zero or negative before it
  double frac;   // ds50 minus its whole days; may be a hair below 0
};

// Steps of the split without the 1956 floor (callers apply it). Inline: it
// is the start of every split, on the way of each formatted instant.
inline CalendarSplit calendar_split(double ds50) noexcept {
  const int32_t wholeDays = to_int32(ds50 + kMidnightNudgeDays);
  const double frac = ds50 - wholeDays;
  int64_t day = int64_t{wholeDays} - kDaysBeforeSplitFloor;
  int32_t year = 1956;
  if (day > kDaysPerFourYears) {
    const int64_t blocks = (day - 1) / kDaysPerFourYears;
    year += static_cast<int32_t>(4 * blocks);
    day -= blocks * kDaysPerFourYears;
  }
  // The year within the block: past its first (leap) year after day 366,
  // past the second after 731, the third after 1096, as taking 366, 365 and
  // 365 days off in turn would. Counted without branches: the year of a
  // random instant is no pattern a branch predictor could learn.
  const int64_t second = day > 366, third = day > 731, fourth = day > 1096;
  year += static_cast<int32_t>(second + third + fourth);
  day -= 366 * second + 365 * (third + fourth);
  return {year, day, frac};
}

// dyklok_2 to nanoseconds, then jul2mmdd on its year and day of year, in one
// call (the UTCToTimeComps2 export): month 13 for a day beyond the Gregorian
// year. The count of decimals is fixed, so that its power of ten and half
// unit are constants of the code.
inline constexpr int32_t kMonthFieldsDecimals = 9;
struct MonthFields {
  int32_t year;
  int32_t month;  // 1..12 (13 on 2100 day 366, which the split gives)
  int32_t dayOfMonth;
  int32_t hour;
  int32_t minute;
  double second;
};
MonthFields split_month_fields(double ds50) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H
