// SPDX-License-Identifier: BSD-3-Clause
// Day numbers and civil dates as the importers and the command exchange them
// with the world: the Modified Julian Date (MJD) of the IERS files, the NTP
// seconds of the leap-second list, the Julian Date of a TIME argument and the
// library's ds50 (days since 1950 January 0.0, so ds50 = MJD - 33281).
//
// The proleptic Gregorian arithmetic is the library's calendar layer
// (calendar/civil_date.h), named here for the tools; what only the tools need
// (the NTP era, the day UTC took whole seconds, the ISO date text) is added.
//
//   civil_from_mjd(57754)              // 2017-01-01
//   ds50_from_ntp(2272060800)          // 8036.0, 1972-01-01 00:00 UTC
//   iso_date(kMjdOf1972)               // "1972-01-01"
#ifndef VELLAMOR_TOOLS_COMMON_DAY_NUMBERS_H
#define VELLAMOR_TOOLS_COMMON_DAY_NUMBERS_H

#include <cstdint>
#include <string>

#include "calendar/civil_date.h"

namespace vellamor::tools {

using vellamor::detail::CivilDate;
using vellamor::detail::civil_from_mjd;
using vellamor::detail::ds50_from_jd;
using vellamor::detail::ds50_from_mjd;
using vellamor::detail::is_calendar_date;
using vellamor::detail::kMjdOfDs50Zero;
using vellamor::detail::kMjdOfUnixEpoch;
using vellamor::detail::mjd_from_civil;
using vellamor::detail::mjd_from_ds50;

inline constexpr int64_t kSecondsPerDay = 86400;
// 1972-01-01: from this day on UTC differs from TAI by whole seconds.
inline constexpr int32_t kMjdOf1972 = 41317;
// The NTP era starts at 1900-01-01 00:00 UTC.
inline constexpr int32_t kMjdOfNtpEpoch = 15020;

// NTP seconds since 1900-01-01 00:00 (any value) -> ds50 UTC; NTP days
// have 86400 s, as ds50 UTC days do.
constexpr double ds50_from_ntp(int64_t ntpSeconds) noexcept {
  return static_cast<double>(ntpSeconds / kSecondsPerDay + kMjdOfNtpEpoch - kMjdOfDs50Zero) +
         static_cast<double>(ntpSeconds % kSecondsPerDay) / kSecondsPerDay;
}

static_assert(mjd_from_civil(1972, 1, 1) == kMjdOf1972 && mjd_from_civil(1900, 1, 1) == kMjdOfNtpEpoch);
static_assert(ds50_from_ntp(2272060800) == ds50_from_mjd(kMjdOf1972));
static_assert(ds50_from_ntp(2272060800 + 43200) == ds50_from_mjd(kMjdOf1972) + 0.5);

// "2017-01-01": the ISO 8601 calendar date of a day, four-digit year.
std::string iso_date(int64_t mjd);

}  // namespace vellamor::tools

#endif  // VELLAMOR_TOOLS_COMMON_DAY_NUMBERS_H
