// SPDX-License-Identifier: BSD-3-Clause
// ds50 instants to and from ERFA's two-part Julian dates, for the tests that
// check the library against ERFA, and the leap-second list of tests/data.
//
// ERFA's UTC quasi-Julian date stretches a leap-second day to 86401 s, while
// a ds50 day always has 86400 s. Both sides are therefore compared on the
// same clock reading: a ds50 UTC is split into calendar fields and handed to
// eraDtf2d, and an ERFA UTC result is turned back into calendar fields with
// eraD2dtf and counted as a ds50 (a 23:59:60.x reading then lands in the
// first second of the next day, as a ds50 does). Every other scale is a
// plain two-part date: JD = 2433281.5 + ds50.
#ifndef VELLAMOR_TESTS_ERFA_CLOCK_H
#define VELLAMOR_TESTS_ERFA_CLOCK_H

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vellamor_test {

inline constexpr double kDay = 86400.0;
inline constexpr double kDs50JulianDate = 2433281.5;  // JD of ds50 0.0 (1950 January 0.0)
inline constexpr double kNtpEpochDs50 = -18261.0;     // 1900-01-01 00:00 as a ds50

struct LeapSecond {
  double ds50UTC;
  double taiMinusUTC;
};

// The data lines of data/sources/leap-seconds.list: NTP seconds since 1900, TAI - UTC.
inline std::vector<LeapSecond> read_leap_seconds() {
  std::ifstream in(std::string(VELLAMOR_SOURCE_DATA_DIR) + "/leap-seconds.list");
  std::vector<LeapSecond> result;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int64_t ntpSeconds = 0;
    double offset = 0.0;
    if (fields >> ntpSeconds >> offset) {
      result.push_back({kNtpEpochDs50 + static_cast<double>(ntpSeconds / 86400), offset});
    }
  }
  return result;
}

inline double ds50_of_fields(int year, int month, int day, double secondsOfDay) {
  double jd0 = 0.0, jd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &jd0, &jd), 0);
  return (jd0 - kDs50JulianDate + jd) + secondsOfDay / kDay;
}

// ERFA's UTC two-part date for the clock reading of a ds50 UTC.
inline void erfa_utc_of_ds50(double ds50UTC, double& utc1, double& utc2) {
  int year = 0, month = 0, day = 0;
  double fraction = 0.0;
  const double whole = std::floor(ds50UTC);
  ASSERT_EQ(eraJd2cal(kDs50JulianDate + whole, ds50UTC - whole, &year, &month, &day, &fraction), 0);
  double seconds = fraction * kDay;
  const int hour = static_cast<int>(seconds / 3600.0);
  seconds -= hour * 3600.0;
  const int minute = static_cast<int>(seconds / 60.0);
  seconds -= minute * 60.0;
  ASSERT_GE(eraDtf2d("UTC", year, month, day, hour, minute, seconds, &utc1, &utc2), 0);
}

// The ds50 of the clock reading of an ERFA UTC date; secondOfMinute, when
// given, receives the reading's second (60.x inside an inserted second).
inline double ds50_of_erfa_utc(double utc1, double utc2, double* secondOfMinute = nullptr) {
  int year = 0, month = 0, day = 0, hmsf[4] = {};
  EXPECT_GE(eraD2dtf("UTC", 9, utc1, utc2, &year, &month, &day, hmsf), 0);
  if (secondOfMinute != nullptr) *secondOfMinute = hmsf[2] + hmsf[3] * 1e-9;
  const double seconds = hmsf[0] * 3600.0 + hmsf[1] * 60.0 + hmsf[2] + hmsf[3] * 1e-9;
  return ds50_of_fields(year, month, day, seconds);
}

inline double ds50_of_jd(double jd1, double jd2) { return (jd1 - kDs50JulianDate) + jd2; }

}  // namespace vellamor_test

#endif  // VELLAMOR_TESTS_ERFA_CLOCK_H
