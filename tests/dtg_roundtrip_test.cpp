// SPDX-License-Identifier: BSD-3-Clause
// Every date-time group the formatting routines write reads back through
// the parsers to the same instant, to the precision of its layout: the
// DTG20, DTG17, DTG15 and four-digit-year DTG through DTGToUTC (the compact
// forms), the DTG19 through DTGToUTC and dtg2ds50utc (the month-name
// layout). The grid of instants comes from ERFA's calendar: every year
// 1956-2100 at its first moment, the last millisecond of minutes, days, leap
// days and the year, and instants a fraction of a millisecond off them.
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vellamor/dtg.h"
#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace {

// ds50 = MJD - 33281 (1950-01-01 00:00 is MJD 33282).
double ds50_of(int year, int month, int day, int hour, int minute, double second) {
  double mjd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0);
  return mjd - 33281.0 + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

struct Instant {
  int year;
  double ds50;
};

std::vector<Instant> grid() {
  std::vector<Instant> instants;
  uint64_t seed = 1956;
  for (int year = 1956; year <= 2100; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // clang-format off
    const struct {
      int month, day, hour, minute;
      double second;
    } kMoments[] = {
        {1, 1, 0, 0, 0.0},         {1, 1, 0, 0, 59.999},      // first moment, last ms of a minute
        {3, 14, 15, 9, 26.535},    {6, 30, 23, 59, 59.999},   // last ms of a day
        {7, 1, 12, 34, 59.999},    {9, 17, 8, 0, 0.001},
        {12, 31, 23, 59, 59.999},  {12, 31, 23, 59, 59.9994}, // last ms of the year; rounds down
        {2, 28, 23, 59, 59.999},   {leap ? 2 : 3, leap ? 29 : 1, 0, 0, 0.0},
        {leap ? 2 : 3, leap ? 29 : 1, 23, 59, 59.999},
        {5, 3, 12, 0, 0.0004},     {5, 3, 11, 59, 59.9996},   // rounds to the whole minute
    };
    // clang-format on
    for (const auto& m : kMoments) {
      instants.push_back({year, ds50_of(year, m.month, m.day, m.hour, m.minute, m.second)});
    }
    // And instants spread over the year, to the microsecond.
    const double newYear = ds50_of(year, 1, 1, 0, 0, 0.0);
    const double length = ds50_of(year + 1, 1, 1, 0, 0, 0.0) - newYear;
    for (int i = 0; i < 64; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const double micros = static_cast<double>(seed >> 11) / 9007199254740992.0 * (length * 86400e6 - 1e3);
      instants.push_back({year, newYear + std::floor(micros) / 86400e6});
    }
  }
  return instants;
}

template <std::size_t N>
std::string text_of(const std::array<char, N>& dtg) {
  return std::string(dtg.data(), N);
}

std::string write20(double ds50) { return text_of(vellamor::ds50todate20(ds50)); }
std::string write17(double ds50) { return text_of(vellamor::ds50todate17(ds50)); }
std::string write15(double ds50) { return text_of(vellamor::ds50todate15(ds50)); }
std::string write_four_digit_year(double ds50) { return text_of(vellamor::ds50toyydate15(ds50)); }
std::string write19(double ds50) {
  std::array<char, 19> dtg{};
  vellamor::date19(ds50, dtg);
  return text_of(dtg);
}

// The layouts with seconds are written to the millisecond; the DTG17's
// fraction of the day has 8 decimals.
constexpr double kHalfMillisecond = 0.0005 / 86400.0;
constexpr double kHalfDayDigit = 0.5e-8;
// Rounding of a ds50 near 55000 (a few ulps).
constexpr double kSlack = 1e-11;

const struct Layout {
  const char* name;
  std::string (*write)(double);
  double halfStep;
  bool compactForm;  // read by the compact forms, which take years 1950-2049 only
} kLayouts[] = {
    {"DTG20", write20, kHalfMillisecond, true},
    {"DTG17", write17, kHalfDayDigit, true},
    {"DTG15", write15, kHalfMillisecond, true},
    {"YYYYDDDHHMMSS.SSS", write_four_digit_year, kHalfMillisecond, true},
    {"DTG19", write19, kHalfMillisecond, false},
};

TEST(DtgRoundTrip, EveryWrittenLayoutReadsBack) {
  int failures = 0;
  for (const Instant& t : grid()) {
    for (const Layout& layout : kLayouts) {
      const std::string text = layout.write(t.ds50);
      // No layout is longer than the export's 20 characters.
      const double back = DTGToUTC(text.c_str());
      const bool readable = !layout.compactForm || t.year <= 2049;
      bool ok = false;
      if (!readable && text.size() == 15) {
        // Two digits cannot tell the centuries apart: a DTG15 of 2050-2100
        // reads as the same day of year and time a century earlier.
        const double sinceNewYear = t.ds50 - ds50_of(t.year, 1, 1, 0, 0, 0.0);
        ok = std::fabs(back - (ds50_of(t.year - 100, 1, 1, 0, 0, 0.0) + sinceNewYear)) <=
             layout.halfStep + kSlack;
      } else if (!readable) {
        ok = back == 0.0;
      } else {
        // The read-back instant is the instant to the layout's precision,
        // and writing it again gives the same text.
        ok = std::fabs(back - t.ds50) <= layout.halfStep + kSlack && layout.write(back) == text;
        if (!layout.compactForm) ok = ok && vellamor::dtg2ds50utc(text) == back;
      }
      if (!ok && ++failures <= 20) {
        ADD_FAILURE() << layout.name << " \"" << text << "\" of ds50 " << t.ds50 << " read back as " << back
                      << (readable ? "" : " (a compact form beyond 2049)");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
