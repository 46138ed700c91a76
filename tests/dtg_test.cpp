// SPDX-License-Identifier: BSD-3-Clause
// Date-time-group formatting: the layouts' edge cases through the routines
// and the C exports, carries and asterisks, and every layout over a grid of
// instants 1956-2100 against text built from ERFA's calendar fields.
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vellamor/dtg.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <std::size_t N>
std::string text(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

std::string dtg19(double ds50) {
  std::array<char, 19> field;
  vellamor::date19(ds50, field);
  return text(field);
}

// Calls a C export with a buffer one larger than the DTG, the extra byte a
// guard that must stay untouched (no terminator, nothing beyond NN).
template <std::size_t N>
std::string from_export(void (*dtgExport)(double, char*), double ds50) {
  std::array<char, N + 1> buffer;
  buffer.fill('#');
  dtgExport(ds50, buffer.data());
  EXPECT_EQ(buffer[N], '#') << "written beyond " << N << " characters";
  return std::string(buffer.data(), N);
}

// One instant in every layout; nullptr where a row does not check a layout.
struct LayoutCase {
  double ds50;
  const char* dtg20;
  const char* dtg17;
  const char* dtg15;
  const char* yydtg15;  // four-digit-year DTG
  const char* dtg14;
  const char* dtg19;
};

void expect_layouts(const LayoutCase& c) {
  SCOPED_TRACE(testing::Message() << "ds50 " << std::hexfloat << c.ds50 << std::defaultfloat << " (" << c.ds50
                                  << ")");
  if (c.dtg20 != nullptr) {
    EXPECT_EQ(text(vellamor::ds50todate20(c.ds50)), c.dtg20);
    std::array<char, 20> field;
    vellamor::date20(c.ds50, field);
    EXPECT_EQ(text(field), c.dtg20);
    EXPECT_EQ(from_export<20>(UTCToDTG20, c.ds50), c.dtg20);
  }
  if (c.dtg17 != nullptr) {
    EXPECT_EQ(text(vellamor::ds50todate17(c.ds50)), c.dtg17);
    EXPECT_EQ(from_export<17>(UTCToDTG17, c.ds50), c.dtg17);
  }
  if (c.dtg15 != nullptr) {
    EXPECT_EQ(text(vellamor::ds50todate15(c.ds50)), c.dtg15);
    EXPECT_EQ(from_export<15>(UTCToDTG15, c.ds50), c.dtg15);
  }
  if (c.yydtg15 != nullptr) {
    EXPECT_EQ(text(vellamor::ds50toyydate15(c.ds50)), c.yydtg15);
  }
  if (c.dtg14 != nullptr) {
    EXPECT_EQ(text(vellamor::ds50todate14(c.ds50)), c.dtg14);
  }
  if (c.dtg19 != nullptr) {
    EXPECT_EQ(dtg19(c.ds50), c.dtg19);
    EXPECT_EQ(from_export<19>(UTCToDTG19, c.ds50), c.dtg19);
  }
}

TEST(Dtg, LayoutsAtTheirEdges) {
  // clang-format off
  const LayoutCase kCases[] = {
      {27154.67161909722, "2024/126 1607 07.890", "2024/126.67161910", "24126160707.890",
       "2024126160707.890", "24126160707890", "2024May05160707.890"},
      // Before 1956: the floor.
      {2000.0, "1956/001 0000 00.000", "1956/001.00000000", "56001000000.000", "1956001000000.000",
       "56001000000000", "1956Jan01000000.000"},
      {-kInf, "1956/001 0000 00.000", "1956/001.00000000", "56001000000.000", nullptr, nullptr,
       "1956Jan01000000.000"},
      {2557.5, "1956/366 1200 00.000", "1956/366.50000000", nullptr, nullptr, nullptr,
       "1956Dec31120000.000"},
      // 0.4 ms and 0.6 ms before the end of 1956.
      {2558.0 - 0.0004 / 86400, "1957/001 0000 00.000", "1957/001.00000000", "57001000000.000",
       "1957001000000.000", "57001000000000", "1957Jan01000000.000"},
      {2558.0 - 0.0006 / 86400, "1956/366 2359 59.999", "1956/366.99999999", "56366235959.999",
       "1956366235959.999", "56366235959999", "1956Dec31235959.999"},
      // Within the split's midnight nudge, and just outside the DTG17's
      // rounding to a whole day (5.1e-9 day is 0.44 ms: the seconds round up).
      {2558.0 - 1e-9, "1957/001 0000 00.000", "1957/001.00000000", nullptr, nullptr, nullptr, nullptr},
      {2558.0 - 5.1e-9, "1957/001 0000 00.000", "1956/366.99999999", "57001000000.000", nullptr,
       nullptr, nullptr},
      {27029.999999999, "2024/002 0000 00.000", "2024/002.00000000", nullptr, nullptr, nullptr,
       "2024Jan02000000.000"},
      // Year 2000 prints as "00".
      {18264.0, "2000/002 0000 00.000", nullptr, "00002000000.000", "2000002000000.000",
       "00002000000000", nullptr},
      // The split's day 366 of 2100: no month name for it.
      {55153.0, "2100/366 0000 00.000", "2100/366.00000000", "00366000000.000", nullptr, nullptr,
       "2100***01000000.000"},
      {55153.999, "2100/366 2358 33.600", nullptr, nullptr, nullptr, nullptr, "2100***01235833.600"},
      {55152.5, nullptr, nullptr, nullptr, nullptr, nullptr, "2100Dec31120000.000"},
      // A leap day, and a last millisecond of a minute carried into the hour.
      {27088.25, "2024/060 0600 00.000", "2024/060.25000000", "24060060000.000", nullptr, nullptr,
       "2024Feb29060000.000"},
      {27088.0 + (3599.9996 / 86400), "2024/060 0100 00.000", nullptr, "24060010000.000", nullptr,
       nullptr, "2024Feb29010000.000"},
  };
  // clang-format on
  for (const LayoutCase& c : kCases) expect_layouts(c);
}

TEST(Dtg, FieldsThatDoNotFitAreAsterisks) {
  // clang-format off
  const LayoutCase kCases[] = {
      // Year 10000 (the split runs some days behind by then; the time of day
      // is still the instant's).
      {3e6, "****/202 0000 00.000", "****/202.00000000", "63202000000.000", "****202000000.000",
       "63202000000000", "****Jul21000000.000"},
      // Beyond the split's day count, and not a number: no field is known.
      {2147483647.0, "****/*** **** **.***", "****/***.********", "***********.***",
       "*************.***", "**************", "***************.***"},
      {1e300, "****/*** **** **.***", "****/***.********", "***********.***", "*************.***",
       "**************", "***************.***"},
      {kInf, "****/*** **** **.***", "****/***.********", "***********.***", nullptr, nullptr,
       "***************.***"},
      {kNaN, "****/*** **** **.***", "****/***.********", "***********.***", "*************.***",
       "**************", "***************.***"},
  };
  // clang-format on
  for (const LayoutCase& c : kCases) expect_layouts(c);
  // The last day the split still counts: only the year is too wide.
  const std::string lastCountedDay = text(vellamor::ds50todate20(2147483646.5));
  EXPECT_EQ(lastCountedDay.substr(0, 5), "****/");
  EXPECT_EQ(lastCountedDay.substr(8), " 1200 00.000");
}

TEST(Dtg, NullOutputIsSkipped) {
  UTCToDTG15(27029.5, nullptr);
  UTCToDTG17(27029.5, nullptr);
  UTCToDTG19(27029.5, nullptr);
  UTCToDTG20(27029.5, nullptr);
}

// ---- Against ERFA ------------------------------------------------------------

constexpr double kDs50ZeroJd = 2433281.5;  // ds50 0.0 as a Julian date
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int day_of_year(int year, int month, int day) {
  double jd0 = 0.0, jdDate = 0.0, jdJanuary1 = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &jd0, &jdDate), 0);
  EXPECT_EQ(eraCal2jd(year, 1, 1, &jd0, &jdJanuary1), 0);
  return static_cast<int>(jdDate - jdJanuary1) + 1;
}

double ds50_of(int year, int month, int day, double secondOfDay) {
  double jd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &jd0, &mjd), 0);
  return (mjd - 33281.0) + secondOfDay / 86400.0;
}

std::string print(const char* format, auto... fields) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, fields...);
  return std::string(buffer, static_cast<std::size_t>(length));
}

struct ReferenceTexts {
  std::string dtg20, dtg17, dtg15, yydtg15, dtg14, dtg19;
  bool millisecondsClear;  // the instant is not near a half millisecond
  bool dayFractionClear;   // nor near a half of 1e-8 day
};

// The layouts of ds50 written from ERFA's fields: eraD2dtf rounds to the
// millisecond (scale "TT": days of 86400 s, as ours), eraJd2cal gives the
// fraction of the day for the DTG17.
ReferenceTexts reference(double ds50) {
  ReferenceTexts ref;
  int year = 0, month = 0, day = 0, hms[4] = {};
  EXPECT_EQ(eraD2dtf("TT", 3, kDs50ZeroJd, ds50, &year, &month, &day, hms), 0);
  const int doy = day_of_year(year, month, day);
  ref.dtg20 = print("%04d/%03d %02d%02d %02d.%03d", year, doy, hms[0], hms[1], hms[2], hms[3]);
  ref.dtg15 = print("%02d%03d%02d%02d%02d.%03d", year % 100, doy, hms[0], hms[1], hms[2], hms[3]);
  ref.yydtg15 = print("%04d%03d%02d%02d%02d.%03d", year, doy, hms[0], hms[1], hms[2], hms[3]);
  ref.dtg14 = print("%02d%03d%02d%02d%02d%03d", year % 100, doy, hms[0], hms[1], hms[2], hms[3]);
  ref.dtg19 =
      print("%04d%s%02d%02d%02d%02d.%03d", year, kMonthNames[month - 1], day, hms[0], hms[1], hms[2], hms[3]);

  double fraction = 0.0;
  EXPECT_EQ(eraJd2cal(kDs50ZeroJd, ds50, &year, &month, &day, &fraction), 0);
  const double milliseconds = fraction * 86400000.0;
  ref.millisecondsClear = std::fabs(milliseconds - std::floor(milliseconds) - 0.5) > 0.01;
  const double units = fraction * 1e8;
  ref.dayFractionClear = std::fabs(units - std::floor(units) - 0.5) > 0.01;
  long long rounded = std::llround(units);
  if (rounded == 100000000) {
    rounded = 0;
    EXPECT_EQ(eraJd2cal(kDs50ZeroJd, ds50 + 0.5, &year, &month, &day, &fraction), 0);
  }
  ref.dtg17 = print("%04d/%03d.%08lld", year, day_of_year(year, month, day), rounded);
  return ref;
}

std::vector<double> grid_1956_to_2100() {
  std::vector<double> instants;
  // The last millisecond of days, minutes, hours and years, the half
  // millisecond either side of them, and leap days, in every year.
  const double kSecondsOfDay[] = {0.0,        0.0004,    43200.0,    86399.999,  86399.9994,
                                  86399.9996, 45659.999, 45659.9996, 50399.9996, 3723.4567};
  for (int year = 1956; year <= 2100; ++year) {
    const int kDates[][2] = {{1, 1}, {2, 28}, {2, 29}, {3, 1}, {6, 30}, {12, 31}};
    for (const auto& date : kDates) {
      if (date[0] == 2 && date[1] == 29 && (year % 4 != 0 || year == 2100)) continue;
      for (double second : kSecondsOfDay) {
        // The split's 2100 has a day 366; ERFA's day after 2100-12-31 is in 2101.
        if (year == 2100 && date[0] == 12 && second > 86399.9995) continue;
        instants.push_back(ds50_of(year, date[0], date[1], second));
      }
    }
  }
  // And instants spread over the whole range.
  std::mt19937_64 random(20240505);
  std::uniform_real_distribution<double> anyInstant(2192.0, 55153.0 - 1e-6);
  for (int i = 0; i < 40000; ++i) instants.push_back(anyInstant(random));
  return instants;
}

TEST(Dtg, EveryLayoutMatchesErfaFrom1956To2100) {
  int checked = 0;
  for (double ds50 : grid_1956_to_2100()) {
    const ReferenceTexts ref = reference(ds50);
    SCOPED_TRACE(testing::Message() << "ds50 " << std::hexfloat << ds50 << std::defaultfloat << " ("
                                    << ref.dtg20 << ")");
    if (ref.millisecondsClear) {
      EXPECT_EQ(text(vellamor::ds50todate20(ds50)), ref.dtg20);
      EXPECT_EQ(text(vellamor::ds50todate15(ds50)), ref.dtg15);
      EXPECT_EQ(text(vellamor::ds50toyydate15(ds50)), ref.yydtg15);
      EXPECT_EQ(text(vellamor::ds50todate14(ds50)), ref.dtg14);
      EXPECT_EQ(dtg19(ds50), ref.dtg19);
      ++checked;
    }
    if (ref.dayFractionClear) {
      EXPECT_EQ(text(vellamor::ds50todate17(ds50)), ref.dtg17);
    }
    if (testing::Test::HasFailure()) return;  // one instant's failures are enough to read
  }
  EXPECT_GT(checked, 40000);
}

}  // namespace
