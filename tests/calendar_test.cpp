// SPDX-License-Identifier: BSD-3-Clause
// Day count and calendar arithmetic: the routine-level edge cases, the C
// exports, and an independent check of every day 1956-2100 against ERFA;
// the civil dates and day numbers of the tools, against ERFA from 1600 to
// 2400.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calendar/civil_date.h"
#include "vellamor/calendar.h"
#include "vellamor/vellamor.h"

namespace {

// Infinity and NaN feed the absurd-instant cases below, where a plain cast to an integer would be
// undefined behaviour in C++, so the routines have to convert them by a rule of their own.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ds50 = JD - 2433281.5 = MJD - 33281 (1950-01-01 00:00 is MJD 33282).
double ds50_of_date(int year, int month, int day) {
  // eraCal2jd returns the date in two parts: a fixed 2400000.5 and the MJD of 0h on that day. The
  // second part alone is needed. For 1956-01-01 it is 35473, and 35473 - 33281 gives ds50 2192.
  double mjd0 = 0.0, mjd = 0.0;
  // The EXPECT form is needed because a function that returns a value cannot use ASSERT, which
  // expands to a bare return. A date ERFA refuses is therefore reported here, and the caller goes
  // on with whatever mjd holds.
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0) << year << "-" << month << "-" << day;
  return mjd - 33281.0;
}

// Checks the split on both sides of a year boundary. Day 366 of 1956 is ds50 2557 (2557 - 2191),
// and 2558 starts 1957. An instant 1e-9 day before the boundary already counts as 1957 with a day
// of year just under 1, while one 2e-9 day before it still belongs to 1956. Anything before 2192
// becomes day 1.0 of 1956.
TEST(Calendar, YearAndDayOfYearSplit) {
  // clang-format off
  const struct {
    double ds50;
    int32_t year;
    double dayOfYear;
  } kCases[] = {
      {2191.9, 1956, 1.0},           {2192.0, 1956, 1.0},          {2557.0, 1956, 366.0},
      {2558.0, 1957, 1.0},           {18628.0, 2000, 366.0},       {2558.0 - 1e-9, 1957, 0.999999999},
      {2558.0 - 2e-9, 1956, 366.999999998}, {55152.0, 2100, 365.0}, {55153.0, 2100, 366.0},
      {55154.0, 2101, 1.0},          {27029.5, 2024, 1.5},         {-1e300, 1956, 1.0},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ds50 " << c.ds50);
    int32_t year = 0;
    double day = 0.0;
    UTCToYrDays(c.ds50, &year, &day);
    EXPECT_EQ(year, c.year);
    EXPECT_NEAR(day, c.dayOfYear, 1e-9);
  }
}

// This split holds the year at 1956 but lets the day run on below 1: the day is simply ds50 -
// 2191, so 2191.5 gives 0.5 and 0.0 gives -2191. The split tested above returns 1.0 for such
// input.
TEST(Calendar, OldSplitHasNoFloor) {
  const struct {
    double ds50;
    double dayOfYear;
  } kCases[] = {{1.0, -2190.0}, {2557.0, 366.0}, {2191.5, 0.5}, {0.0, -2191.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ds50 " << c.ds50);
    int32_t year = 0;
    double day = 0.0;
    // The day comes before the year here, the reverse of UTCToYrDays. Both are numeric references,
    // so the order has to be watched when calls are copied from one routine to the other.
    vellamor::old_fyklok(c.ds50, day, year);
    EXPECT_EQ(year, 1956);
    EXPECT_DOUBLE_EQ(day, c.dayOfYear);
  }
}

// The case tables fill this type by position, so its fields must keep this order. The day of year
// is a whole number because the clock fields carry the fraction of the day.
struct Clock {
  int32_t year, dayOfYear, hour, minute;
  double second;
};

// Rounding has to carry through second, minute, hour, day and year together. An instant 0.4 ms
// before 1957 becomes 1957 day 1 00:00:00 even when nine decimals are asked for, while 0.6 ms
// before it stays 23:59:59.9994. Only closeness to a whole minute pulls an instant over in that
// way, as the 7.9996 s case shows.
TEST(Calendar, RoundedClockFields) {
  // numDecimals -1 selects dyklok (whole milliseconds).
  const struct {
    double ds50;
    int32_t numDecimals;
    Clock want;
    // Zero demands an exact result, used where the seconds must come out as 0. With nine decimals
    // the limit is 1e-6 s, because near ds50 27030 neighbouring doubles lie about 0.3 microseconds
    // apart.
    double tolerance;
  } kCases[] = {
      {2558.0 - 0.0004 / 86400, -1, {1957, 1, 0, 0, 0.0}, 0.0},
      {2558.0 - 0.0006 / 86400, -1, {1956, 366, 23, 59, 59.999}, 1e-12},
      {2558.0 - 0.0004 / 86400, 3, {1957, 1, 0, 0, 0.0}, 0.0},
      {2558.0 - 0.0006 / 86400, 3, {1956, 366, 23, 59, 59.999}, 1e-12},
      {2558.0 - 0.0004 / 86400, 9, {1957, 1, 0, 0, 0.0}, 0.0},
      {2558.0 - 0.0006 / 86400, 9, {1956, 366, 23, 59, 59.9994}, 1e-6},
      // 12:00:07.9996 is 0.4 ms before a whole second, not a whole minute.
      {27029.5 + 7.9996 / 86400, 9, {2024, 1, 12, 0, 7.9996}, 1e-6},
      {27030.0 - 0.4 / 86400, 0, {2024, 2, 0, 0, 0.0}, 0.0},
      // A negative count of decimals is taken as none.
      {27030.0 - 0.4 / 86400, -5, {2024, 2, 0, 0, 0.0}, 0.0},
      {2000.0, 9, {1956, 1, 0, 0, 0.0}, 0.0},
      {27154.67161909722, 3, {2024, 126, 16, 7, 7.890}, 1e-12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ds50 " << c.ds50 << " decimals " << c.numDecimals);
    Clock got{};
    // The value -1 is taken by this switch, so the case for a negative count of decimals has to
    // use another number, -5, to reach dyklok_2.
    if (c.numDecimals == -1) {
      vellamor::dyklok(c.ds50, got.year, got.dayOfYear, got.hour, got.minute, got.second);
    } else {
      vellamor::dyklok_2(c.ds50, c.numDecimals, got.year, got.dayOfYear, got.hour, got.minute, got.second);
    }
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.dayOfYear, c.want.dayOfYear);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_NEAR(got.second, c.want.second, c.tolerance);
  }
}

TEST(Calendar, AbsurdInstantsReturnPromptly) {
  // None of these may hang or trip the sanitizers; the fields stay in range
  // where the split defines one.
  for (double ds50 : {1e300, -1e300, kInf, -kInf, kNaN, 4e9, 2.2e9}) {
    // The counts run far past what a double can resolve: 10 to the power 400 is already infinite.
    // Together with instants such as 2.2e9, just above the largest 32-bit integer, they exercise
    // the range handling before each conversion to an integer.
    for (int32_t decimals : {-1, 0, 3, 9, 11, 12, 400}) {
      SCOPED_TRACE(testing::Message() << "ds50 " << ds50 << " decimals " << decimals);
      Clock got{};
      if (decimals == -1) {
        vellamor::dyklok(ds50, got.year, got.dayOfYear, got.hour, got.minute, got.second);
      } else {
        vellamor::dyklok_2(ds50, decimals, got.year, got.dayOfYear, got.hour, got.minute, got.second);
      }
      EXPECT_GE(got.year, 1956);
      EXPECT_GE(got.hour, 0);
      EXPECT_LE(got.hour, 23);
      EXPECT_GE(got.minute, 0);
      EXPECT_LE(got.minute, 59);
      // A NaN would fail both comparisons, so the range of the seconds is checked only when there
      // is a number. The other fields are integers and must be in range for each input.
      if (!std::isnan(got.second)) {
        EXPECT_GE(got.second, 0.0);
        EXPECT_LT(got.second, 60.0);
      }
      // fyklok clamps to 1956 day 1.0 below its floor, old_fyklok only the
      // year; each is checked on its own result.
      int32_t year = 0;
      double day = 0.0;
      vellamor::fyklok(ds50, day, year);
      EXPECT_GE(year, 1956) << "fyklok";
      // Written as "not below 1" and not as "at least 1" because a comparison with NaN is false: a
      // NaN day passes this form and would fail the other.
      EXPECT_FALSE(day < 1.0) << "fyklok day " << day;
      year = 0;
      vellamor::old_fyklok(ds50, day, year);
      EXPECT_GE(year, 1956) << "old_fyklok";
    }
  }
  // NaN follows the saturating conversion: whole days 0.
  Clock got{};
  vellamor::dyklok_2(kNaN, 9, got.year, got.dayOfYear, got.hour, got.minute, got.second);
  EXPECT_EQ(got.year, 1956);
  EXPECT_EQ(got.hour, 0);
  EXPECT_EQ(got.second, 0.0);
}

// Day 0 and negative days count back from the start of the month, so 2023-03-00 is day 59 and
// 2023-03--1 is day 58. A day beyond the end of its month and a month outside 1 to 12 give 0.
// January 0 gives 0 as well, so that result alone does not tell a refused date from a counted one.
TEST(Calendar, MonthAndDayOfYear) {
  // clang-format off
  const struct {
    int32_t year, month, dayOfMonth, dayOfYear;
  } kToDayOfYear[] = {
      {2023, 2, 29, 0}, {2024, 2, 29, 60}, {2100, 2, 29, 0}, {2000, 2, 29, 60}, {2023, 3, 0, 59},
      {2023, 1, 0, 0},  {2023, 12, 31, 365}, {2024, 12, 31, 366}, {2023, 0, 1, 0}, {2023, 13, 1, 0},
      {2023, -7, 1, 0}, {2023, 2147483647, 1, 0}, {2023, 3, -1, 58},
  };
  // clang-format on
  for (const auto& c : kToDayOfYear) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.dayOfMonth);
    EXPECT_EQ(vellamor::mmdd2jul(c.year, c.month, c.dayOfMonth), c.dayOfYear);
  }
  // In this direction nothing is refused. A day past the end of the year lands in month 13 with
  // the rest as its day (366 - 365 = 1 in 2023), and a day of 0 or less stays in January
  // unchanged.
  const struct {
    int32_t year, dayOfYear, month, dayOfMonth;
  } kToMonth[] = {
      {2024, 60, 2, 29},   {2023, 60, 3, 1},  {2023, 366, 13, 1},
      {2023, 0, 1, 0},     {2023, -5, 1, -5}, {2023, 2147483647, 13, 2147483647 - 365},
      {2024, 366, 12, 31},
  };
  for (const auto& c : kToMonth) {
    SCOPED_TRACE(testing::Message() << c.year << " day " << c.dayOfYear);
    int32_t month = 0, day = 0;
    vellamor::jul2mmdd(c.year, c.dayOfYear, month, day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.dayOfMonth);
  }
}

TEST(Calendar, YearWindowAndLeapRules) {
  const struct {
    int32_t year, fourDigits;
  } kWindow[] = {{0, 2000}, {49, 2049}, {50, 1950}, {99, 1999}, {100, 100}, {-1, 1999}, {2024, 2024}};
  for (const auto& c : kWindow) {
    // Both routines change their argument in place, so each gets its own copy. Years up to 49 have
    // 2000 added, which also turns -1 into 1999; 50 to 99 have 1900 added; from 100 on a year is
    // left as it is.
    int32_t y = c.year, z = c.year;
    vellamor::to4digyr(y);
    vellamor::fixyr(z);
    EXPECT_EQ(y, c.fourDigits) << c.year;
    EXPECT_EQ(z, c.fourDigits) << c.year;
  }
  for (int32_t year : {1600, 2000, 2024, 1996, -4, 0}) EXPECT_TRUE(vellamor::hleap(year)) << year;
  for (int32_t year : {1900, 2100, 2023, 1, -1, 100}) EXPECT_FALSE(vellamor::hleap(year)) << year;

  // clang-format off
  const struct {
    // A leap second is a second from 60 up to but not including 61, at 23:59 on the last day of
    // June or December. That day is 181 or 365, and 182 or 366 in a leap year, so day 365 of a
    // leap year (30 December) is refused. A second of 59.9999990 is not rounded up to 60.
    bool leapYear;
    int32_t dayOfYear, hour, minute;
    double second;
    bool want;
  } kLeapSecond[] = {
      {false, 365, 23, 59, 60.0, true},  {true, 365, 23, 59, 60.0, false},
      {true, 366, 23, 59, 60.5, true},   {false, 181, 23, 59, 60.0, true},
      {true, 182, 23, 59, 60.0, true},   {false, 365, 23, 59, 61.0, false},
      {false, 365, 23, 59, 59.9999990, false}, {false, 365, 22, 59, 60.0, false},
      {false, 123, 23, 59, 60.0, false},
  };
  // clang-format on
  for (const auto& c : kLeapSecond) {
    EXPECT_EQ(vellamor::isleapsecond(c.leapYear, c.dayOfYear, c.hour, c.minute, c.second), c.want)
        << c.leapYear << " day " << c.dayOfYear << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
}

// Years below 100 go through the two-digit window first, so 49 means 2049 and 50 means 1950. Day
// 1.0 of 2101 gives 55153.0, since 2100 has no leap day here; the split in the other direction
// calls that same number day 366 of 2100.
TEST(Calendar, FieldsToDs50) {
  const struct {
    int32_t year;
    double dayOfYear;
    double ds50;
  } kYearDays[] = {
      {1950, 1.0, 1.0},     {1956, 1.0, 2192.0}, {2024, 1.0, 27029.0}, {24, 1.0, 27029.0},
      {2101, 1.0, 55153.0}, {49, 1.0, 36161.0},  {50, 1.0, 1.0},       {2000, 1.0, 18263.0},
  };
  for (const auto& c : kYearDays) {
    EXPECT_DOUBLE_EQ(YrDaysToUTC(c.year, c.dayOfYear), c.ds50) << c.year << " " << c.dayOfYear;
  }
  // Year 100 is a four-digit year: far before 1950.
  EXPECT_LT(YrDaysToUTC(100, 1.0), -600000.0);
  EXPECT_DOUBLE_EQ(TimeComps1ToUTC(1995, 123, 12, 0, 0.0), 16559.5);
  // The hour is not limited to 23: hour 25 simply adds 25/24 of a day. Callers get no sign that it
  // was out of range, unlike a month or day that does not exist, which makes the whole result 0.0.
  EXPECT_DOUBLE_EQ(TimeComps1ToUTC(95, 123, 25, 0, 0.0), 16559.0 + 25.0 / 24.0);
  EXPECT_DOUBLE_EQ(TimeComps2ToUTC(24, 1, 1, 0, 0, 0.0), 27029.0);
  EXPECT_DOUBLE_EQ(TimeComps2ToUTC(2024, 1, 1, 0, 0, 0.0), 27029.0);
  EXPECT_EQ(TimeComps2ToUTC(2023, 2, 30, 0, 0, 0.0), 0.0);
  EXPECT_EQ(TimeComps2ToUTC(2023, 13, 1, 0, 0, 0.0), 0.0);
  // Extreme years: formed in 64 bits, no overflow.
  EXPECT_TRUE(std::isfinite(YrDaysToUTC(2147483647, 1.0)));
  // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
  // int, and the minus sign would be applied only after the literal had been read.
  EXPECT_TRUE(std::isfinite(YrDaysToUTC(-2147483647 - 1, 1.0)));
  EXPECT_GT(YrDaysToUTC(2147483647, 1.0), 7.8e11);
}

// The split makes ds50 55153 day 366 of 2100, and the month rule for a day past the end of the
// year then turns it into month 13, day 1. The next day number starts 2101.
TEST(Calendar, MonthDayExportAtEndOf2100) {
  int32_t year = 0, month = 0, day = 0, hour = -1, minute = -1;
  double second = -1.0;
  UTCToTimeComps2(55153.0, &year, &month, &day, &hour, &minute, &second);
  EXPECT_EQ(year, 2100);
  EXPECT_EQ(month, 13);
  EXPECT_EQ(day, 1);
  // Null outputs are skipped, the others still written.
  UTCToTimeComps2(27029.5, &year, nullptr, nullptr, &hour, nullptr, nullptr);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(hour, 12);
  UTCToYrDays(27029.5, nullptr, nullptr);
  UTCToTimeComps1(27029.5, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Every day 1956-01-01 .. 2100-12-31 at several times of day, both directions,
// against ERFA's Gregorian calendar.
TEST(Calendar, AgreesWithErfaEveryDay1956To2100) {
  const struct {
    int hour, minute;
    double second;
  } kTimes[] = {{0, 0, 0.0}, {6, 0, 0.0}, {12, 34, 56.789}, {23, 59, 59.5}};
  const double first = ds50_of_date(1956, 1, 1), last = ds50_of_date(2100, 12, 31);
  // Ties the helper's offset to the library's first day before the sweep begins. If the two
  // disagreed, the comparisons below would all fail for the same reason.
  ASSERT_EQ(first, 2192.0);
  int mismatches = 0;
  // Adding 1.0 to a whole number of this size is exact in a double, so the loop does not drift.
  // The limit of ten mismatches keeps a systematic error from printing a failure for each of the
  // 52961 days at four times; it is tested once a day, so a day that is begun is finished.
  for (double day = first; day <= last && mismatches < 10; day += 1.0) {
    int year = 0, month = 0, dayOfMonth = 0;
    double fraction = 0.0;
    ASSERT_EQ(eraJd2cal(2433281.5, day, &year, &month, &dayOfMonth, &fraction), 0);
    for (const auto& t : kTimes) {
      const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second;
      const double ds50 = day + seconds / 86400.0;
      const double back = TimeComps2ToUTC(year, month, dayOfMonth, t.hour, t.minute, t.second);
      int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0;
      double s = 0.0;
      UTCToTimeComps2(ds50, &y, &mo, &d, &h, &mi, &s);
      // The ds50 may differ by 1e-9 day, about 86 microseconds, and the seconds by 1e-5. The date,
      // hour and minute must match exactly, so the case at 59.5 s also shows that no rounding
      // spills into the next day.
      const bool ok = std::fabs(back - ds50) < 1e-9 && y == year && mo == month && d == dayOfMonth &&
                      h == t.hour && mi == t.minute && std::fabs(s - t.second) < 1e-5;
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << year << "-" << month << "-" << dayOfMonth << " " << t.hour << ":" << t.minute << ":"
                      << t.second << " -> ds50 " << back << " (want " << ds50 << "), split " << y << "-" << mo
                      << "-" << d << " " << h << ":" << mi << ":" << s;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Before 1949 the leap days follow the proleptic Gregorian calendar.
TEST(Calendar, AgreesWithErfaBefore1956) {
  // Only the way from fields to ds50 can be compared here, because the split returns nothing
  // before 1956. Days 1, 15 and 28 exist in each month, so no case is refused.
  for (int year = 1800; year <= 1955; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 15, 28}) {
        const double want = ds50_of_date(year, month, day);
        ASSERT_DOUBLE_EQ(TimeComps2ToUTC(year, month, day, 0, 0, 0.0), want)
            << year << "-" << month << "-" << day;
        ASSERT_DOUBLE_EQ(YrDaysToUTC(year, vellamor::mmdd2jul(year, month, day) + 0.5), want + 0.5)
            << year << "-" << month << "-" << day;
      }
    }
  }
}

// Every day 1600-01-01 .. 2400-12-31 (a few days before and after too, and
// the years around 1 BC) as MJD and back, the civil-date test, and the ds50
// of the day, against ERFA.
TEST(CivilDate, AgreesWithErfa) {
  using namespace vellamor::detail;
  int mismatches = 0;
  // An ASSERT inside a lambda leaves only the lambda. A day ERFA cannot convert is thus reported,
  // and the loops go on with the next one.
  const auto check_day = [&](int64_t mjd) {
    int year = 0, month = 0, day = 0;
    double fraction = 0.0;
    ASSERT_EQ(eraJd2cal(2400000.5, static_cast<double>(mjd), &year, &month, &day, &fraction), 0) << mjd;
    double mjd0 = 0.0, erfaMjd = 0.0;
    ASSERT_EQ(eraCal2jd(year, month, day, &mjd0, &erfaMjd), 0);
    const CivilDate civil = civil_from_mjd(mjd);
    // All these values are whole numbers or whole numbers plus a half, which a double holds
    // exactly, so plain equality is right. Each direction is checked against ERFA separately; a
    // round trip alone would pass if both held the same error.
    const bool ok = mjd_from_civil(year, month, day) == mjd && civil.year == year && civil.month == month &&
                    civil.day == day && is_calendar_date(year, month, day) &&
                    ds50_from_civil(year, month, day) == erfaMjd - 33281.0 &&
                    ds50_from_mjd(static_cast<double>(mjd)) == erfaMjd - 33281.0 &&
                    mjd_from_ds50(ds50_from_mjd(static_cast<double>(mjd))) == static_cast<double>(mjd);
    // The count goes up only for a day that failed, and it goes on past ten although just the
    // first ten are described, so the final expectation still shows the full number.
    if (!ok && ++mismatches <= 10) {
      ADD_FAILURE() << "MJD " << mjd << " is " << year << "-" << month << "-" << day << " for ERFA; got "
                    << civil.year << "-" << civil.month << "-" << civil.day << ", back to MJD "
                    << mjd_from_civil(year, month, day);
    }
  };
  for (int64_t mjd = mjd_from_civil(1600, 1, 1) - 40; mjd <= mjd_from_civil(2400, 12, 31) + 40; ++mjd)
    check_day(mjd);
  for (int64_t mjd = mjd_from_civil(-2, 1, 1); mjd <= mjd_from_civil(2, 12, 31); ++mjd) check_day(mjd);
  EXPECT_EQ(mismatches, 0);

  const struct {
    int64_t year, month, day;
    bool valid;
  } kDates[] = {{1900, 2, 29, false}, {2000, 2, 29, true},  {2023, 4, 31, false}, {2023, 4, 30, true},
                {2023, 0, 1, false},  {2023, 13, 1, false}, {2023, 1, 0, false},  {2023, 1, 32, false}};
  // ERFA judges the same dates, so the table's own verdicts are confirmed independently. The casts
  // are needed because the table holds 64-bit fields and eraCal2jd takes int.
  for (const auto& c : kDates) {
    double jd0 = 0.0, jd1 = 0.0;
    const int erfaStatus =
        eraCal2jd(static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day), &jd0, &jd1);
    EXPECT_EQ(is_calendar_date(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(erfaStatus == 0, c.valid) << "ERFA on " << c.year << "-" << c.month << "-" << c.day;
  }
  // JD 2451544.5 is 2000-01-01 00:00.
  EXPECT_EQ(ds50_from_jd(2451544.5), ds50_of_date(2000, 1, 1));
}

}  // namespace
