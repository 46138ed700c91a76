// Pieces the date parsers share, below the routine-level interface.
#ifndef VELLAMOR_SRC_PARSING_PARSING_DETAIL_H
#define VELLAMOR_SRC_PARSING_PARSING_DETAIL_H

#include <cstdint>
#include <span>
#include <string_view>

namespace vellamor::detail {

// The clock rule of every date text: day of year 1..365 (366 in a leap
// year), hour 0..23, minute 0..59, second from 0 to 59.999999, or up to
// below 61 where isleapsecond accepts a leap second (23:59 on day 181, 182
// or the year's last day). Written so that a NaN second fails.
bool clock_in_range(bool leapYear, int32_t dayOfYear, int32_t hour, int32_t minute,
                    double second) noexcept;

// A real day of year inside its year: 1.0 <= day < 366.0 (367.0 in a leap
// year). NaN fails.
bool real_day_in_range(bool leapYear, double dayOfYear) noexcept;

// Clock fields as a real day of year, summed in this order in double
// precision (hour first), as the day count of tcomps2utc does.
constexpr double real_day_of_year(int32_t dayOfYear, int32_t hour, int32_t minute,
                                  double second) noexcept {
  return ((hour / 24.0 + dayOfYear) + minute / 1440.0) + second / 86400.0;
}

// The compact-form parser behind date_in: true and the ds50 when the text
// parses (ds50 is left alone otherwise).
bool parse_compact(std::string_view dateStr, double& ds50) noexcept;

// The preparation and dispatch of the DTGToUTC export on its 20-character
// field (changed in place: left-adjusted, blanks possibly turned to zeros).
double dtg_field_to_ds50(std::span<char, 20> field) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_PARSING_PARSING_DETAIL_H
