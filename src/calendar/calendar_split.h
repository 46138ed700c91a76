// The calendar split shared by fyklok, dyklok, the DTG17 writer and the
// satellite key: a ds50 into a year, a whole day D of that year and the
// fraction of the day, counted in four-year blocks from 1956-01-01.
#ifndef VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H
#define VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H

#include <cstdint>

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
  int32_t year;   // 1956 or later
  int64_t day;    // 1..366 from 1956-01-01 on; zero or negative before it
  double frac;    // ds50 minus its whole days; may be a hair below 0
};

// Steps of the split without the 1956 floor (callers apply it).
CalendarSplit calendar_split(double ds50) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_CALENDAR_CALENDAR_SPLIT_H
