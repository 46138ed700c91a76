// SPDX-License-Identifier: BSD-3-Clause
// Date-time-group formatting. Each layout takes its fields from the calendar
// split and writes them through the library's digit writer into a
// fixed-size buffer.
// The seconds of a layout come as one integer count of milliseconds (the
// DTG17: of 1e-8 day), so the printed digits and every carry follow from the
// same integer and a fraction can never print as ".1000" or "1.00000000".
#include "vellamor/dtg.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "calendar/calendar_split.h"
#include "common/digits.h"
#include "common/numeric.h"
#include "vellamor/calendar.h"

namespace vellamor {

namespace {

using detail::put_zero_padded;

constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr int64_t kDayFractionUnits = 100'000'000;  // 8 decimals of a day

// The split counts whole days in 32 bits. Beyond that count its fields are
// no longer those of the instant (the time of day of ds50 1e10 would come
// out as 00:00:00.063), so such instants, like NaN, print asterisks in every
// field. Instants far before 1956 are fine: they clamp to 1956.
constexpr bool has_calendar_fields(double ds50) noexcept { return ds50 < detail::kSplitDayLimit; }

// Clock fields of an instant rounded to the millisecond. A field of -1
// prints as asterisks.
struct MillisecondFields {
  int64_t year = -1;
  int64_t dayOfYear = -1;
  int64_t hour = -1;
  int64_t minute = -1;
  int64_t milliseconds = -1;  // of the minute, 0..59999
};

// The second of dyklok and dyklok_2 with 3 decimals is a whole number of
// milliseconds divided by 1000; multiplying back and rounding recovers it.
constexpr int64_t whole_milliseconds(double second) noexcept { return detail::to_int64(second * 1000.0 + 0.5); }

// Year, day, hour, minute and milliseconds of the instant rounded to the
// millisecond: by dyklok_2 with 3 decimals (the DTG20) or by dyklok (the
// DTG15 family and the DTG19), as each layout is defined.
enum class ClockSplit { kDyklok2, kDyklok };

MillisecondFields clock_fields(double ds50, ClockSplit split) noexcept {
  if (!has_calendar_fields(ds50)) return {};
  int32_t year = 0, dayOfYear = 0, hour = 0, minute = 0;
  double second = 0.0;
  if (split == ClockSplit::kDyklok2) {
    dyklok_2(ds50, 3, year, dayOfYear, hour, minute, second);
  } else {
    dyklok(ds50, year, dayOfYear, hour, minute, second);
  }
  return {year, dayOfYear, hour, minute, whole_milliseconds(second)};
}

// "SS.SSS" in six columns.
void put_seconds(std::span<char, 6> columns, int64_t milliseconds) noexcept {
  put_zero_padded(columns.first<2>(), milliseconds < 0 ? -1 : milliseconds / kMillisecondsPerSecond);
  columns[2] = '.';
  put_zero_padded(columns.last<3>(), milliseconds < 0 ? -1 : milliseconds % kMillisecondsPerSecond);
}

// "DDDHHMMSS.SSS", the part of the DTG15 after its year (13 columns).
void put_day_and_clock(std::span<char, 13> columns, const MillisecondFields& fields) noexcept {
  put_zero_padded(columns.first<3>(), fields.dayOfYear);
  put_zero_padded(columns.subspan<3, 2>(), fields.hour);
  put_zero_padded(columns.subspan<5, 2>(), fields.minute);
  put_seconds(columns.last<6>(), fields.milliseconds);
}

// The split's years start at 1956, so the remainder is never negative.
constexpr int64_t two_digit_year(int64_t year) noexcept { return year < 0 ? -1 : year % 100; }

template <std::size_t N>
std::array<char, N> formatted(double ds50, void (*format)(double, std::span<char, N>) noexcept) noexcept {
  std::array<char, N> text;
  format(ds50, text);
  return text;
}

}  // namespace

void date20(double ds50, std::span<char, 20> dtg) noexcept {
  const MillisecondFields fields = clock_fields(ds50, ClockSplit::kDyklok2);
  put_zero_padded(dtg.first<4>(), fields.year);
  dtg[4] = '/';
  put_zero_padded(dtg.subspan<5, 3>(), fields.dayOfYear);
  dtg[8] = ' ';
  put_zero_padded(dtg.subspan<9, 2>(), fields.hour);
  put_zero_padded(dtg.subspan<11, 2>(), fields.minute);
  dtg[13] = ' ';
  put_seconds(dtg.last<6>(), fields.milliseconds);
}

std::array<char, 20> ds50todate20(double ds50) noexcept { return formatted<20>(ds50, date20); }

void date17(double ds50, std::span<char, 17> dtg) noexcept {
  int64_t year = -1;
  int64_t day = -1;
  int64_t units = -1;  // of 1e-8 day
  if (has_calendar_fields(ds50)) {
    year = 1956;
    day = 1;
    units = 0;
    if (ds50 >= detail::kSplitFloorDs50) {
      const detail::CalendarSplit split = detail::calendar_split(ds50);
      year = split.year;
      day = split.day;
      // The fraction lies in [-1.74e-9, 1): a hair below 0 within the
      // split's midnight nudge, which rounds to 0.
      units = detail::to_int64(split.frac * 1e8 + 0.5);
      if (units == kDayFractionUnits) {
        units = 0;
        day += 1;
        if (day > (year % 4 == 0 ? 366 : 365)) {
          day = 1;
          year += 1;
        }
      }
    }
  }
  put_zero_padded(dtg.first<4>(), year);
  dtg[4] = '/';
  put_zero_padded(dtg.subspan<5, 3>(), day);
  dtg[8] = '.';
  put_zero_padded(dtg.last<8>(), units);
}

std::array<char, 17> ds50todate17(double ds50) noexcept { return formatted<17>(ds50, date17); }

void date15(double ds50, std::span<char, 15> dtg) noexcept {
  const MillisecondFields fields = clock_fields(ds50, ClockSplit::kDyklok);
  put_zero_padded(dtg.first<2>(), two_digit_year(fields.year));
  put_day_and_clock(dtg.last<13>(), fields);
}

std::array<char, 15> ds50todate15(double ds50) noexcept { return formatted<15>(ds50, date15); }

std::array<char, 17> ds50toyydate15(double ds50) noexcept {
  const MillisecondFields fields = clock_fields(ds50, ClockSplit::kDyklok);
  std::array<char, 17> text;
  const std::span<char, 17> dtg(text);
  put_zero_padded(dtg.first<4>(), fields.year);
  put_day_and_clock(dtg.last<13>(), fields);
  return text;
}

std::array<char, 14> ds50todate14(double ds50) noexcept {
  const std::array<char, 15> dtg15 = ds50todate15(ds50);
  std::array<char, 14> text;
  const auto past_point = std::copy_n(dtg15.begin(), 11, text.begin());
  std::copy_n(dtg15.begin() + 12, 3, past_point);
  return text;
}

void date19(double ds50, std::span<char, 19> dtg) noexcept {
  const MillisecondFields fields = clock_fields(ds50, ClockSplit::kDyklok);
  int32_t month = -1;
  int32_t dayOfMonth = -1;
  if (fields.dayOfYear >= 0) {
    jul2mmdd(static_cast<int32_t>(fields.year), static_cast<int32_t>(fields.dayOfYear), month, dayOfMonth);
  }
  put_zero_padded(dtg.first<4>(), fields.year);
  // Month 13 is the split's day 366 of 2100, which has no name.
  const auto name = dtg.subspan<4, 3>();
  if (month >= 1 && month <= 12) {
    std::copy_n(monstr.begin() + 3 * (month - 1), 3, name.begin());
  } else {
    std::ranges::fill(name, '*');
  }
  put_zero_padded(dtg.subspan<7, 2>(), dayOfMonth);
  put_zero_padded(dtg.subspan<9, 2>(), fields.hour);
  put_zero_padded(dtg.subspan<11, 2>(), fields.minute);
  put_seconds(dtg.last<6>(), fields.milliseconds);
}

}  // namespace vellamor
