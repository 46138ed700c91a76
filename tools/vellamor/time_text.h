// SPDX-License-Identifier: BSD-3-Clause
// Instants as the vellamor command reads and writes them.
//
// A TIME argument is one of:
//   - ISO 8601 in extended form: a calendar date YYYY-MM-DD or an ordinal
//     date YYYY-DDD, optionally "T" (or a blank) and hh, hh:mm or
//     hh:mm:ss[.fff], optionally "Z" or an offset +hh[:mm] / -hh[:mm].
//     "Z" and an offset mark the text as UTC; 24:00 is the end of the day.
//   - "now": the system clock, always UTC;
//   - "mjd:N", "jd:N", "ds50:N": a Modified Julian Date, a Julian Date or a
//     ds50 (days since 1950 January 0.0, so ds50 = MJD - 33281);
//   - any date text the library's date-time-group reader takes (DTG20
//     "2024/061 1200 00.500", DTG19 "2024Mar01120000.500", DTG17, DTG15,
//     the compact forms YYDDD..., and its longer fixed layouts).
// The number forms and the ISO text without "Z" are read in the time scale
// the caller names (--from, any of the library's scales: vellamor/scales.h);
// the result is a ds50 in that scale.
//
// Output: format_iso(27089.5, 3) is "2024-03-01T12:00:00.000"; the calendar
// is the proleptic Gregorian one for every year 0001-9999, independent of
// the library's calendar split.
//
//   auto parsed = vellamor::cli::parse_time_text("2024-03-01T12:00:00.5Z", nowDs50);
//   if (parsed.ds50) use(*parsed.ds50, parsed.utcOnly);
#ifndef VELLAMOR_TOOLS_VELLAMOR_TIME_TEXT_H
#define VELLAMOR_TOOLS_VELLAMOR_TIME_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/day_numbers.h"
#include "vellamor/scales.h"

namespace vellamor::cli {

// A scale name of the library ("utc", "tai", "tt", "ut1", "tdb", "tcg",
// "tcb", "gps") in any letter case, or "et", the library's name for TT.
std::optional<Scale> parse_time_scale(std::string_view name) noexcept;

// ds50 = MJD - 33281 = JD - 2433281.5: the day numbers of tools/common.
using tools::ds50_from_jd;
using tools::ds50_from_mjd;
using tools::kMjdOfDs50Zero;
using tools::mjd_from_ds50;
inline constexpr double kSecondsPerDay = static_cast<double>(tools::kSecondsPerDay);

// The instants the command can print: 0001-01-01 to 9999-12-31.
inline constexpr double kFirstPrintableDs50 = -711856.0;  // 0001-01-01 00:00
inline constexpr double kEndOfPrintableDs50 = 2940203.0;  // 10000-01-01 00:00

struct ParsedTime {
  std::optional<double> ds50;  // none when the text does not read; see error
  bool utcOnly = false;        // "now", or an ISO text with "Z" or an offset
  std::string error;           // what was wrong, for the user
};

ParsedTime parse_time_text(std::string_view text, double nowDs50UTC);

// ISO 8601 text of a ds50 with `decimals` digits of the second (0..6),
// rounded; "Z" appended when utc. Empty for an instant outside the
// printable years or one that is not finite.
std::string format_iso(double ds50, int decimals, bool utc = false);
// "2024-03-01" (the day the instant falls in); empty as format_iso.
std::string format_iso_date(double ds50);
// The UTC text of an instant inside an inserted leap second:
// "2016-12-31T23:59:60.500000Z" for leapDs50 2017-01-01 (the 0h UTC at which
// the new TAI-UTC holds) and 0.5 s into the second (0 <= seconds < 1),
// rounded to `decimals` (0..6) but never out of the second.
std::string format_iso_inserted_second(double leapDs50, double seconds, int decimals);
// format_iso_date for an instant at 0h, else format_iso to the millisecond
// (to the second when the milliseconds are zero).
std::string format_day_or_instant(double ds50, bool utc = true);

// The current instant as a ds50 UTC, from the system clock (which counts
// days of 86400 s, as ds50 UTC does).
double system_now_ds50();

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_TIME_TEXT_H
