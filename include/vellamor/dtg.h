// SPDX-License-Identifier: BSD-3-Clause
// Date-time-group formatting: a ds50 as fixed-width text.
//
// A date-time group (DTG) is an instant written in fixed columns, digits
// zero-padded, with no terminator. The layouts:
//   DTG20  "YYYY/DDD HHMM SS.SSS"  date20, ds50todate20 (day of year)
//   DTG19  "YYYYMonDDHHMMSS.SSS"   date19 (month name Jan..Dec)
//   DTG17  "YYYY/DDD.DDDDDDDD"     date17, ds50todate17 (fraction of the day)
//   DTG15  "YYDDDHHMMSS.SSS"       date15, ds50todate15 (year modulo 100)
//   DTG14  "YYDDDHHMMSSSSS"        ds50todate14 (the DTG15 without its point)
//   four-digit-year DTG "YYYYDDDHHMMSS.SSS"  ds50toyydate15
//
// The ds50 (days since 1950 January 0.0) is printed in whatever time scale
// it holds. Fields come from the calendar split (calendar.h): instants
// before 1956 print as 1956 day 001 00:00:00.000, the split's years have 366
// days every fourth year (so 2100 has a day 366, printed by the DTG19 with
// "***" as its month), and the layouts with seconds show the instant rounded
// to the nearest millisecond (the DTG17: the fraction of the day rounded to
// 8 decimals), every carry into minute, hour, day and year done. A field
// too wide for its columns (a year beyond 9999) is asterisks, never a wider
// text; a NaN instant, and one beyond the split's 32-bit day count (ds50
// 2147483647.0 on, some 5.9 million years), prints asterisks in every field.
//
//   auto text = vellamor::ds50todate20(27154.67161909722);  // "2024/126 1607 07.890"
//   std::array<char, 15> dtg;
//   vellamor::date15(18264.0, dtg);                          // "00002000000.000"
//   vellamor::ds50todate17(2558.0 - 1e-9);                    // "1957/001.00000000"
#ifndef VELLAMOR_DTG_H
#define VELLAMOR_DTG_H

#include <array>
#include <span>

#include "vellamor/export.h"

namespace vellamor {

VELLAMOR_API void date20(double ds50, std::span<char, 20> dtg) noexcept;
VELLAMOR_API std::array<char, 20> ds50todate20(double ds50) noexcept;
VELLAMOR_API void date17(double ds50, std::span<char, 17> dtg) noexcept;
VELLAMOR_API std::array<char, 17> ds50todate17(double ds50) noexcept;
VELLAMOR_API void date15(double ds50, std::span<char, 15> dtg) noexcept;
VELLAMOR_API std::array<char, 15> ds50todate15(double ds50) noexcept;
VELLAMOR_API std::array<char, 17> ds50toyydate15(double ds50) noexcept;
VELLAMOR_API std::array<char, 14> ds50todate14(double ds50) noexcept;
// The DTG19 of UTCToDTG19 (month name, blanks already turned into zeros).
VELLAMOR_API void date19(double ds50, std::span<char, 19> dtg) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_DTG_H
