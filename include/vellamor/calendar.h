// SPDX-License-Identifier: BSD-3-Clause
// Day count and calendar arithmetic.
//
// Every instant in Vellamor is a ds50: the real number of days since
// 1950 January 0.0 (that is, 1949-12-31 00:00), so 1950-01-01 00:00 is 1.0.
// Counting from "January 0.0" makes the integer part of a ds50 on any day of
// 1950 equal to the day of year, the convention of the orbit-determination
// systems this library serves. The fraction is the time of day; every day
// has 86400 s (leap seconds live in the timing-constants table, not here).
//
// Anchors: 1950-01-01 is 1.0, 1956-01-01 is 2192.0, 2000-01-01 is 18263.0.
//
// Two directions:
//  - to a ds50: yrdays2ds50 (year, real day of year) and tcomps2utc (day of
//    year, hour, minute, second, year). Both take two-digit years (0-49 are
//    2000-2049, 50-99 are 1950-1999) and count leap days by the Gregorian
//    rule, proleptically before 1949.
//  - from a ds50: the calendar split (fyklok, dyklok, dyklok_2) works in
//    four-year blocks of 1461 days from 1956-01-01, the floor below which
//    every instant clamps. The blocks match the Gregorian calendar through
//    2100-12-31; from 2101 the split runs one day behind, because 2100 is not
//    a leap year.
//
//   double when = vellamor::yrdays2ds50(2024, 1.5);    // 27029.5
//   int32_t year; double day;
//   vellamor::fyklok(27029.5, day, year);              // 2024, 1.5
//   vellamor::mmdd2jul(2024, 3, 1);                    // 61
#ifndef VELLAMOR_CALENDAR_H
#define VELLAMOR_CALENDAR_H

#include <array>
#include <cstdint>

#include "vellamor/export.h"

namespace vellamor {

// Month tables, visible to sibling libraries. Entry i (1..12) of the name
// tables occupies characters 3i-2..3i.
VELLAMOR_API extern const std::array<char, 36> months;  // "JANFEB...DEC"
VELLAMOR_API extern const std::array<char, 36> monstr;  // "JanFeb...Dec"
VELLAMOR_API extern const std::array<int32_t, 12> daysinmonth;
VELLAMOR_API extern const std::array<int32_t, 12> daysinmonth_ly;

// ds50 -> year and real day of year (1.0 is January 1 00:00). Instants
// before 1956 give 1956 and 1.0. An instant within 1.74e-9 day (0.15 ms)
// before midnight counts in the next day with a tiny negative fraction.
VELLAMOR_API void fyklok(double ds50, double& dayOfYear, int32_t& year) noexcept;

// fyklok without the 1956 floor: below 2192.0 the year is 1956 and the day
// of year zero or negative (1.0 gives -2190.0).
VELLAMOR_API void old_fyklok(double ds50, double& dayOfYear, int32_t& year) noexcept;

// ds50 -> year, day of year (1..366), hour, minute and second, rounded to
// the millisecond (second is a whole number of milliseconds times 0.001).
VELLAMOR_API void dyklok(double ds50, int32_t& year, int32_t& dayOfYear, int32_t& hour, int32_t& minute,
                         double& second) noexcept;

// As dyklok, with the second rounded to numDecimals decimals (a negative
// count is taken as 0; from 12 on the second is not rounded). An instant in
// the last half millisecond before a whole minute always comes out as that
// minute with second 0.0.
VELLAMOR_API void dyklok_2(double ds50, int32_t numDecimals, int32_t& year, int32_t& dayOfYear, int32_t& hour,
                           int32_t& minute, double& second) noexcept;

// Calendar fields -> ds50. No field is range-checked: hour 25 adds 25/24 day.
VELLAMOR_API double tcomps2utc(int32_t dayOfYear, int32_t hour, int32_t minute, double second,
                               int32_t year) noexcept;

// Year and real day of year -> ds50.
VELLAMOR_API double yrdays2ds50(int32_t year, double dayOfYear) noexcept;

// Month (1..12) and day of month -> day of year; 0 for a day beyond the
// month's length or a month outside 1..12. Day 0 of a month other than
// January is the last day of the month before; the year is taken as given.
VELLAMOR_API int32_t mmdd2jul(int32_t year, int32_t month, int32_t dayOfMonth) noexcept;

// Day of year -> month and day of month. A day of 0 or below gives month 1
// with that day; a day beyond the year gives month 13 with the excess.
VELLAMOR_API void jul2mmdd(int32_t year, int32_t dayOfYear, int32_t& month, int32_t& dayOfMonth) noexcept;

// Gregorian leap year (the year as given, two digits tested as such).
VELLAMOR_API bool hleap(int32_t year) noexcept;

// True for the inserted second of a leap second: 23:59:60.x on day 181 or
// 182 (end of June) or the last day of the year.
VELLAMOR_API bool isleapsecond(bool isLeapYear, int32_t dayOfYear, int32_t hour, int32_t minute,
                               double second) noexcept;

// Two-digit year window in place: 49 or less (negative included) adds 2000,
// 50..99 adds 1900, 100 and above is kept. The two are the same routine.
VELLAMOR_API void to4digyr(int32_t& year) noexcept;
VELLAMOR_API void fixyr(int32_t& year) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_CALENDAR_H
