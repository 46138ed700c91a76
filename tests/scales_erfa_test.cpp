// SPDX-License-Identifier: BSD-3-Clause
// Every scale to every other, checked against ERFA: TDB - TT against eraDtdb
// at the geocentre over 1800-2200, the TCG and TCB relations against
// eraTttcg / eraTcgtt / eraTdbtcb / eraTcbtdb, and the whole 8 x 8 matrix of
// conversions 1972-2100 against ERFA's chain from TAI (eraTaiutc, eraTaiut1,
// eraTaitt, eraTttdb with eraDtdb, eraTttcg, eraTdbtcb; GPS = TAI - 19 s by
// its definition), with the built-in timing constants. Round trips are
// exact to 1 microsecond everywhere, around every leap second included.
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "erfa_clock.h"
#include "vellamor/scales.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using namespace vellamor_test;
using vellamor::Scale;

constexpr double kMicrosecond = 1e-6 / kDay;
constexpr double kNanosecond = 1e-9;  // s
constexpr std::array<Scale, 8> kScales = {Scale::utc, Scale::tai, Scale::tt,  Scale::ut1,
                                          Scale::tdb, Scale::tcg, Scale::tcb, Scale::gps};

std::string name(Scale scale) { return std::string(vellamor::scale_name(scale)); }

// Two-part Julian dates with a small second part, so that ERFA's offsets
// keep their nanoseconds.
struct Jd {
  double whole;
  double part;
};

Jd split(double ds50) {
  const double day = std::floor(ds50);
  return {kDs50JulianDate + day, ds50 - day};
}

double ds50_of(Jd jd) { return ds50_of_jd(jd.whole, jd.part); }

// (result - given) in seconds, from the parts.
double offset_seconds(Jd given, double whole, double part) {
  return ((whole - given.whole) + (part - given.part)) * kDay;
}

double dtdb(double ds50) {
  const Jd jd = split(ds50);
  return eraDtdb(jd.whole, jd.part, 0.0, 0.0, 0.0, 0.0);
}

TEST(ScaleRelations, TdbMinusTtAgreesWithErfaDtdbAtTheGeocentre1800To2200) {
  const double start = ds50_of_fields(1800, 1, 1, 0.0);
  const double end = ds50_of_fields(2201, 1, 1, 0.0);
  double worst = 0.0;
  // A step that is no fraction of a day or of the leading periods.
  for (double t = start; t < end; t += 1.618033) {
    const double erfa = dtdb(t);
    ASSERT_NEAR(vellamor::tdb_minus_tt(t), erfa, 10 * kNanosecond) << "ds50 " << t;
    ASSERT_NEAR(vellamor::tt_minus_tdb(t), -erfa, 10 * kNanosecond) << "ds50 " << t;
    worst = std::fmax(worst, std::fabs(vellamor::tdb_minus_tt(t) - erfa));
  }
  // The same terms summed the same way: far closer than the 10 ns asked.
  EXPECT_LT(worst, 1e-15);
  RecordProperty("worst_seconds", std::to_string(worst));
}

TEST(ScaleRelations, TdbRoundTripsWithinANanosecondLikeErfaTttdbAndTdbtt) {
  for (double t = ds50_of_fields(1800, 1, 1, 0.0); t < ds50_of_fields(2201, 1, 1, 0.0); t += 9.87654) {
    // Ours, in seconds: TT -> TDB -> TT.
    const double tdbSeconds = vellamor::tdb_minus_tt(t);
    const double back = tdbSeconds + vellamor::tt_minus_tdb(t + tdbSeconds / kDay);
    ASSERT_NEAR(back, 0.0, kNanosecond) << "ds50 TT " << t;
    // ERFA's pair, given dtdb at each end.
    const Jd tt = split(t);
    double tdb1 = 0, tdb2 = 0, tt1 = 0, tt2 = 0;
    ASSERT_EQ(eraTttdb(tt.whole, tt.part, dtdb(t), &tdb1, &tdb2), 0);
    ASSERT_EQ(eraTdbtt(tdb1, tdb2, dtdb(ds50_of_jd(tdb1, tdb2)), &tt1, &tt2), 0);
    ASSERT_NEAR(offset_seconds(tt, tt1, tt2), 0.0, kNanosecond);
    // Our TDB -> TT against eraTdbtt at the same TDB instant.
    const Jd tdb = split(ds50_of_jd(tdb1, tdb2));
    ASSERT_EQ(eraTdbtt(tdb.whole, tdb.part, dtdb(ds50_of(tdb)), &tt1, &tt2), 0);
    ASSERT_NEAR(vellamor::tt_minus_tdb(ds50_of(tdb)), offset_seconds(tdb, tt1, tt2), kNanosecond);
  }
}

TEST(ScaleRelations, TcgAndTcbAgreeWithErfaToANanosecond) {
  for (double t = ds50_of_fields(1800, 1, 1, 0.0); t < ds50_of_fields(2201, 1, 1, 0.0); t += 13.37) {
    const Jd jd = split(t);
    double a = 0, b = 0;
    ASSERT_EQ(eraTttcg(jd.whole, jd.part, &a, &b), 0);
    ASSERT_NEAR(vellamor::tcg_minus_tt(t), offset_seconds(jd, a, b), kNanosecond) << t;
    ASSERT_EQ(eraTcgtt(jd.whole, jd.part, &a, &b), 0);
    ASSERT_NEAR(vellamor::tt_minus_tcg(t), offset_seconds(jd, a, b), kNanosecond) << t;
    ASSERT_EQ(eraTdbtcb(jd.whole, jd.part, &a, &b), 0);
    ASSERT_NEAR(vellamor::tcb_minus_tdb(t), offset_seconds(jd, a, b), kNanosecond) << t;
    ASSERT_EQ(eraTcbtdb(jd.whole, jd.part, &a, &b), 0);
    ASSERT_NEAR(vellamor::tdb_minus_tcb(t), offset_seconds(jd, a, b), kNanosecond) << t;
  }
  // At T0 the four coordinate scales read the same; TDB - TCB is TDB0 there.
  EXPECT_NEAR(vellamor::tcg_minus_tt(vellamor::kRelativisticEpochDs50), 0.0, 1e-15);
  EXPECT_NEAR(vellamor::tdb_minus_tcb(vellamor::kRelativisticEpochDs50), -6.55e-5, 1e-15);
}

// UT1 - TAI (s) at a TAI instant from the table (ERFA has none): the record
// in force by TAI, its UT1 - UTC carried along its rate to the UTC instant.
double ut1_minus_tai(double ds50TAI) {
  const vellamor::Tconstrecord r = vellamor::gettconsttai(ds50TAI);
  const double utc = ds50TAI - r.taiMinusUTC / kDay;
  return r.ut1MinusUTC + r.ut1Rate * (utc - r.ds50UTC) - r.taiMinusUTC;
}

// ERFA's TAI (two parts) of an instant given in a scale.
Jd erfa_tai_of(Scale from, double ds50) {
  const Jd given = split(ds50);
  double a = 0, b = 0, c = 0, d = 0;
  switch (from) {
    case Scale::tai: return given;
    case Scale::gps: return {given.whole, given.part + 19.0 / kDay};
    case Scale::utc:
      erfa_utc_of_ds50(ds50, c, d);
      EXPECT_GE(eraUtctai(c, d, &a, &b), 0);
      return {a, b};
    case Scale::ut1: {
      // UT1 - TAI at the instant sought: a fixed point, as the caller of
      // eraUt1tai must supply it.
      double dta = ut1_minus_tai(ds50);
      for (int step = 0; step < 4; ++step) dta = ut1_minus_tai(ds50 - dta / kDay);
      EXPECT_EQ(eraUt1tai(given.whole, given.part, dta, &a, &b), 0);
      return {a, b};
    }
    case Scale::tt: EXPECT_EQ(eraTttai(given.whole, given.part, &a, &b), 0); return {a, b};
    case Scale::tcg: EXPECT_EQ(eraTcgtt(given.whole, given.part, &c, &d), 0); break;
    case Scale::tdb: EXPECT_EQ(eraTdbtt(given.whole, given.part, dtdb(ds50), &c, &d), 0); break;
    case Scale::tcb:
      EXPECT_EQ(eraTcbtdb(given.whole, given.part, &a, &b), 0);
      EXPECT_EQ(eraTdbtt(a, b, dtdb(ds50_of_jd(a, b)), &c, &d), 0);
      break;
  }
  EXPECT_EQ(eraTttai(c, d, &a, &b), 0);  // from TT
  return {a, b};
}

// ERFA's ds50 in a scale of a TAI instant.
double erfa_from_tai(Scale to, Jd tai) {
  double a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(eraTaitt(tai.whole, tai.part, &c, &d), 0);  // TT, for the dynamical scales
  switch (to) {
    case Scale::tai: return ds50_of(tai);
    case Scale::gps: return ds50_of_jd(tai.whole, tai.part - 19.0 / kDay);
    case Scale::utc: EXPECT_GE(eraTaiutc(tai.whole, tai.part, &a, &b), 0); return ds50_of_erfa_utc(a, b);
    case Scale::ut1:
      EXPECT_EQ(eraTaiut1(tai.whole, tai.part, ut1_minus_tai(ds50_of(tai)), &a, &b), 0);
      return ds50_of_jd(a, b);
    case Scale::tt: return ds50_of_jd(c, d);
    case Scale::tcg: EXPECT_EQ(eraTttcg(c, d, &a, &b), 0); return ds50_of_jd(a, b);
    case Scale::tdb: EXPECT_EQ(eraTttdb(c, d, dtdb(ds50_of_jd(c, d)), &a, &b), 0); return ds50_of_jd(a, b);
    case Scale::tcb: {
      double e = 0, f = 0;
      EXPECT_EQ(eraTttdb(c, d, dtdb(ds50_of_jd(c, d)), &e, &f), 0);
      EXPECT_EQ(eraTdbtcb(e, f, &a, &b), 0);
      return ds50_of_jd(a, b);
    }
  }
  return 0.0;
}

double converted(Scale from, Scale to, double ds50) {
  double out = 0.0;
  EXPECT_EQ(vellamor::convert(from, to, ds50, out), vellamor::kConvertDone)
      << name(from) << " to " << name(to) << " of " << ds50;
  return out;
}

// One unit in the last place of a ds50.
double ulp(double ds50) { return std::nextafter(std::fabs(ds50), INFINITY) - std::fabs(ds50); }

class ScalesAgainstErfa : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vellamor::cleartcon();
    ASSERT_EQ(VellamorLoadBuiltin(), 0);
  }
  static void TearDownTestSuite() { vellamor::cleartcon(); }

  // Every pair at one TAI instant: the instant in each scale (by ERFA), then
  // ours from there into every scale against ERFA's from the same value,
  // and our round trip. insideInsertedSecond: the TAI instant lies in a
  // second that UTC repeats, which a UTC ds50 cannot name.
  static void check_matrix(double ds50TAI, bool insideInsertedSecond) {
    for (Scale from : kScales) {
      if (insideInsertedSecond && from == Scale::utc) continue;
      const double given = erfa_from_tai(from, split(ds50TAI));
      const Jd tai = erfa_tai_of(from, given);
      for (Scale to : kScales) {
        if (insideInsertedSecond && to == Scale::utc) continue;
        const double want = erfa_from_tai(to, tai);
        const double got = converted(from, to, given);
        // The ds50 holds ERFA's answer to half an ulp, ours is within half
        // an ulp of the exact sum: one ulp apart at most (0.6 us by 2100).
        ASSERT_NEAR(got, want, ulp(want) + 1e-9 / kDay) << name(from) << " " << given << " to " << name(to);
        ASSERT_NEAR(converted(to, from, got), given, kMicrosecond)
            << name(from) << " " << given << " to " << name(to) << " and back";
      }
    }
  }
};

TEST_F(ScalesAgainstErfa, EveryPairOnAGrid1972To2100) {
  const double start = ds50_of_fields(1972, 1, 1, 0.0) + 40.0 / kDay;
  const double end = ds50_of_fields(2101, 1, 1, 0.0);
  int instants = 0;
  for (double tai = start; tai < end; tai += 11.1317, ++instants) check_matrix(tai, false);
  EXPECT_GT(instants, 4000);
}

TEST_F(ScalesAgainstErfa, EveryPairAroundEveryLeapSecond) {
  const auto leaps = read_leap_seconds();
  ASSERT_EQ(leaps.size(), 28u);
  for (std::size_t i = 1; i < leaps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "leap epoch ds50 " << leaps[i].ds50UTC);
    const double inserted = leaps[i].ds50UTC + leaps[i - 1].taiMinusUTC / kDay;  // TAI at 23:59:60
    // Not the end of the inserted second itself: there UT1's two records
    // (before and after the leap) disagree by the rounding of their values,
    // microseconds, so which side ERFA's UT1 - TAI puts an instant on is a
    // coin toss (UtcRoundTripsThroughEveryScaleAtEveryLeapEpoch takes it).
    for (double seconds : {-1.5, -1.0, -0.5, -1e-3, 0.25, 0.5, 0.999, 1.01, 1.5, 2.0, 2.5}) {
      check_matrix(inserted + seconds / kDay, seconds >= 0.0 && seconds < 1.0);
    }
  }
}

// UTC at every leap epoch and a microsecond either side, through every
// scale and back: exact to 1 microsecond, never a second off.
TEST_F(ScalesAgainstErfa, UtcRoundTripsThroughEveryScaleAtEveryLeapEpoch) {
  for (const auto& leap : read_leap_seconds()) {
    for (double offset : {-1e-6, -0.3e-6, 0.0, 0.3e-6, 1e-6}) {
      const double utc = leap.ds50UTC + offset / kDay;
      for (Scale through : kScales) {
        ASSERT_NEAR(converted(through, Scale::utc, converted(Scale::utc, through, utc)), utc, kMicrosecond)
            << "UTC " << utc << " through " << name(through);
      }
    }
  }
}

}  // namespace
