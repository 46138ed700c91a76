// SPDX-License-Identifier: BSD-3-Clause
// Date-text parsing: compact date forms, fixed DTG layouts, satellite keys.
// Every parser returns a ds50 (days since 1950 January 0.0: 1950-01-01 00:00
// is 1.0); 0.0, which no parsed text yields, stands for failure.
//
//  - date_in reads the compact forms: a two- or four-digit year, optionally
//    "/", then a day of year with optional hour, minute and second
//    (YYDDDHHMMSS.sss) or a day of year with a fraction (YYDDD.ddd). Blanks
//    are dropped first; the form follows from the cleaned text's length, the
//    columns of its "." and "/", and its first two characters. Years
//    1950-2049; every field range-checked, 23:59:60 accepted on leap-second
//    days. Kept on purpose: a text that begins with 19 or 20 is read with a
//    four-digit year wherever its length allows one ("1912312" is 1912 day
//    123, and fails). DTG20, DTG17 and DTG15 texts of 2050 on do not read back.
//  - dtg2ds50utc reads the fixed layouts of 14, 19, 22, 23, 24, 26 and 30
//    characters (by significant length), fields range-checked, no year
//    limit; any other text, and any text its layout cannot read, goes to
//    date_in. Kept on purpose: the 14-character layout is YYDDD.dddddddd
//    (eight implied decimals of the day), not the 14-digit YYDDDHHMMSSsss
//    group, which reads there as a day beyond its year and fails.
//  - CreateSatKey packs an epoch of 1956-01-01 through 2050-01-01 with a
//    satellite number and element type into 19 decimal digits. Kept on
//    purpose: an epoch within 0.15 ms before a new year gives day 000 and
//    fraction 999999 of the new year, the calendar split's rounding.
//
//   double ds50 = 0.0; int32_t status = 0;
//   vellamor::date_in("95123120000.000", ds50, &status);    // 16559.5, 0
//   vellamor::dtg2ds50utc("1995 05 03 12 00 00.000");       // 16559.5
//   vellamor::CreateSatKey(25544, 2, std::nullopt, 16559.5); // 1235000009500255442
#ifndef VELLAMOR_PARSING_H
#define VELLAMOR_PARSING_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "vellamor/export.h"

namespace vellamor {

// Status values of date_in.
inline constexpr int32_t kParseOk = 0;
inline constexpr int32_t kParseFailed = 1;

// Compact date text -> ds50; status 0 or 1 (ds50 0.0 on failure).
VELLAMOR_API void date_in(std::string_view dateStr, double& ds50, int32_t* status = nullptr) noexcept;
// As date_in; 0.0 when the text does not parse.
VELLAMOR_API double datestr2ds50(std::string_view dateStr) noexcept;
// Four-digit (or two-digit) year and real day of year -> ds50.
VELLAMOR_API void clocka(double dayOfYear, int32_t year, double& ds50) noexcept;

// Fixed-layout DTG text (chosen by its length) -> ds50, else date_in; 0.0 on failure.
VELLAMOR_API double dtg2ds50utc(std::string_view dtg) noexcept;
// Three-letter month name (any case) -> 1..12, 0 if none.
VELLAMOR_API int32_t monstr2int(std::string_view monStr) noexcept;

// Satellite key: 19 decimal digits DDDffffffYYSSSSSSSE (day of year,
// millionths of the day truncated, year modulo 100, satNum modulo 10^7,
// eltType 1..7). epochDs50, when given, wins over epochDtg (any text
// dtg2ds50utc reads). -1, with one trace-log error line, for an epoch
// outside 1956-01-01 .. 2050-01-01 (NaN included) or none given, satNum 0
// or negative, or eltType outside 1..7.
VELLAMOR_API int64_t CreateSatKey(int32_t satNum, int32_t eltType, std::optional<std::string_view> epochDtg,
                                  std::optional<double> epochDs50) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_PARSING_H
