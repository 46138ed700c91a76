// SPDX-License-Identifier: BSD-3-Clause
// UTC <-> TAI and UTC -> ET with one record per leap second 1972-2017,
// checked against ERFA on a dense grid and around every leap epoch
// (erfa_clock.h says how the two sides meet on UTC).
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "erfa_clock.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using namespace vellamor_test;

constexpr double kTolerance = 1e-6 / kDay;  // 1 microsecond

class TconAgainstErfa : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    leaps_ = read_leap_seconds();
    vellamor::cleartcon();
    for (const auto& leap : leaps_) ASSERT_EQ(TConAddOne(leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0), 0);
  }
  static void TearDownTestSuite() { vellamor::cleartcon(); }

  static void check_utc(double ds50UTC) {
    double u1 = 0, u2 = 0, a1 = 0, a2 = 0, t1 = 0, t2 = 0;
    erfa_utc_of_ds50(ds50UTC, u1, u2);
    ASSERT_GE(eraUtctai(u1, u2, &a1, &a2), 0);
    ASSERT_EQ(eraTaitt(a1, a2, &t1, &t2), 0);
    ASSERT_NEAR(UTCToTAI(ds50UTC), ds50_of_jd(a1, a2), kTolerance) << "UTC ds50 " << ds50UTC;
    ASSERT_NEAR(UTCToET(ds50UTC), ds50_of_jd(t1, t2), kTolerance) << "UTC ds50 " << ds50UTC;
  }

  static void check_tai(double ds50TAI) {
    const double whole = std::floor(ds50TAI);
    double u1 = 0, u2 = 0;
    ASSERT_GE(eraTaiutc(kDs50JulianDate + whole, ds50TAI - whole, &u1, &u2), 0);
    ASSERT_NEAR(TAIToUTC(ds50TAI), ds50_of_erfa_utc(u1, u2), kTolerance) << "TAI ds50 " << ds50TAI;
  }

  static std::vector<LeapSecond> leaps_;
};

std::vector<LeapSecond> TconAgainstErfa::leaps_;

TEST_F(TconAgainstErfa, LeapSecondListIsComplete) {
  ASSERT_EQ(leaps_.size(), 28u);
  EXPECT_EQ(leaps_.front().ds50UTC, ds50_of_fields(1972, 1, 1, 0.0));
  EXPECT_EQ(leaps_.front().taiMinusUTC, 10.0);
  EXPECT_EQ(leaps_.back().ds50UTC, ds50_of_fields(2017, 1, 1, 0.0));
  EXPECT_EQ(leaps_.back().taiMinusUTC, 37.0);
}

TEST_F(TconAgainstErfa, DenseGrid1972To2026) {
  const double start = ds50_of_fields(1972, 1, 1, 0.0);
  const double end = ds50_of_fields(2027, 1, 1, 0.0);
  // A step that is not a fraction of a day, so that every time of day is met.
  for (double t = start; t < end; t += 0.3741) {
    check_utc(t);
    check_tai(t + 40.0 / kDay);
  }
}

TEST_F(TconAgainstErfa, WithinAMillisecondOfEveryLeapEpoch) {
  const double ms = 1e-3 / kDay;
  for (std::size_t i = 0; i < leaps_.size(); ++i) {
    const double e = leaps_[i].ds50UTC;
    SCOPED_TRACE(testing::Message() << "leap epoch " << e);
    // Before 1972 UTC ran at a drifting offset that no record describes.
    for (double d : {-1.0, -0.5, -0.002, 0.0, 0.002, 0.5, 1.0}) {
      if (i > 0 || d >= 0.0) check_utc(e + d * ms);
    }
    // TAI around the start of the new offset, through the inserted second
    // (whose instants convert into the first UTC second after the epoch).
    // The exact end of the inserted second is left out: ERFA's iteration
    // lands a hair before it, on 23:59:60.999999999, which reads as one
    // second after the epoch, while the instant itself is the epoch.
    const double newStart = e + leaps_[i].taiMinusUTC / kDay;
    const double previous = i == 0 ? 0.0 : leaps_[i - 1].taiMinusUTC;
    const double oldStart = e + previous / kDay;
    for (double d : {-1.0, -0.5, -0.002, 0.002, 0.5, 1.0}) {
      if (i > 0 || d >= 0.0) check_tai(newStart + d * ms);
      if (i > 0) check_tai(oldStart + d * ms);
    }
    if (i > 0) check_tai(oldStart);
    if (i > 0) check_tai((oldStart + newStart) / 2);
  }
}

// The search over the leap table against std::upper_bound over its epochs,
// the result bit for bit: random instants 1960-2040, every epoch and the
// doubles beside it, before the first and after the last record, NaN and
// the infinities. Before the first epoch the first record stands. Both
// the conversion on the shared table and the search on the records alone.
TEST_F(TconAgainstErfa, LeapTableSearchMatchesUpperBound) {
  std::vector<double> epochs;
  std::vector<vellamor::Tconstrecord> records;
  for (const auto& leap : leaps_) {
    epochs.push_back(leap.ds50UTC);
    records.push_back({leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0});
  }
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> instants = {std::numeric_limits<double>::quiet_NaN(),
                                  inf,
                                  -inf,
                                  0.0,
                                  -0.0,
                                  epochs.front() - 3000.0,
                                  epochs.back() + 1e6};
  for (double e : epochs) {
    instants.insert(instants.end(), {e, std::nextafter(e, -inf), std::nextafter(e, inf), e - 0.5, e + 0.5});
  }
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> years1960to2040(3652.0, 32873.0);
  for (int i = 0; i < 20000; ++i) instants.push_back(years1960to2040(random));

  for (double t : instants) {
    const auto next = std::upper_bound(epochs.begin(), epochs.end(), t);
    const std::size_t expected = std::isnan(t) || next == epochs.begin() ? 1 : next - epochs.begin();
    ASSERT_EQ(vellamor::findrecidxtcons(records, t), expected) << "t " << t;
    const double tai = UTCToTAI(t);
    const double want = t + leaps_[expected - 1].taiMinusUTC / kDay;
    if (std::isnan(t)) {
      ASSERT_TRUE(std::isnan(tai));
    } else {
      ASSERT_EQ(tai, want) << "t " << t;
    }
  }
}

}  // namespace
