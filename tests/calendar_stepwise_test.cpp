// SPDX-License-Identifier: BSD-3-Clause
// The calendar routines against the step-by-step forms they were before the
// closed forms replaced the walks: the year within a four-year block taken
// off one year at a time, the day fraction through a conversion to an
// integer and back, the month walked one month at a time, the powers of ten
// from std::pow. A copy kept on purpose, as the oracle: every result must be
// the same bit for bit, over every day 1956-2101 at many times of day, every
// month and day (valid or not) of every year, every rounding count, and the
// edge instants.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calendar/calendar_split.h"
#include "common/numeric.h"
#include "vellamor/calendar.h"
#include "vellamor/vellamor.h"

namespace stepwise {

using vellamor::detail::to_int32;
using vellamor::detail::to_int64;

// Both tables are indexed by month - 1, so callers must hold the month within 1 to 12 before they
// read.
constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kDaysInMonthLeap[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Only comparisons with zero are made on the remainders, so the negative remainders that C++ gives
// for negative years do no harm. 1900 and 2100 are common years, 2000 is a leap year.
bool gregorian_leap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
const int32_t* month_lengths(int32_t year) { return gregorian_leap(year) ? kDaysInMonthLeap : kDaysInMonth; }

// Two addends can overflow only when they have the same sign, so the sign of b alone tells which
// limit to return.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::lowest();
  }
  return result;
}
int32_t clamp_to_int32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::lowest(), std::numeric_limits<int32_t>::max()));
}

// day counts from 1 within the year. frac is measured from that day's midnight and is slightly
// negative when the nudge in calendar_split has moved the instant on to the next day.
struct Split {
  int32_t year;
  int64_t day;
  double frac;
};

// The nudge of 1.74e-9 day, about 0.15 ms, puts an instant just short of midnight into the new
// day; frac is still taken from the unnudged ds50. Subtracting 2191 makes ds50 2192.0 day 1 of
// 1956. Instants before that skip the loop and keep year 1956 with a day of zero or less.
Split calendar_split(double ds50) {
  const int32_t wholeDays = to_int32(ds50 + 1.74e-9);
  const double frac = ds50 - wholeDays;
  int64_t day = int64_t{wholeDays} - 2191;
  int32_t year = 1956;
  // Each block is 366 + 3 * 365 = 1461 days with the leap year first. The strict comparison leaves
  // day 1461 as the last day of the fourth year. 2100 counts as a leap year here: ds50 55153.0
  // gives 52962, less 36 blocks is 366, so it is day 366 of 2100, where the Gregorian calendar has
  // 1 January 2101.
  while (day > 1461) {
    day -= 1461;
    year += 4;
  }
  // Only the first year of a block has 366 days. For ds50 2558.0 the day is 367, which becomes day
  // 1 of 1957. Three steps are enough, since 1461 - 366 - 365 - 365 leaves 365.
  if (day > 366) {
    day -= 366;
    ++year;
    if (day > 365) {
      day -= 365;
      ++year;
      if (day > 365) {
        day -= 365;
        ++year;
      }
    }
  }
  return {year, day, frac};
}

// The fields are 64 bits wide so that carries have room before store narrows them. The defaults,
// 0h on day 1 of 1956, are also the answer for instants before the floor.
struct Clock {
  int64_t year = 1956, dayOfYear = 1, hour = 0, minute = 0;
  double second = 0.0;
  bool leapYear = true;
};

// Splits an instant into fields that are not yet carried: the second may come out slightly
// negative, or as 60 after rounding, and carry must run before store.
Clock split_clock(double ds50, bool millisecondMode) {
  Clock c;
  if (ds50 < 2192.0) return c;
  // Written as a negated comparison so that NaN lands here too, along with infinity and values too
  // large for a 32-bit day. Day of year 0 marks such a result, and carry leaves that 0 in place.
  if (!(ds50 < 2147483647.0)) {
    c.dayOfYear = 0;
    return c;
  }
  const Split split = calendar_split(ds50);
  c.year = split.year;
  c.leapYear = split.year % 4 == 0;
  const double x = static_cast<double>(split.day) + split.frac;
  // Happens when the split moved an instant just before New Year into the new year. For 2558.0 -
  // 1e-9, x is just under 1, and the result is exactly 0h on day 1 of 1957, with the year and leap
  // flag already set.
  if (x < 1.0) return c;
  // The nudges for day, hour and minute are all half a millisecond, written in the unit of each
  // step. They keep a value such as 11:59:59.9998 from being cut to the lower minute. Each
  // remainder is taken without the nudge, so it can be negative by up to that half millisecond.
  const int32_t day = to_int32(x + 5.787037037037026e-9);
  double f = x - day;
  const int32_t hour = to_int32(24.0 * f + 1.3888888888888861e-7);
  f = 24.0 * f - hour;
  const int32_t minute = to_int32(60.0 * f + 8.333333333333317e-6);
  c.dayOfYear = day;
  c.hour = hour;
  c.minute = minute;
  if (millisecondMode) {
    // Counts in milliseconds, 60000 to the minute. The added amount is a hair under one half, so
    // the conversion to an integer rounds to the nearest millisecond.
    c.second = static_cast<double>(to_int64((60.0 * f - minute) * 60000.0 + 0.49999999999999906)) * 0.001;
  } else {
    c.second = (60.0 * f - minute) * 60.0;
  }
  return c;
}

// Moves whole units into the next field: 125 minutes become 5, and the hour grows by 2. A negative
// field is set to zero and nothing is borrowed from next.
void carry_unit(int64_t& field, int64_t unit, int64_t& next) {
  if (field >= unit) {
    const int64_t whole = field / unit;
    field -= whole * unit;
    next = saturating_add(next, whole);
  } else if (field < 0) {
    field = 0;
  }
}

// Seconds above threshold become minutes, then minutes, hours and days are carried upwards. The
// threshold lies just under 60, so that a second which would be shown as 60 starts a new minute.
void carry(Clock& c, double threshold) {
  double& second = c.second;
  if (second > threshold) {
    if (std::isinf(second)) {
      c.minute = std::numeric_limits<int64_t>::max();
      // Infinity must be dealt with before the loop below, because subtracting 60 from it changes
      // nothing and the loop would not end.
      second = 0.0;
    } else if (second > 3600.0) {
      // Large values are reduced in one go instead of minute by minute. One minute is held back so
      // that the loop still applies the threshold: 7325 s adds 121 minutes and leaves 65, and the
      // loop then makes that 5 s and 122 minutes.
      const double remainder = std::fmod(second, 60.0);
      c.minute = saturating_add(c.minute, to_int64((second - remainder) / 60.0) - 1);
      second = remainder + 60.0;
    }
  }
  // A second pass is needed when the subtraction goes below zero: with threshold 59.9995, 59.9996
  // becomes -0.0004 with one more minute, and is then set to 0. NaN fails both comparisons and
  // leaves the loop unchanged.
  for (;;) {
    if (second < 0.0) {
      second = 0.0;
    } else if (second > threshold) {
      second -= 60.0;
      c.minute = saturating_add(c.minute, 1);
    } else {
      break;
    }
  }
  // Minutes must go before hours, since each call may raise the field that the next one reads.
  carry_unit(c.minute, 60, c.hour);
  carry_unit(c.hour, 24, c.dayOfYear);
  // The length is that of the starting year, and at most one year is carried. That covers a
  // midnight carry on the last day: day 367 of a leap year becomes day 1 of the next.
  const int64_t yearLength = c.leapYear ? 366 : 365;
  if (c.dayOfYear < 0) {
    c.dayOfYear = 0;
  } else if (c.dayOfYear > yearLength) {
    c.dayOfYear -= yearLength;
    c.year += 1;
  }
}

struct Fields {
  int32_t year = 0, dayOfYear = 0, hour = 0, minute = 0;
  double second = 0.0;
};

Fields store(const Clock& c) {
  return {clamp_to_int32(c.year), clamp_to_int32(c.dayOfYear), clamp_to_int32(c.hour), clamp_to_int32(c.minute),
          c.second};
}

Fields dyklok(double ds50) {
  Clock c = split_clock(ds50, true);
  // Seconds are whole milliseconds by now, so 59.999 stays below the threshold and 60.000 is
  // carried.
  carry(c, 59.9995);
  return store(c);
}

// Rounds the second to numDecimals places; negative counts act as 0. With 3 places, 12.3456 plus
// nearly 0.0005, times 1000, is about 12346.1, which gives 12.346. Above 11 places the second is
// left unrounded, but half still sets the carry threshold.
Fields dyklok_2(double ds50, int32_t numDecimals) {
  numDecimals = std::max(numDecimals, 0);
  const double scale = std::pow(10.0, numDecimals);
  const double half = 0.499999999999999 / scale;
  Clock c = split_clock(ds50, false);
  if (numDecimals <= 11) {
    const double product = (c.second + half) * scale;
    int64_t scaled = to_int64(product);
    // Turns the conversion into a floor for negative products, where dropping the fraction would
    // move the value up. The lowest int64 is left out because subtracting 1 from it would
    // overflow.
    if (static_cast<double>(scaled) > product && scaled != std::numeric_limits<int64_t>::lowest()) scaled -= 1;
    c.second = static_cast<double>(scaled) / scale;
  }
  carry(c, 60.0 - half);
  return store(c);
}

// Returns 0 for a month out of range or a day past the end of the month. Days below 1 are not
// rejected: 0 March of a common year gives 59. 1 March 2016 gives 31 + 29 + 1 = 61.
int32_t mmdd2jul(int32_t year, int32_t month, int32_t dayOfMonth) {
  if (month < 1 || month > 12) return 0;
  const int32_t* lengths = month_lengths(year);
  if (dayOfMonth > lengths[month - 1]) return 0;
  int32_t dayOfYear = dayOfMonth;
  for (int32_t m = 1; m < month; ++m) dayOfYear += lengths[m - 1];
  return dayOfYear;
}

void jul2mmdd(int32_t year, int32_t dayOfYear, int32_t& month, int32_t& dayOfMonth) {
  const int32_t* lengths = month_lengths(year);
  month = 1;
  // The month test comes first and keeps the table index in range. A day past the end of the year
  // comes out as month 13 with the rest, so day 366 of 2015 is month 13, day 1. Zero and negative
  // days stay in month 1 unchanged.
  while (month <= 12 && dayOfYear > lengths[month - 1]) {
    dayOfYear -= lengths[month - 1];
    ++month;
  }
  dayOfMonth = dayOfYear;
}

// 49 becomes 2049, 50 becomes 1950, and 100 or more stays as it is. Negative years also take the
// first branch, so -1 becomes 1999.
int64_t four_digit_year(int32_t year) {
  return year <= 49 ? 2000 + int64_t{year} : year <= 99 ? 1900 + year : year;
}
// C++ division truncates towards zero, so an inexact quotient of operands with different signs is
// lowered by one: floor_div(-1, 4) is -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
// Counts the leap days in the years from 1950 up to, but not including, y; the count is negative
// for earlier years, and 1948 gives -1. After 2100 the skipped century days are taken off and
// every 400th year is put back: 2101 corrects by -1, 2401 by -4 + 1 = -3.
int64_t leap_days_since_1950(int64_t y) {
  const auto through = [](int64_t v) { return floor_div(v, 4) - floor_div(v, 100) + floor_div(v, 400); };
  if (y < 1949) return through(y - 1) - through(1949);
  int64_t days = (y - 1949) / 4;
  if (y > 2100) days += -((y - 2001) / 100) + (y - 2001) / 400;
  return days;
}

// No clock or day field is checked. Day 1 of 2017 at 0h gives 67 * 365 + 1 + 17 = 24473. The order
// and grouping of the additions must stay, because another order can round differently and break
// the comparison bit for bit.
double tcomps2utc(int32_t dayOfYear, int32_t hour, int32_t minute, double second, int32_t year) {
  const int64_t y = four_digit_year(year);
  const double dayPart = ((hour / 24.0 + dayOfYear) + minute / 1440.0) + second / 86400.0;
  return (static_cast<double>((y - 1950) * 365) + dayPart) + static_cast<double>(leap_days_since_1950(y));
}

double time_comps2_to_utc(int32_t year, int32_t month, int32_t dayOfMonth, int32_t hour, int32_t minute,
                          double second) {
  // The year is expanded before mmdd2jul so that February gets the length of the full year. The
  // result 0 from mmdd2jul, which marks a rejected date, becomes 0.0 here.
  year = clamp_to_int32(four_digit_year(year));
  const int32_t dayOfYear = mmdd2jul(year, month, dayOfMonth);
  if (dayOfYear == 0) return 0.0;
  return tcomps2utc(dayOfYear, hour, minute, second, year);
}

}  // namespace stepwise

namespace {

// Stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// 17 significant digits tell any two different doubles apart, so a mismatch in the last bit shows
// in the message. Callers that hold a day of year pass it as day, with month 0.
std::string fields_text(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second) {
  char text[128];
  std::snprintf(text, sizeof text, "%d %d %d %d:%d:%.17g", year, month, day, hour, minute, second);
  return text;
}

// Times of day: whole hours and minutes and the moments around them where
// the rounding and the midnight rules change, then pseudo-random ones.
std::vector<double> day_fractions() {
  std::vector<double> fractions = {0.0, 0.5, 0.25, 1.0 / 3.0, 0.999999999, 0.9999999999};
  for (const double seconds : {-0.0006, -0.0005, -0.0004, -0.00015, -0.00001, -1e-9, 1e-9, 0.0004, 0.0005,
                               0.0006, 0.49999999, 0.5, 59.99995, 59.9995, 59.9996}) {
    for (const double at : {0.0, 1.0, 60.0, 3600.0, 43200.0, 86400.0}) {
      const double f = (at + seconds) / 86400.0;
      // Fractions slightly below zero are kept, since they put instants just before the day's own
      // midnight. Those of 1.0 or more are dropped.
      if (f > -1e-8 && f < 1.0) fractions.push_back(f);
    }
  }
  // Lands on and near the two nudges before midnight, 1.74e-9 and 5.787e-9 day. The one positive
  // offset is used just after both midnights.
  for (const double days : {-1.74e-9, -1.7e-9, -1.75e-9, -2e-9, -5.787037037037026e-9, 1.74e-9}) {
    fractions.push_back(1.0 + days);
    if (days > 0) fractions.push_back(days);
  }
  std::mt19937_64 random(1956);
  std::uniform_real_distribution<double> any(0.0, 1.0);
  for (int i = 0; i < 12; ++i) fractions.push_back(any(random));
  return fractions;
}

// Each day from 1955-12-25 to 2102-01-10 (past the floor and past the
// split's agreement with the Gregorian calendar) at every time of day above.
TEST(CalendarStepwise, SplitsOfEveryDayAreBitIdentical) {
  const std::vector<double> fractions = day_fractions();
  int mismatches = 0;
  long compared = 0;
  std::vector<double> instants;
  // Stops after ten mismatches so that one systematic difference does not flood the log.
  for (double day = 2185.0; day <= 55163.0 && mismatches < 10; day += 1.0) {
    instants.clear();
    for (const double fraction : fractions) instants.push_back(day + fraction);
    // To the last bit around where the split moves to the next day: the
    // midnight nudge, and half a millisecond before midnight.
    for (const double before : {1.74e-9, 5.787037037037026e-9}) {
      double ds50 = (day + 1.0) - before;
      // Four steps down, then nine values upwards, cover the boundary itself and its four
      // neighbouring doubles on each side.
      for (int k = 0; k < 4; ++k) ds50 = std::nextafter(ds50, 0.0);
      for (int k = 0; k < 9; ++k, ds50 = std::nextafter(ds50, 1e300)) instants.push_back(ds50);
    }
    for (const double ds50 : instants) {
      ++compared;
      // UTCToTimeComps2: the nine-decimal split, then month and day.
      stepwise::Fields want = stepwise::dyklok_2(ds50, 9);
      int32_t wantMonth = 0, wantDay = 0;
      stepwise::jul2mmdd(want.year, want.dayOfYear, wantMonth, wantDay);
      int32_t year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0;
      double second = 0.0;
      UTCToTimeComps2(ds50, &year, &month, &dayOfMonth, &hour, &minute, &second);
      if (year != want.year || month != wantMonth || dayOfMonth != wantDay || hour != want.hour ||
          minute != want.minute || !same(second, want.second)) {
        ++mismatches;
        ADD_FAILURE() << "UTCToTimeComps2(" << ds50
                      << "): " << fields_text(year, month, dayOfMonth, hour, minute, second) << ", stepwise "
                      << fields_text(want.year, wantMonth, wantDay, want.hour, want.minute, want.second);
      }
      // The millisecond split and the real day of year.
      const stepwise::Fields ms = stepwise::dyklok(ds50);
      int32_t y = 0, d = 0, h = 0, m = 0;
      double s = 0.0;
      vellamor::dyklok(ds50, y, d, h, m, s);
      if (y != ms.year || d != ms.dayOfYear || h != ms.hour || m != ms.minute || !same(s, ms.second)) {
        ++mismatches;
        ADD_FAILURE() << "dyklok(" << ds50 << "): " << fields_text(y, 0, d, h, m, s) << ", stepwise "
                      << fields_text(ms.year, 0, ms.dayOfYear, ms.hour, ms.minute, ms.second);
      }
      const stepwise::Split split = stepwise::calendar_split(ds50);
      double dayOfYear = 0.0;
      vellamor::old_fyklok(ds50, dayOfYear, y);
      // old_fyklok returns the day and fraction as one number, so the expected value is the same
      // sum that split_clock forms.
      if (y != split.year || !same(dayOfYear, static_cast<double>(split.day) + split.frac)) {
        ++mismatches;
        ADD_FAILURE() << "old_fyklok(" << ds50 << "): " << y << " " << dayOfYear;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Proves that the loops really ran: 124 instants on each of 52979 days make about 6.6 million
  // comparisons.
  EXPECT_GT(compared, 53000L * 100);
}

// Every rounding count, over instants of every year and the edges.
TEST(CalendarStepwise, EveryRoundingCountIsBitIdentical) {
  // Includes the floor, the end of 1956, moments 0.4 ms and 0.4 s before a New Year, the end of
  // 2100 where the four-year rule leaves the Gregorian calendar, and a value close to the 32-bit
  // limit.
  std::vector<double> instants = {2192.0,  2557.9999999, 27029.0 - 0.0004 / 86400, 27029.0 - 0.4 / 86400,
                                  55152.5, 55153.0,      1e9 + 0.123456789,        2147483646.999};
  std::mt19937_64 random(2100);
  std::uniform_real_distribution<double> any(2192.0, 56000.0);
  for (int i = 0; i < 4000; ++i) instants.push_back(any(random));
  int mismatches = 0;
  // The range covers the negative counts that act as 0 and both sides of the cutoff at 11, beyond
  // which the second is not rounded.
  for (int32_t decimals = -3; decimals <= 40 && mismatches < 10; ++decimals) {
    for (const double ds50 : instants) {
      const stepwise::Fields want = stepwise::dyklok_2(ds50, decimals);
      int32_t y = 0, d = 0, h = 0, m = 0;
      double s = 0.0;
      vellamor::dyklok_2(ds50, decimals, y, d, h, m, s);
      if (y != want.year || d != want.dayOfYear || h != want.hour || m != want.minute ||
          !same(s, want.second)) {
        ++mismatches;
        ADD_FAILURE() << "dyklok_2(" << ds50 << ", " << decimals << "): " << fields_text(y, 0, d, h, m, s)
                      << ", stepwise "
                      << fields_text(want.year, 0, want.dayOfYear, want.hour, want.minute, want.second);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CalendarStepwise, EdgeInstantsAreBitIdentical) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double instants[] = {std::nan(""),
                             kInf,
                             -kInf,
                             -1e300,
                             1e300,
                             0.0,
                             -0.0,
                             1.0,
                             2191.9999999999,
                             2192.0 - 1e-9,
                             2192.0 - 2e-9,
                             std::nextafter(2147483647.0, 0.0),
                             2147483647.0,
                             std::nextafter(2192.0, 0.0),
                             1e15,
                             std::numeric_limits<double>::denorm_min()};
  for (const double ds50 : instants) {
    for (const int32_t decimals : {0, 3, 9, 11, 12, 30}) {
      const stepwise::Fields want = stepwise::dyklok_2(ds50, decimals);
      int32_t y = 0, d = 0, h = 0, m = 0;
      double s = 0.0;
      vellamor::dyklok_2(ds50, decimals, y, d, h, m, s);
      EXPECT_TRUE(y == want.year && d == want.dayOfYear && h == want.hour && m == want.minute &&
                  same(s, want.second))
          << "dyklok_2(" << ds50 << ", " << decimals << "): " << fields_text(y, 0, d, h, m, s);
    }
    const stepwise::Fields ms = stepwise::dyklok(ds50);
    int32_t y = 0, d = 0, h = 0, m = 0;
    double s = 0.0;
    vellamor::dyklok(ds50, y, d, h, m, s);
    EXPECT_TRUE(y == ms.year && d == ms.dayOfYear && h == ms.hour && m == ms.minute && same(s, ms.second))
        << "dyklok(" << ds50 << ")";
    // The split is also compared directly, because split_clock returns before calling it for
    // instants below 2192.0 or outside the 32-bit range.
    const stepwise::Split split = stepwise::calendar_split(ds50);
    const vellamor::detail::CalendarSplit got = vellamor::detail::calendar_split(ds50);
    EXPECT_TRUE(got.year == split.year && got.day == split.day && same(got.frac, split.frac))
        << "calendar_split(" << ds50 << ")";
  }
}

// The masked, branch-free leap rule against the three divisions, for every
// year of a wide window and at both ends of the 32-bit range.
TEST(CalendarStepwise, LeapRuleOfEveryYearIsTheDivisionRule) {
  std::vector<int32_t> years;
  for (int32_t year = -100000; year <= 100000; ++year) years.push_back(year);
  for (int32_t k = 0; k < 1000; ++k) {
    years.push_back(2147483647 - k);
    years.push_back(-2147483647 - 1 + k);
  }
  int mismatches = 0;
  for (const int32_t year : years) {
    // The counter moves only on a mismatch, so all of them are counted but only the first nine are
    // reported.
    if (vellamor::hleap(year) != stepwise::gregorian_leap(year) && ++mismatches < 10) {
      ADD_FAILURE() << "hleap(" << year << ") = " << vellamor::hleap(year);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every month and day, valid or not, of the years of the window and around
// it, at clock fields in and out of range: TimeComps2ToUTC, mmdd2jul and
// jul2mmdd as they were.
TEST(CalendarStepwise, MonthsAndDaysOfEveryYearAreBitIdentical) {
  // Out-of-range clocks belong here because the conversion does not check them: 25:61:61 must
  // simply give the same sum on both sides.
  const struct {
    int32_t hour, minute;
    double second;
  } kClocks[] = {{0, 0, 0.0},    {12, 34, 56.789}, {23, 59, 59.999999}, {24, 0, 0.0},
                 {25, 61, 61.0}, {-1, -1, -0.5},   {7, 5, 1e-12},       {2147483647, -2147483647 - 1, 1e300}};
  std::vector<int32_t> years;
  for (int32_t year = 1940; year <= 2110; ++year) years.push_back(year);
  // Crosses the changes of the short-year rule at 49/50 and 99/100, and includes negative years.
  for (int32_t year = -60; year <= 120; ++year) years.push_back(year);
  // -1951, -1950 and -1949 expand to 49, 50 and 51, which lie around the pivot again when
  // tcomps2utc expands the year a second time.
  for (const int32_t year : {-2147483647 - 1, -1999, -1951, -1950, -1949, 2147483647, 2400, 1900, 1600}) {
    years.push_back(year);
  }
  int mismatches = 0;
  for (const int32_t year : years) {
    for (int32_t month = -1; month <= 14 && mismatches < 10; ++month) {
      for (int32_t day = -2; day <= 33; ++day) {
        if (vellamor::mmdd2jul(year, month, day) != stepwise::mmdd2jul(year, month, day)) {
          ++mismatches;
          ADD_FAILURE() << "mmdd2jul(" << year << ", " << month << ", " << day << ")";
        }
        for (const auto& c : kClocks) {
          const double got = TimeComps2ToUTC(year, month, day, c.hour, c.minute, c.second);
          const double want = stepwise::time_comps2_to_utc(year, month, day, c.hour, c.minute, c.second);
          if (!same(got, want)) {
            ++mismatches;
            ADD_FAILURE() << "TimeComps2ToUTC(" << fields_text(year, month, day, c.hour, c.minute, c.second)
                          << ") = " << got << ", stepwise " << want;
          }
        }
      }
    }
    // Runs below day 1 and past day 366, so the month 13 results are compared as well.
    for (int32_t dayOfYear = -3; dayOfYear <= 370; ++dayOfYear) {
      int32_t month = 0, day = 0, wantMonth = 0, wantDay = 0;
      vellamor::jul2mmdd(year, dayOfYear, month, day);
      stepwise::jul2mmdd(year, dayOfYear, wantMonth, wantDay);
      if (month != wantMonth || day != wantDay) {
        ++mismatches;
        ADD_FAILURE() << "jul2mmdd(" << year << ", " << dayOfYear << ") = " << month << "/" << day;
      }
    }
    for (const int32_t dayOfYear : {-2147483647 - 1, 2147483647}) {
      int32_t month = 0, day = 0, wantMonth = 0, wantDay = 0;
      vellamor::jul2mmdd(year, dayOfYear, month, day);
      stepwise::jul2mmdd(year, dayOfYear, wantMonth, wantDay);
      EXPECT_TRUE(month == wantMonth && day == wantDay) << "jul2mmdd(" << year << ", " << dayOfYear << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every day of the window through the exports both ways, at every time of
// day of the split test: TimeComps1ToUTC and TimeComps2ToUTC as they were.
TEST(CalendarStepwise, FieldsOfEveryDayGiveBitIdenticalInstants) {
  std::mt19937_64 random(27029);
  std::uniform_real_distribution<double> anySecond(0.0, 60.0);
  int mismatches = 0;
  for (int32_t year = 1956; year <= 2100 && mismatches < 10; ++year) {
    const int32_t length = stepwise::gregorian_leap(year) ? 366 : 365;
    for (int32_t dayOfYear = 1; dayOfYear <= length; ++dayOfYear) {
      int32_t month = 0, day = 0;
      stepwise::jul2mmdd(year, dayOfYear, month, day);
      for (int k = 0; k < 8; ++k) {
        const auto hour = static_cast<int32_t>(random() % 24), minute = static_cast<int32_t>(random() % 60);
        const double second = k == 0 ? 0.0 : anySecond(random);
        // Odd rounds pass a two-digit year, which may name another century: 2056 becomes 56 and is
        // read as 1956. The expected values use the same short year, so both sides agree on the
        // century.
        const int32_t shortYear = k % 2 == 0 ? year : year % 100;
        const double want = stepwise::tcomps2utc(dayOfYear, hour, minute, second, shortYear);
        const double one = TimeComps1ToUTC(shortYear, dayOfYear, hour, minute, second);
        const double two = TimeComps2ToUTC(shortYear, month, day, hour, minute, second);
        // The second result has its own expected value, because month and day came from the full
        // year: 1 March 2100 is day 60, but with short year 0 it is read as 1 March 2000, day 61.
        if (!same(one, want) ||
            !same(two, stepwise::time_comps2_to_utc(shortYear, month, day, hour, minute, second))) {
          ++mismatches;
          ADD_FAILURE() << fields_text(shortYear, month, day, hour, minute, second) << ": " << one << " " << two
                        << ", stepwise " << want;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
