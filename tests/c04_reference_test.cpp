// SPDX-License-Identifier: BSD-3-Clause
// An independent reference for the reader: a type-4 file made from the IERS
// EOP C04 series (tools/make_c04_tcon.py) is loaded, and UT1 at random
// instants is compared with the linear interpolation of the C04 values
// themselves, TAI-UTC with ERFA's leap-second table, and the polar motion
// with linear interpolation between the records in force.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

// Columns of the file: UT1-UTC with 5 decimals, the rate with 3 decimals of
// ms/day (at most 0.0005 ms off over a day), polar motion with 4 decimals;
// plus rounding of ds50 arithmetic near 24000 days (3e-7 s).
constexpr double kUt1ToleranceSeconds = 5e-6 + 5e-7 + 1e-6;
constexpr double kPolarToleranceArcsec = 5e-5 + 1e-9;

struct C04Day {
  int year, month, day;
  double ds50;    // 0h UTC
  double x, y;    // arcsec
  double ut1Utc;  // s
  double taiUtc;  // s, from ERFA
};

std::vector<C04Day> read_c04_days() {
  std::ifstream in(VELLAMOR_TEST_DATA_DIR "/c04_excerpt.txt");
  std::vector<C04Day> days;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    C04Day d{};
    double mjd = 0.0;
    fields >> d.year >> d.month >> d.day >> mjd >> d.x >> d.y >> d.ut1Utc;
    d.ds50 = mjd - 33281.0;  // 1950-01-01 00:00 is MJD 33282, ds50 1.0
    EXPECT_EQ(eraDat(d.year, d.month, d.day, 0.0, &d.taiUtc), 0);
    days.push_back(d);
  }
  return days;
}

class C04Reference : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TConRemoveAll();
    ASSERT_EQ(TConLoadFile(VELLAMOR_TEST_DATA_DIR "/c04_excerpt.tcon"), 0);
  }
  static void TearDownTestSuite() { TConRemoveAll(); }

  void SetUp() override {
    days_ = read_c04_days();
    ASSERT_GT(days_.size(), 600u);
  }

  // The day whose 0h UTC is the last at or before t.
  std::size_t day_index(double t) const {
    std::size_t i = 0;
    while (i + 1 < days_.size() && days_[i + 1].ds50 <= t) ++i;
    return i;
  }

  std::vector<C04Day> days_;
};

TEST_F(C04Reference, TableSpansTheSeries) {
  int32_t count = 0;
  double first = 0.0, last = 0.0;
  TConTimeSpan(&count, &first, &last);
  EXPECT_EQ(count, static_cast<int32_t>(days_.size()));
  EXPECT_EQ(first, days_.front().ds50);
  EXPECT_EQ(last, days_.back().ds50);
}

TEST_F(C04Reference, UT1MatchesLinearInterpolationOfTheSeries) {
  std::mt19937_64 random(20170101);
  std::uniform_real_distribution<double> instant(days_.front().ds50, days_.back().ds50);
  std::vector<double> instants(2000);
  for (double& t : instants) t = instant(random);
  // Both sides of both leap seconds, and the record epochs themselves.
  for (const auto& d : days_) {
    if (d.month == 7 && d.day == 1 && d.year == 2015) instants.insert(instants.end(), {d.ds50 - 1e-6, d.ds50});
    if (d.month == 1 && d.day == 1 && d.year == 2017) instants.insert(instants.end(), {d.ds50 - 1e-6, d.ds50});
  }
  for (std::size_t i = 0; i + 1 < days_.size(); i += 50) instants.push_back(days_[i].ds50);

  for (double t : instants) {
    const std::size_t i = day_index(t);
    const C04Day& a = days_[i];
    const C04Day& b = days_[std::min(i + 1, days_.size() - 1)];
    // UT1-TAI is continuous across a leap second; UT1-UTC steps with TAI-UTC.
    const double f = b.ds50 > a.ds50 ? (t - a.ds50) / (b.ds50 - a.ds50) : 0.0;
    const double ut1Tai = (a.ut1Utc - a.taiUtc) + ((b.ut1Utc - b.taiUtc) - (a.ut1Utc - a.taiUtc)) * f;
    const double want = ut1Tai + a.taiUtc;
    const double got = (UTCToUT1(t) - t) * 86400.0;
    ASSERT_NEAR(got, want, kUt1ToleranceSeconds)
        << "ds50 " << t << " (" << a.year << "-" << a.month << "-" << a.day << ")";
    EXPECT_NEAR((UTCToTAI(t) - t) * 86400.0, a.taiUtc, 1e-6) << "ds50 " << t;
  }
}

TEST_F(C04Reference, PolarMotionFollowsTheInterpolationRule) {
  std::mt19937_64 random(20150701);
  std::uniform_real_distribution<double> instant(days_.front().ds50, days_.back().ds50 + 3.0);
  std::vector<double> instants(2000);
  for (double& t : instants) t = instant(random);
  // In the first record's day and after the last record nothing is
  // interpolated.
  instants.insert(instants.end(),
                  {days_[0].ds50 - 2.0, days_[0].ds50 + 0.5, days_[1].ds50 + 0.5, days_.back().ds50 + 0.25});
  const std::size_t last = days_.size() - 1;
  for (double t : instants) {
    const std::size_t i = day_index(t);
    double wantX = days_[i].x, wantY = days_[i].y;
    if (i != 0 && i != last) {
      const double f = (t - days_[i].ds50) / (days_[i + 1].ds50 - days_[i].ds50);
      wantX += (days_[i + 1].x - days_[i].x) * f;
      wantY += (days_[i + 1].y - days_[i].y) * f;
    }
    double taiUtc = 0, ut1Utc = 0, rate = 0, x = 0, y = 0;
    UTCToTConRec(t, &taiUtc, &ut1Utc, &rate, &x, &y);
    SCOPED_TRACE(testing::Message() << "ds50 " << t << ", record " << i + 1);
    ASSERT_NEAR(x, wantX, kPolarToleranceArcsec);
    ASSERT_NEAR(y, wantY, kPolarToleranceArcsec);
    EXPECT_EQ(taiUtc, days_[i].taiUtc);
    EXPECT_NEAR(ut1Utc, days_[i].ut1Utc, 5e-6 + 1e-12);  // the record's value, not advanced
  }
}

}  // namespace
