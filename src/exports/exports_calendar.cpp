// SPDX-License-Identifier: BSD-3-Clause
// C exports of the calendar-field family: copy the arguments, call the
// calendar routine, store the outputs the caller asked for.
#include "calendar/calendar_rules.h"
#include "calendar/calendar_split.h"
#include "exports/export_frame.h"
#include "vellamor/calendar.h"
#include "vellamor/vellamor.h"

using vellamor::detail::put;

extern "C" {

// The routines fill references, so each result lands in a local first and put then stores it only
// where the caller's pointer is not null. A caller wanting just the year may pass null for
// dayOfYear.
void UTCToYrDays(double ds50UTC, int32_t* year, double* dayOfYear) noexcept {
  double day = 0.0;
  int32_t y = 0;
  vellamor::fyklok(ds50UTC, day, y);
  put(year, y);
  put(dayOfYear, day);
}

double YrDaysToUTC(int32_t year, double dayOfYear) noexcept { return vellamor::yrdays2ds50(year, dayOfYear); }

void UTCToTimeComps1(double ds50UTC, int32_t* year, int32_t* dayOfYear, int32_t* hour, int32_t* minute,
                     double* second) noexcept {
  int32_t y = 0, d = 0, h = 0, m = 0;
  double s = 0.0;
  vellamor::dyklok_2(ds50UTC, 9, y, d, h, m, s);
  put(year, y);
  put(dayOfYear, d);
  put(hour, h);
  put(minute, m);
  put(second, s);
}

// The year comes first at this interface but last in tcomps2utc. All four integers share one type,
// so a swapped pair would still compile and give a wrong date.
double TimeComps1ToUTC(int32_t year, int32_t dayOfYear, int32_t hour, int32_t minute, double second) noexcept {
  return vellamor::tcomps2utc(dayOfYear, hour, minute, second, year);
}

void UTCToTimeComps2(double ds50UTC, int32_t* year, int32_t* month, int32_t* dayOfMonth, int32_t* hour,
                     int32_t* minute, double* second) noexcept {
  // One split supplies all six outputs, so they describe the same instant whichever of them the
  // caller skips with a null pointer.
  const vellamor::detail::MonthFields fields = vellamor::detail::split_month_fields(ds50UTC);
  put(year, fields.year);
  put(month, fields.month);
  put(dayOfMonth, fields.dayOfMonth);
  put(hour, fields.hour);
  put(minute, fields.minute);
  put(second, fields.second);
}

double TimeComps2ToUTC(int32_t year, int32_t month, int32_t dayOfMonth, int32_t hour, int32_t minute,
                       double second) noexcept {
  return vellamor::detail::month_fields_day_count(year, month, dayOfMonth, hour, minute, second);
}

}  // extern "C"
