// SPDX-License-Identifier: BSD-3-Clause
// Greenwich sidereal angle: the quadratic on small constant sets, the handle
// rule, and the catalogue sets against independent expressions of mean
// sidereal time (ERFA's IAU 1982 GMST for FK5, Newcomb's for FK4).
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "palundra/palundra.h"
#include "vellamor/sidereal.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDs50ZeroJd = 2433281.5;  // ds50 0.0 as a Julian date

int64_t handle_of(const std::array<double, 3>& constants) {
  return reinterpret_cast<int64_t>(constants.data());
}

TEST(Sidereal, QuadraticFromAConstantSet) {
  const struct {
    std::array<double, 3> constants;  // c1, c2, theta0
    double ds50;
    double angle;
  } kCases[] = {
      {{0.01, 0.0, 1.0}, 7305.0, 1.0},
      {{0.01, 0.0, 7.0}, 7305.0, 0.7168146928204138},  // reduced by one turn
      {{0.01, 0.0, 1.0}, 7306.25, 2.5832963267948967},
      {{0.01, 0.0, 1.0}, 7304.75, 5.70988898038469},  // before the reference day
      {{0.01, 0.001, 1.0}, 7315.0, 1.2000000000000002},
      {{0.0, 0.0, 0.0}, 7305.0 + 1000.5, 3.141592653589793},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "theta0 " << c.constants[2] << " c2 " << c.constants[1] << " ds50 "
                                    << c.ds50);
    EXPECT_NEAR(vellamor::getthgr(c.ds50, c.constants), c.angle, 4e-15);
    EXPECT_NEAR(ThetaGrnwch(handle_of(c.constants), c.ds50), c.angle, 4e-15);
  }
}

TEST(Sidereal, HandleZeroIsNotReadAndGivesNaN) {
  EXPECT_TRUE(std::isnan(ThetaGrnwch(0, 27029.5)));
  EXPECT_TRUE(std::isnan(vellamor::getthgr(27029.5, int64_t{0})));
}

TEST(Sidereal, AnglesStayInOneTurn) {
  const std::array<double, 3> constants{0.0172, 5e-15, 6.2};
  for (double ds50 : {-1e7, -3.5, 7305.0, 7305.999999, 27029.5, 1e6, 5e9}) {
    SCOPED_TRACE(testing::Message() << "ds50 " << ds50);
    const double angle = vellamor::getthgr(ds50, constants);
    EXPECT_GE(angle, 0.0);
    EXPECT_LT(angle, kTwoPi);
  }
  EXPECT_TRUE(std::isnan(vellamor::getthgr(std::numeric_limits<double>::quiet_NaN(), constants)));
  EXPECT_TRUE(std::isnan(vellamor::getthgr(std::numeric_limits<double>::infinity(), constants)));
}

TEST(Sidereal, CatalogueExportsUseTheSetsOfGetfk) {
  for (int32_t selector : {4, 5}) {
    int64_t fkPtr = 0;
    palundra::getfk(selector, fkPtr);
    ASSERT_NE(fkPtr, 0) << "selector " << selector;
    for (double ds50 : {2192.0, 7305.0, 27029.5, 55152.75}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << " ds50 " << ds50);
      const double viaExport = selector == 4 ? ThetaGrnwchFK4(ds50) : ThetaGrnwchFK5(ds50);
      EXPECT_EQ(viaExport, ThetaGrnwch(fkPtr, ds50));
    }
  }
}

// Signed difference of two angles, folded into (-pi, pi].
double angle_difference(double a, double b) { return std::remainder(a - b, kTwoPi); }

// The cubic term of the IAU 1982 expression (-6.2e-6 s T^3, T in Julian
// centuries from J2000), as a function of the days since ds50 7305.0: the one
// term a quadratic about 1969-12-31 leaves out.
double gmst82_cubic_term(double daysSinceReference) {
  const double d = daysSinceReference / 36525.0;
  return -6.2e-6 * d * d * d * (kTwoPi / 86400.0);
}

// Instants 1956-2100 at many times of day.
template <typename Check>
void for_instants_1956_to_2100(Check check) {
  for (double ds50 = 2192.0; ds50 < 55153.0; ds50 += 1.37) check(ds50);
  for (double ds50 : {2192.0, 7305.0, 7304.999999, 18262.5, 55152.999999}) check(ds50);
}

TEST(Sidereal, Fk5AgreesWithErfaGmst82) {
  double largest = 0.0;
  for_instants_1956_to_2100([&](double ds50) {
    const double erfa = eraGmst82(kDs50ZeroJd, ds50);
    const double ours = ThetaGrnwchFK5(ds50);
    const double difference = angle_difference(ours, erfa);
    ASSERT_LE(std::fabs(difference), 2e-9) << "ds50 " << ds50;
    // Nothing but the cubic term separates the two.
    ASSERT_NEAR(difference, -gmst82_cubic_term(ds50 - 7305.0), 2e-12) << "ds50 " << ds50;
    largest = std::max(largest, std::fabs(difference));
  });
  EXPECT_GT(largest, 9e-10);  // the cubic term near 2100
}

// Newcomb's mean sidereal time, 6h 38m 45.836s + 8640184.542 s T +
// 0.0929 s T^2 + the UT of the day, T in Julian centuries from 1900
// January 0.5 (JD 2415020.0), evaluated directly in long double.
double newcomb_angle(double ds50) {
  const long double day = std::floor(static_cast<long double>(ds50));
  const long double timeOfDay = static_cast<long double>(ds50) - day;
  const long double t = (static_cast<long double>(ds50) + (kDs50ZeroJd - 2415020.0L)) / 36525.0L;
  const long double seconds = 23925.836L + 8640184.542L * t + 0.0929L * t * t;
  const long double turns = seconds / 86400.0L + timeOfDay;
  return static_cast<double>((turns - std::floor(turns)) * (2.0L * 3.14159265358979323846264338L));
}

TEST(Sidereal, Fk4AgreesWithNewcombsExpression) {
  for_instants_1956_to_2100([](double ds50) {
    ASSERT_NEAR(angle_difference(ThetaGrnwchFK4(ds50), newcomb_angle(ds50)), 0.0, 2e-12) << "ds50 " << ds50;
  });
}

}  // namespace
