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
constexpr std::array<int32_t, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int32_t, 12> kDaysInMonthLeap{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int32_t sum(const std::array<int32_t, 12>& days) {
  int32_t total = 0;
  for (int32_t d : days) total += d;
  return total;
}
static_assert(sum(kDaysInMonth) == 365 && sum(kDaysInMonthLeap) == 366);
static_assert(kMonthsUpper[12] == 'M' && kMonthsMixed[33] == 'D' && kMonthsMixed[35] == 'c');

const std::array<int32_t, 12>& month_lengths(int32_t year) noexcept {
  return hleap(year) ? kDaysInMonthLeap : kDaysInMonth;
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
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::lowest(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Half a millisecond in days, hours and minutes, each a little under the
// exact value: an instant within half a millisecond before a whole minute,
// hour or day is counted in the next one (its second comes out as a tiny
// negative number, later cleared).
constexpr double kHalfMsInDays = 5.787037037037026e-9;
constexpr double kHalfMsInHours = 1.3888888888888861e-7;
constexpr double kHalfMsInMinutes = 8.333333333333317e-6;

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
ClockFields split_clock(double ds50, bool millisecondMode) noexcept {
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
  const double x = static_cast<double>(split.day) + split.frac;
  // Only on the first day of a year, with the midnight nudge's negative
  // fraction: the instant is the year's first moment.
  if (x < 1.0) return fields;
  const int32_t day = detail::to_int32(x + kHalfMsInDays);
  double f = x - day;
  const int32_t hour = detail::to_int32(24.0 * f + kHalfMsInHours);
  f = 24.0 * f - hour;
  const int32_t minute = detail::to_int32(60.0 * f + kHalfMsInMinutes);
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
void carry_unit(int64_t& field, int64_t unit, int64_t& next) noexcept {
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
void carry(ClockFields& fields, double secondThreshold) noexcept {
  double& second = fields.second;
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
  const int64_t yearLength = fields.leapYear ? 366 : 365;
  if (fields.dayOfYear < 0) {
    fields.dayOfYear = 0;
  } else if (fields.dayOfYear > yearLength) {
    fields.dayOfYear -= yearLength;
    fields.year += 1;
  }
}

void store(const ClockFields& fields, int32_t& year, int32_t& dayOfYear, int32_t& hour,
           int32_t& minute, double& second) noexcept {
  year = clamp_to_int32(fields.year);
  dayOfYear = clamp_to_int32(fields.dayOfYear);
  hour = clamp_to_int32(fields.hour);
  minute = clamp_to_int32(fields.minute);
  second = fields.second;
}

}  // namespace

const std::array<char, 36> months = kMonthsUpper;
const std::array<char, 36> monstr = kMonthsMixed;
const std::array<int32_t, 12> daysinmonth = kDaysInMonth;
const std::array<int32_t, 12> daysinmonth_ly = kDaysInMonthLeap;

namespace detail {

CalendarSplit calendar_split(double ds50) noexcept {
  const int32_t wholeDays = to_int32(ds50 + kMidnightNudgeDays);
  const double frac = ds50 - wholeDays;
  int64_t day = int64_t{wholeDays} - kDaysBeforeSplitFloor;
  int32_t year = 1956;
  if (day > kDaysPerFourYears) {
    const int64_t blocks = (day - 1) / kDaysPerFourYears;
    year += static_cast<int32_t>(4 * blocks);
    day -= blocks * kDaysPerFourYears;
  }
  // Each following year is tested only once the one before it was passed:
  // day 366 of the block's first (leap) year stays in that year.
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

}  // namespace detail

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

void dyklok_2(double ds50, int32_t numDecimals, int32_t& year, int32_t& dayOfYear, int32_t& hour,
              int32_t& minute, double& second) noexcept {
  numDecimals = std::max(numDecimals, 0);
  const double scale = std::pow(10.0, numDecimals);
  const double half = 0.499999999999999 / scale;
  ClockFields fields = split_clock(ds50, /*millisecondMode=*/false);
  if (numDecimals <= 11) {
    // Floor of the scaled second (plus a hair under one half): rounding to
    // the nearest multiple of 10^-numDecimals, halfway cases going down.
    const double product = (fields.second + half) * scale;
    int64_t scaled = detail::to_int64(product);
    if (static_cast<double>(scaled) > product && scaled != std::numeric_limits<int64_t>::lowest()) {
      scaled -= 1;
    }
    fields.second = static_cast<double>(scaled) / scale;
  }
  carry(fields, 60.0 - half);
  store(fields, year, dayOfYear, hour, minute, second);
}

double yrdays2ds50(int32_t year, double dayOfYear) noexcept { return detail::day_count(year, dayOfYear); }

double tcomps2utc(int32_t dayOfYear, int32_t hour, int32_t minute, double second,
                  int32_t year) noexcept {
  const int64_t y = four_digit_year(year);
  const double dayPart = ((hour / 24.0 + dayOfYear) + minute / 1440.0) + second / 86400.0;
  return (days_before_year(y) + dayPart) + static_cast<double>(leap_days_since_1950(y));
}

int32_t mmdd2jul(int32_t year, int32_t month, int32_t dayOfMonth) noexcept {
  if (month < 1 || month > 12) return 0;
  const auto& lengths = month_lengths(year);
  if (dayOfMonth > lengths[month - 1]) return 0;
  int32_t dayOfYear = dayOfMonth;
  for (int32_t m = 1; m < month; ++m) dayOfYear += lengths[m - 1];
  return dayOfYear;
}

void jul2mmdd(int32_t year, int32_t dayOfYear, int32_t& month, int32_t& dayOfMonth) noexcept {
  const auto& lengths = month_lengths(year);
  month = 1;
  while (month <= 12 && dayOfYear > lengths[month - 1]) {
    dayOfYear -= lengths[month - 1];
    ++month;
  }
  dayOfMonth = dayOfYear;
}

bool hleap(int32_t year) noexcept { return detail::gregorian_leap(year); }

bool isleapsecond(bool isLeapYear, int32_t dayOfYear, int32_t hour, int32_t minute,
                  double second) noexcept {
  const int32_t lastDay = isLeapYear ? 366 : 365;
  return second > 59.999999 && second < 61.0 && hour == 23 && minute == 59 &&
         (dayOfYear == 181 || dayOfYear == 182 || dayOfYear == lastDay);
}

void to4digyr(int32_t& year) noexcept { year = clamp_to_int32(four_digit_year(year)); }

void fixyr(int32_t& year) noexcept { to4digyr(year); }

}  // namespace vellamor
