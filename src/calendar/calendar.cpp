// SPDX-License-Identifier: BSD-3-Clause
// Day count and calendar arithmetic: ds50 <-> year, day of year and clock
// fields, month tables, leap years and the two-digit year window.
#include "vellamor/calendar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calendar/calendar_rules.h"
#include "calendar/calendar_split.h"
#include "common/numeric.h"

namespace vellamor {

namespace {

constexpr std::array<char, 36> month_names(const char (&text)[37]) {
  std::array<char, 36> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = text[i];
  return names;
}

constexpr auto kMonthsUpper = month_names("JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC");
constexpr auto kMonthsMixed = month_names("JanFebMarAprMayJunJulAugSepOctNovDec");
static_assert(kMonthsUpper[12] == 'M' && kMonthsMixed[33] == 'D' && kMonthsMixed[35] == 'c');

using detail::kDaysBeforeMonth;

// The month of each day of year 1..366 (entry 0 unused), common and leap
// years: one load instead of a walk over the months.
constexpr std::array<std::array<uint8_t, 367>, 2> kMonthOfDay = [] {
  std::array<std::array<uint8_t, 367>, 2> months{};
  for (std::size_t leap = 0; leap < 2; ++leap) {
    uint8_t month = 1;
    for (int32_t day = 1; day <= 366; ++day) {
      while (month < 12 && day > kDaysBeforeMonth[leap][month]) ++month;
      months[leap][static_cast<std::size_t>(day)] = month;
    }
  }
  return months;
}();
static_assert(kMonthOfDay[0][59] == 2 && kMonthOfDay[0][60] == 3 && kMonthOfDay[1][60] == 2);
static_assert(kMonthOfDay[1][366] == 12 && kMonthOfDay[0][1] == 1 && kMonthOfDay[0][32] == 2);

// Day of year to month and day of month (jul2mmdd): as taking the months'
// lengths off one by one, for at most 12 months.
[[gnu::always_inline]] inline void month_and_day(int32_t year, int32_t dayOfYear, int32_t& month,
                                                 int32_t& dayOfMonth) noexcept {
  const bool leap = detail::gregorian_leap(year);
  const int32_t yearLength = kDaysBeforeMonth[leap][12];
  if (static_cast<uint32_t>(dayOfYear) - 1 < static_cast<uint32_t>(yearLength)) {
    month = kMonthOfDay[leap][static_cast<std::size_t>(dayOfYear)];
    dayOfMonth = dayOfYear - kDaysBeforeMonth[leap][static_cast<std::size_t>(month) - 1];
  } else if (dayOfYear <= 0) {
    month = 1;
    dayOfMonth = dayOfYear;
  } else {
    month = 13;
    dayOfMonth = dayOfYear - yearLength;
  }
}

using detail::days_before_year;
using detail::four_digit_year;
using detail::leap_days_since_1950;

constexpr int64_t saturating_add(int64_t a, int64_t b) noexcept {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::lowest();
  }
  return result;
}

constexpr int32_t clamp_to_int32(int64_t value) noexcept {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::lowest(), std::numeric_limits<int32_t>::max()));
}

// Half a millisecond in days, hours and minutes, each a little under the
// exact value: an instant within half a millisecond before a whole minute,
// hour or day is counted in the next one (its second comes out as a tiny
// negative number, later cleared).
constexpr double kHalfMsInDays = 5.787037037037026e-9;
constexpr double kHalfMsInHours = 1.3888888888888861e-7;
constexpr double kHalfMsInMinutes = 8.333333333333317e-6;

// 10^k for k = 0..22, each exactly representable (and what std::pow gives,
// being exact), and half a unit of the k-th decimal as dyklok_2 forms it,
// 0.499999999999999 / 10^k (the compiler divides as the processor would).
constexpr std::size_t kTabledDecimals = 23;
constexpr std::array<double, kTabledDecimals> kPowersOfTen = [] {
  std::array<double, kTabledDecimals> powers{};
  double power = 1.0;
  for (double& p : powers) {
    p = power;
    power *= 10.0;
  }
  return powers;
}();
constexpr std::array<double, kTabledDecimals> kHalfUnits = [] {
  std::array<double, kTabledDecimals> halves{};
  for (std::size_t k = 0; k < kTabledDecimals; ++k) halves[k] = 0.499999999999999 / kPowersOfTen[k];
  return halves;
}();
static_assert(kPowersOfTen[9] == 1e9 && kPowersOfTen[22] == 1e22);

// The split's steps are inlined into each routine that runs them, so that
// the fields travel in registers: the chain of dependent floating-point
// steps is the split's whole cost, and a trip through memory between two
// steps would lengthen it.
struct ClockFields {
  int64_t year = 1956;
  int64_t dayOfYear = 1;
  int64_t hour = 0;
  int64_t minute = 0;
  double second = 0.0;
  bool leapYear = true;  // by the split's four-year rule
};

// The unrounded split of ds50 into clock fields. In millisecond mode the
// second is already rounded to a whole number of milliseconds.
[[gnu::always_inline]] inline ClockFields split_clock(double ds50, bool millisecondMode) noexcept {
  ClockFields fields;
  if (ds50 < detail::kSplitFloorDs50) return fields;
  // No calendar fields (NaN, or beyond the 32-bit day count): day 0, which no
  // instant has, at 00:00:00. Carrying a saturated day count and an infinite
  // second through the clock would give a made-up time of day.
  if (!(ds50 < detail::kSplitDayLimit)) {
    fields.dayOfYear = 0;
    return fields;
  }
  const detail::CalendarSplit split = detail::calendar_split(ds50);
  fields.year = split.year;
  fields.leapYear = split.year % 4 == 0;
  const double dayNumber = static_cast<double>(split.day);
  const double x = dayNumber + split.frac;
  // Only on the first day of a year, with the midnight nudge's negative
  // fraction: the instant is the year's first moment.
  if (x < 1.0) return fields;
  // The whole day is x + kHalfMsInDays truncated: the split's day, or the
  // next one in the last half millisecond before midnight. The fraction x -
  // day is then the split's own fraction (less one for the next day), with
  // no rounding: that fraction is ds50 less a whole number within one day of
  // it, exact, and so is its sum with a day number below 367. Taking it as
  // it is spares the conversions to an integer and back.
  int32_t day = static_cast<int32_t>(split.day);
  double f = split.frac;
  if (x + kHalfMsInDays >= dayNumber + 1.0) {
    ++day;
    f -= 1.0;
  }
  // f lies in [-kMidnightNudgeDays, 1), so hour and minute are in 0..24 and
  // 0..60: a plain truncation, without the saturating one's checks.
  const auto hour = static_cast<int32_t>(24.0 * f + kHalfMsInHours);
  f = 24.0 * f - hour;
  const auto minute = static_cast<int32_t>(60.0 * f + kHalfMsInMinutes);
  fields.dayOfYear = day;
  fields.hour = hour;
  fields.minute = minute;
  if (millisecondMode) {
    const int64_t ms = detail::to_int64((60.0 * f - minute) * 60000.0 + 0.49999999999999906);
    fields.second = static_cast<double>(ms) * 0.001;
  } else {
    fields.second = (60.0 * f - minute) * 60.0;
  }
  return fields;
}

// A field at or above its unit (60 minutes, 24 hours) gives whole units to
// the next field, as repeated subtraction would; a negative field becomes 0.
[[gnu::always_inline]] inline void carry_unit(int64_t& field, int64_t unit, int64_t& next) noexcept {
  if (field >= unit) {
    const int64_t whole = field / unit;
    field -= whole * unit;
    next = saturating_add(next, whole);
  } else if (field < 0) {
    field = 0;
  }
}

// Carries the second into minute, hour, day and year. Equivalent to
// subtracting 60 s per minute, 60 min per hour and 24 h per day one at a
// time, but in closed form, so absurd instants (1e300, infinity) return at
// once. The repeated subtraction of 60 is exact for every second below 2^55,
// so fmod gives the same remainder.
[[gnu::always_inline]] inline void carry(ClockFields& fields, double secondThreshold) noexcept {
  double& second = fields.second;
  const int64_t yearLength = fields.leapYear ? 366 : 365;
  // Nearly every instant has nothing to carry: one test of all the fields,
  // without a branch for each.
  const bool settled = !(second < 0.0) & !(second > secondThreshold) &
                       (static_cast<uint64_t>(fields.minute) < 60) & (static_cast<uint64_t>(fields.hour) < 24) &
                       (static_cast<uint64_t>(fields.dayOfYear) <= static_cast<uint64_t>(yearLength));
  if (settled) [[likely]]
    return;
  if (second > secondThreshold) {
    if (std::isinf(second)) {
      fields.minute = std::numeric_limits<int64_t>::max();
      second = 0.0;
    } else if (second > 3600.0) {
      const double remainder = std::fmod(second, 60.0);
      fields.minute = saturating_add(fields.minute, detail::to_int64((second - remainder) / 60.0) - 1);
      second = remainder + 60.0;
    }
  }
  for (;;) {
    if (second < 0.0) {
      second = 0.0;
    } else if (second > secondThreshold) {
      second -= 60.0;
      fields.minute = saturating_add(fields.minute, 1);
    } else {
      break;
    }
  }
  carry_unit(fields.minute, 60, fields.hour);
  carry_unit(fields.hour, 24, fields.dayOfYear);
  if (fields.dayOfYear < 0) {
    fields.dayOfYear = 0;
  } else if (fields.dayOfYear > yearLength) {
    fields.dayOfYear -= yearLength;
    fields.year += 1;
  }
}

[[gnu::always_inline]] inline void store(const ClockFields& fields, int32_t& year, int32_t& dayOfYear,
                                         int32_t& hour, int32_t& minute, double& second) noexcept {
  year = clamp_to_int32(fields.year);
  dayOfYear = clamp_to_int32(fields.dayOfYear);
  hour = clamp_to_int32(fields.hour);
  minute = clamp_to_int32(fields.minute);
  second = fields.second;
}

// dyklok_2's fields, kept in 64 bits until they are stored.
[[gnu::always_inline]] inline ClockFields rounded_clock_fields(double ds50, int32_t numDecimals) noexcept {
  numDecimals = std::max(numDecimals, 0);
  const auto k = static_cast<std::size_t>(numDecimals);
  const bool tabled = k < kTabledDecimals;
  const double scale = tabled ? kPowersOfTen[k] : std::pow(10.0, numDecimals);
  const double half = tabled ? kHalfUnits[k] : 0.499999999999999 / scale;
  ClockFields fields = split_clock(ds50, /*millisecondMode=*/false);
  if (numDecimals <= 11) {
    // Floor of the scaled second (plus a hair under one half): rounding to
    // the nearest multiple of 10^-numDecimals, halfway cases going down. The
    // split's second is finite and under 61, so its scaled value is well
    // inside 64 bits and a plain truncation is defined.
    const double product = (fields.second + half) * scale;
    auto scaled = static_cast<int64_t>(product);
    if (static_cast<double>(scaled) > product) scaled -= 1;
    fields.second = static_cast<double>(scaled) / scale;
  }
  carry(fields, 60.0 - half);
  return fields;
}

}  // namespace

const std::array<char, 36> months = kMonthsUpper;
const std::array<char, 36> monstr = kMonthsMixed;
const std::array<int32_t, 12> daysinmonth = detail::kDaysInMonth;
const std::array<int32_t, 12> daysinmonth_ly = detail::kDaysInMonthLeap;

void old_fyklok(double ds50, double& dayOfYear, int32_t& year) noexcept {
  const detail::CalendarSplit split = detail::calendar_split(ds50);
  year = split.year;
  dayOfYear = static_cast<double>(split.day) + split.frac;
}

void fyklok(double ds50, double& dayOfYear, int32_t& year) noexcept {
  if (ds50 < detail::kSplitFloorDs50) {
    year = 1956;
    dayOfYear = 1.0;
    return;
  }
  old_fyklok(ds50, dayOfYear, year);
}

void dyklok(double ds50, int32_t& year, int32_t& dayOfYear, int32_t& hour, int32_t& minute,
            double& second) noexcept {
  ClockFields fields = split_clock(ds50, /*millisecondMode=*/true);
  carry(fields, 59.9995);
  store(fields, year, dayOfYear, hour, minute, second);
}

namespace detail {

MonthFields split_month_fields(double ds50) noexcept {
  MonthFields result{};
  int32_t dayOfYear = 0;
  store(rounded_clock_fields(ds50, kMonthFieldsDecimals), result.year, dayOfYear, result.hour, result.minute,
        result.second);
  month_and_day(result.year, dayOfYear, result.month, result.dayOfMonth);
  return result;
}

}  // namespace detail

void dyklok_2(double ds50, int32_t numDecimals, int32_t& year, int32_t& dayOfYear, int32_t& hour,
              int32_t& minute, double& second) noexcept {
  store(rounded_clock_fields(ds50, numDecimals), year, dayOfYear, hour, minute, second);
}

double yrdays2ds50(int32_t year, double dayOfYear) noexcept { return detail::day_count(year, dayOfYear); }

double tcomps2utc(int32_t dayOfYear, int32_t hour, int32_t minute, double second, int32_t year) noexcept {
  return detail::fields_day_count(dayOfYear, hour, minute, second, year);
}

int32_t mmdd2jul(int32_t year, int32_t month, int32_t dayOfMonth) noexcept {
  return detail::day_of_year_of(year, month, dayOfMonth);
}

void jul2mmdd(int32_t year, int32_t dayOfYear, int32_t& month, int32_t& dayOfMonth) noexcept {
  month_and_day(year, dayOfYear, month, dayOfMonth);
}

bool hleap(int32_t year) noexcept { return detail::gregorian_leap(year); }

bool isleapsecond(bool isLeapYear, int32_t dayOfYear, int32_t hour, int32_t minute, double second) noexcept {
  const int32_t lastDay = isLeapYear ? 366 : 365;
  return second > 59.999999 && second < 61.0 && hour == 23 && minute == 59 &&
         (dayOfYear == 181 || dayOfYear == 182 || dayOfYear == lastDay);
}

void to4digyr(int32_t& year) noexcept { year = clamp_to_int32(four_digit_year(year)); }

void fixyr(int32_t& year) noexcept { to4digyr(year); }

}  // namespace vellamor
