// SPDX-License-Identifier: BSD-3-Clause
// Split-TAI arithmetic: conversions, offsets with their carries, the
// sentinels, differences and comparisons, also near the 64-bit limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "vellamor/splittai.h"

namespace {

using vellamor::Splittai;

// The signed range is lopsided: -kMax is kMin + 1. The ancient sentinel is -kMax, so exactly one
// whole second, kMin, lies below it, and several cases below depend on that.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::lowest();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares the two stored fields exactly rather than through the library's own operator==, so a
// fault in the comparison cannot hide one in the arithmetic. A NaN fraction can never pass here,
// which is why the NaN cases test wholeSec and std::isnan separately.
void expect_fields(Splittai got, Splittai want) {
  EXPECT_EQ(got.wholeSec, want.wholeSec);
  EXPECT_EQ(got.fracSec, want.fracSec);
}

TEST(Splittai, NewValueAndSentinels) {
  expect_fields(Splittai{}, {0, 0.0});
  expect_fields(vellamor::future, {kMax, 0.0});
  expect_fields(vellamor::ancient, {-kMax, 0.0});
}

// The whole part is rounded down, so the fraction stays non-negative for negative days too. 1/1024
// day is 84.375 s and splits into 84 and 0.375 without rounding. -1e-22 day is -8.64e-18 s:
// rounding down gives -1, the rest rounds to 1.0, and the carry brings the result to {0, 0.0}.
// 1.1e14 days is about 9.5e18 s, past kMax at about 9.22e18.
TEST(Splittai, FromAndToTaiDays) {
  const struct {
    double ds50;
    Splittai split;
  } kCases[] = {
      {27029.5, {2335348800, 0.0}},
      {1.0, {86400, 0.0}},
      {-0.25, {-21600, 0.0}},
      {1.0 / 1024.0, {84, 0.375}},
      // A fraction that comes out as 1.0 carries into the whole seconds.
      {-1e-22, {0, 0.0}},
      // Beyond the 64-bit range of seconds: the sentinels.
      {1.1e14, {kMax, 0.0}},
      {kInf, {kMax, 0.0}},
      {-1.1e14, {-kMax, 0.0}},
      {-kInf, {-kMax, 0.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ds50 " << c.ds50);
    expect_fields(vellamor::tosplittai(c.ds50), c.split);
  }
  EXPECT_EQ(vellamor::splittai2tai({-21600, 0.0}), -0.25);
  EXPECT_EQ(vellamor::splittai2tai({2335348800, 0.0}), 27029.5);
  const Splittai notANumber = vellamor::tosplittai(kNaN);
  EXPECT_EQ(notANumber.wholeSec, 0);
  EXPECT_TRUE(std::isnan(notANumber.fracSec));
}

// A negative total borrows a second: 0.25 - 0.5 is -0.25, stored as 99 and 0.75. An offset on
// future leaves it unchanged, while one on ancient is expected to give kMin, not ancient itself.
// An ordinary value pushed out of range becomes future or ancient.
TEST(Splittai, OffsetsCarryAndSaturate) {
  // clang-format off
  const struct {
    Splittai a;
    double seconds;  // added
    Splittai sum;
  } kCases[] = {
      {{100, 0.75}, 0.5, {101, 0.25}},
      {{100, 0.75}, -1.25, {99, 0.5}},
      {{100, 0.25}, -0.5, {99, 0.75}},
      {{-5, 0.5}, -0.5, {-5, 0.0}},
      {{100, 0.0}, -1e-17, {100, 0.0}},  // 1 - 1e-17 is 1.0: carried
      {vellamor::future, 1.0, vellamor::future},
      {vellamor::future, -1.0, vellamor::future},
      {vellamor::future, 0.5, vellamor::future},
      {vellamor::ancient, 1.0, {kMin, 0.0}},
      {vellamor::ancient, -1.0, {kMin, 0.0}},
      {{0, 0.0}, 1e19, vellamor::future},
      {{0, 0.0}, -1e19, vellamor::ancient},
      {{kMax - 1000000, 0.5}, 1e7, vellamor::future},
      {{0, 0.0}, kInf, vellamor::future},
      {{0, 0.0}, -kInf, vellamor::ancient},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.wholeSec << ", " << c.a.fracSec << ") + " << c.seconds);
    // Six spellings must give the same sum. plus_ takes the amount first, and the subtracting
    // forms get the negated amount, which loses nothing because negating a double is exact.
    expect_fields(vellamor::plus(c.a, c.seconds), c.sum);
    expect_fields(vellamor::plus_(c.seconds, c.a), c.sum);
    expect_fields(vellamor::minus_(c.a, -c.seconds), c.sum);
    expect_fields(c.a + c.seconds, c.sum);
    expect_fields(c.seconds + c.a, c.sum);
    expect_fields(c.a - (-c.seconds), c.sum);
  }
  // A NaN amount keeps the whole seconds and shows in the fraction.
  const Splittai notANumber = vellamor::plus({100, 0.25}, kNaN);
  EXPECT_EQ(notANumber.wholeSec, 100);
  EXPECT_TRUE(std::isnan(notANumber.fracSec));
}

// Wholes stay within 4e12, far from the limits, so no saturation disturbs the check. The wholes
// are subtracted as integers first, because near 4e12 a double steps by about 0.0005 s, too coarse
// for the 1e-9 tolerance.
TEST(Splittai, OffsetsStayNormalisedAndExact) {
  std::mt19937_64 random(2335348800);
  std::uniform_int_distribution<int64_t> anyWhole(-4'000'000'000'000, 4'000'000'000'000);
  std::uniform_real_distribution<double> anyFraction(0.0, 1.0);
  std::uniform_real_distribution<double> anyOffset(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    const Splittai a{anyWhole(random), anyFraction(random)};
    // Every third offset brings the fraction a hair below zero.
    const double seconds = i % 3 == 0 ? -a.fracSec - std::ldexp(1.0, -(i % 64)) : anyOffset(random);
    // At i = 3 the amount is -fracSec - 0.125, so the whole drops by one and the fraction is about
    // 0.875. At i = 63 the added 2^-63 is usually lost in rounding and the fraction comes out as
    // 0.
    const Splittai sum = a + seconds;
    SCOPED_TRACE(testing::Message() << "(" << a.wholeSec << ", " << a.fracSec << ") + " << seconds);
    ASSERT_GE(sum.fracSec, 0.0);
    // The bound is strict because a tiny negative remainder plus one can round to exactly 1.0,
    // which has to be carried.
    ASSERT_LT(sum.fracSec, 1.0);
    // The whole seconds move by a whole number; the total by the offset.
    ASSERT_NEAR(static_cast<double>(sum.wholeSec - a.wholeSec) + (sum.fracSec - a.fracSec), seconds, 1e-9);
  }
}

// Near 2^63 doubles are 1024 apart, so converting each whole before subtracting would lose the
// one-second differences. The last case, 2^64 - 2, does not fit in int64_t either and is expected
// rounded to 2^64.
TEST(Splittai, Differences) {
  const struct {
    Splittai a, b;
    double difference;
  } kCases[] = {
      {{100, 0.75}, {90, 0.5}, 10.25},
      {{90, 0.5}, {100, 0.75}, -10.25},
      // The whole seconds are subtracted exactly, also near the sentinels.
      {vellamor::future, {kMax - 1, 0.0}, 1.0},
      {vellamor::future, {kMax - 3, 0.5}, 2.5},
      {{kMin, 0.0}, vellamor::ancient, -1.0},
      {vellamor::future, vellamor::ancient, 1.8446744073709552e19},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.wholeSec << ", " << c.a.fracSec << ") - (" << c.b.wholeSec
                                    << ", " << c.b.fracSec << ")");
    EXPECT_EQ(vellamor::minus(c.a, c.b), c.difference);
    EXPECT_EQ(c.a - c.b, c.difference);
  }
}

TEST(Splittai, Comparisons) {
  const struct {
    Splittai a, b;
    bool eq, gt, lt;  // ne, ge and le follow as below
  } kCases[] = {
      {{5, 0.25}, {5, 0.25}, true, false, false},
      {{5, 0.5}, {5, 0.25}, false, true, false},
      {{4, 0.75}, {5, 0.25}, false, false, true},
      {vellamor::future, {5, 0.0}, false, true, false},
      {vellamor::ancient, {5, 0.0}, false, false, true},
      // Next to the sentinels, one second apart.
      {vellamor::future, {kMax - 1, 0.0}, false, true, false},
      {{kMin, 0.0}, vellamor::ancient, false, false, true},
      {{kMax - 1, 0.75}, {kMax - 1, 0.5}, false, true, false},
      // Unnormalised: the same instant with unequal fields.
      {{1, 0.0}, {0, 1.0}, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.wholeSec << ", " << c.a.fracSec << ") vs (" << c.b.wholeSec
                                    << ", " << c.b.fracSec << ")");
    // True only for the unnormalised row, where {1, 0.0} and {0, 1.0} are neither equal nor
    // ordered. There ge and le must be false as well, so ge cannot be replaced by "not lt", nor le
    // by "not gt".
    const bool sameInstantUnequalFields = !c.eq && !c.gt && !c.lt;
    EXPECT_EQ(vellamor::eq(c.a, c.b), c.eq);
    EXPECT_EQ(vellamor::ne(c.a, c.b), !c.eq);
    EXPECT_EQ(vellamor::gt(c.a, c.b), c.gt);
    EXPECT_EQ(vellamor::lt(c.a, c.b), c.lt);
    EXPECT_EQ(vellamor::ge(c.a, c.b), !sameInstantUnequalFields && !c.lt);
    EXPECT_EQ(vellamor::le(c.a, c.b), !sameInstantUnequalFields && !c.gt);
    EXPECT_EQ(c.a == c.b, c.eq);
    EXPECT_EQ(c.a != c.b, !c.eq);
    EXPECT_EQ(c.a > c.b, c.gt);
    EXPECT_EQ(c.a < c.b, c.lt);
    // Checked against the named functions, whose results were compared with the table just above.
    EXPECT_EQ(c.a >= c.b, vellamor::ge(c.a, c.b));
    EXPECT_EQ(c.a <= c.b, vellamor::le(c.a, c.b));
  }
}

TEST(Splittai, NaNFractionComparesOnlyUnequal) {
  const Splittai a{5, kNaN};
  // The list includes a itself, so a value with a NaN fraction is unequal even to its own copy.
  // With future the whole seconds differ, yet a < b must still be false: the whole seconds alone
  // may not decide the order.
  for (const Splittai& b : {a, Splittai{5, 0.0}, vellamor::future}) {
    SCOPED_TRACE(testing::Message() << "(" << b.wholeSec << ", " << b.fracSec << ")");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a >= b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a <= b);
  }
}

}  // namespace
