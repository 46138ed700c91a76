// SPDX-License-Identifier: BSD-3-Clause
// Pieces the date parsers share, below the routine-level interface.
#ifndef VELLAMOR_SRC_PARSING_PARSING_DETAIL_H
#define VELLAMOR_SRC_PARSING_PARSING_DETAIL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "calendar/calendar_rules.h"  // real_day_of_year, the clock fields as a real day of year
#include "vellamor/export.h"

namespace vellamor::detail {

// The clock rule of every date text: day of year 1..365 (366 in a leap
// year), hour 0..23, minute 0..59, second from 0 to 59.999999, or up to
// below 61 where isleapsecond accepts a leap second (23:59 on day 181, 182
// or the year's last day). Written so that a NaN second fails.
bool clock_in_range(bool leapYear, int32_t dayOfYear, int32_t hour, int32_t minute, double second) noexcept;

// A real day of year inside its year: 1.0 <= day < 366.0 (367.0 in a leap
// year). NaN fails.
bool real_day_in_range(bool leapYear, double dayOfYear) noexcept;

// The cleaned text of date_in: the first 20 characters of the text without
// its blanks (the slash after the year kept), blanks after them.
inline constexpr std::size_t kCleanedLength = 20;
// Room to clean the longest date text (80 characters) eight at a time.
inline constexpr std::size_t kCleanedBufferSize = 80 + 8;

// The scan of the cleaned text: n, its length without trailing blanks; P,
// the column of its first "."; S, the column (3 or 5) of its "/"; 0 where
// none was met before the first character that ends the scan (one that is
// not a digit, a second "." or a "/" at another column or a second one).
struct Scan {
  std::size_t length = 0;
  std::size_t point = 0;
  std::size_t slash = 0;
};

// Cleans text (its first 80 characters) into the first 20 characters of
// cleaned and scans it. No blank is left inside the first n columns, so the
// cleaned text is left-adjusted already and needs no blank turned to "0".
// The characters from the end of the scan on stay in the text as they are,
// where a field that reads them fails. Exported for the unit tests.
VELLAMOR_API Scan clean_and_scan(std::string_view text, std::span<char, kCleanedBufferSize> cleaned) noexcept;

// The compact-form parser behind date_in: true and the ds50 when the text
// parses (ds50 is left alone otherwise).
bool parse_compact(std::string_view dateStr, double& ds50) noexcept;

// The preparation and dispatch of the DTGToUTC export on its 20-character
// field (changed in place: left-adjusted, blanks possibly turned to zeros).
double dtg_field_to_ds50(std::span<char, 20> field) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_PARSING_PARSING_DETAIL_H
