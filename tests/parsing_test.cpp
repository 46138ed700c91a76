// SPDX-License-Identifier: BSD-3-Clause
// Date-text parsing: the 25 compact forms, the fixed DTG layouts, the
// DTGToUTC export at the C frame, month names and the satellite key. Every
// expected instant is computed from ERFA's Gregorian calendar, never by the
// parser; a sweep over every day 1956-2049 (and sampled days of other
// centuries for the layouts without a year limit) checks texts printed here
// with snprintf.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kFail = 0.0;  // what every parser returns for a failed parse
// Well below the millisecond that the finest field resolves, above the
// rounding of a ds50 near 2100.
constexpr double kTolerance = 1e-10;

// ds50 = MJD - 33281 (1950-01-01 00:00 is MJD 33282).
double ds50_of_date(int year, int month, int day) {
  double mjd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0) << year << "-" << month << "-" << day;
  return mjd - 33281.0;
}

double seconds_of_day(int hour, int minute, double second) {
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// Year, month, day and clock.
double at_date(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0) {
  return ds50_of_date(year, month, day) + seconds_of_day(hour, minute, second);
}

// Year, day of year and clock (or a real day of year with hour 0).
double at_day(int year, double dayOfYear, int hour = 0, int minute = 0, double second = 0.0) {
  return ds50_of_date(year, 1, 1) + (dayOfYear - 1.0) + seconds_of_day(hour, minute, second);
}

struct Case {
  std::string text;
  double ds50;  // kFail for a text that must not parse
};

void expect_parse(const std::string& what, double got, double want) {
  if (want == kFail) {
    EXPECT_EQ(got, 0.0) << what << " must fail";
  } else {
    EXPECT_NEAR(got, want, kTolerance) << what;
  }
}

void expect_date_in(const Case& c) {
  SCOPED_TRACE(testing::Message() << "date_in \"" << c.text << "\"");
  double ds50 = -1.0;
  int32_t status = -1;
  vellamor::date_in(c.text, ds50, &status);
  EXPECT_EQ(status, c.ds50 == kFail ? vellamor::kParseFailed : vellamor::kParseOk);
  expect_parse("date_in", ds50, c.ds50);
  // Without a status the outcome is the same; datestr2ds50 agrees.
  double withoutStatus = -1.0;
  vellamor::date_in(c.text, withoutStatus);
  EXPECT_EQ(withoutStatus, ds50);
  EXPECT_EQ(vellamor::datestr2ds50(c.text), ds50);
  // Trailing blanks are not part of the text.
  EXPECT_EQ(vellamor::datestr2ds50(c.text + "     "), ds50);
}

TEST(DateIn, EveryCompactForm) {
  // clang-format off
  const Case kCases[] = {
      // 1 YY
      {"95", at_date(1995, 1, 1)}, {"50", 1.0}, {"49", at_date(2049, 1, 1)}, {"00", 18263.0},
      {"19", at_date(2019, 1, 1)},
      // 2 YYYY
      {"1995", at_date(1995, 1, 1)}, {"2049", at_date(2049, 1, 1)}, {"1950", 1.0},
      {"2050", kFail}, {"1949", kFail}, {"2100", kFail}, {"1800", kFail},
      // 3 YYDDD
      {"95123", at_day(1995, 123)}, {"95001", at_date(1995, 1, 1)}, {"95365", at_date(1995, 12, 31)},
      {"95366", kFail}, {"96366", at_date(1996, 12, 31)}, {"00366", at_date(2000, 12, 31)},
      {"95000", kFail}, {"19123", at_day(2019, 123)},
      // 4 YYYYDDD
      {"1995123", at_day(1995, 123)}, {"2000366", at_date(2000, 12, 31)}, {"1999366", kFail},
      {"1912312", kFail},  // four-digit year 1912, not 2019 day 123 at 12:00
      // 5 YYDDDHH
      {"9512312", at_day(1995, 123, 12)}, {"9512323", at_day(1995, 123, 23)}, {"9512324", kFail},
      // 6 YYDDDHHMM
      {"951231230", at_day(1995, 123, 12, 30)}, {"951231259", at_day(1995, 123, 12, 59)},
      {"951231260", kFail}, {"199512312", kFail},  // 2019, day 951
      // 7 YYYYDDDHHMM
      {"20001231200", at_day(2000, 123, 12)}, {"19951232359", at_day(1995, 123, 23, 59)},
      // 8 YYDDDHHMMSS (whole seconds)
      {"95123120030", at_day(1995, 123, 12, 0, 30)}, {"95123120060", kFail},
      {"95181235960", at_date(1995, 7, 1)},
      // 9 YYYYDDDHHMMSS
      {"1995123120030", at_day(1995, 123, 12, 0, 30)}, {"2049365235959", at_day(2049, 365, 23, 59, 59)},
      // 10-13 YY/DDD...
      {"95/123", at_day(1995, 123)}, {"95/366", kFail}, {"19/123", at_day(2019, 123)},
      {"95/12312", at_day(1995, 123, 12)}, {"95/1231230", at_day(1995, 123, 12, 30)},
      {"95/123123045", at_day(1995, 123, 12, 30, 45)}, {"95/123123060", kFail},
      // 14-17 YYYY/DDD...
      {"1995/123", at_day(1995, 123)}, {"2000/366", at_date(2000, 12, 31)},
      {"2000/12312", at_day(2000, 123, 12)},  // not form 6 (a day of 2020)
      {"1995/1231230", at_day(1995, 123, 12, 30)}, {"1995/123123045", at_day(1995, 123, 12, 30, 45)},
      {"2100/123", kFail},  // four characters not beginning with 19 or 20
      // 18 YYDDD.ddd
      {"95123.5", at_day(1995, 123.5)}, {"95123.", at_day(1995, 123)},
      {"95365.999", at_day(1995, 365.999)}, {"95366.0", kFail}, {"96366.5", at_day(1996, 366.5)},
      {"95000.5", kFail}, {"95001.0", at_date(1995, 1, 1)},
      {"95012.5D0", at_day(1995, 12.5)},  // a real field may carry an exponent
      // 19 YYYYDDD.ddd
      {"1995123.5", at_day(1995, 123.5)}, {"1995123.50000000", at_day(1995, 123.5)},
      // 20 YY/DDD.ddd
      {"95/123.5", at_day(1995, 123.5)}, {"95/123.25", at_day(1995, 123.25)},
      // 21 YYYY/DDD.ddd (the DTG17)
      {"1995/123.50000000", at_day(1995, 123.5)},
      {"2000/366.99999999", at_day(2000, 366.99999999)},
      // 22 YYDDDHHMMSS.sss (the DTG15)
      {"95123120000.000", at_day(1995, 123.5)}, {"95123120000.", at_day(1995, 123.5)},
      {"95123120000.123X", at_day(1995, 123, 12, 0, 0.123)},  // nothing after the seconds is read
      {"95181235960.000", at_date(1995, 7, 1)},                 // leap second
      {"95123235960.000", kFail}, {"95181235961.000", kFail}, {"95365235960.500", at_date(1996, 1, 1, 0, 0, 0.5)},
      {"96366235960.000", at_date(1997, 1, 1)}, {"96365235960.000", kFail},
      // 23 YYYYDDDHHMMSS.sss (the four-digit-year DTG)
      {"1995123120000.12345", at_day(1995, 123, 12, 0, 0.123)},  // later decimals dropped
      {"1995123120000.000", at_day(1995, 123.5)}, {"2049365235959.999", at_day(2049, 365, 23, 59, 59.999)},
      // 24 YY/DDDHHMMSS.sss
      {"95/123120000.500", at_day(1995, 123, 12, 0, 0.5)},
      // 25 YYYY/DDDHHMMSS.sss, also the DTG20 once its blanks are dropped
      {"1995/123120000.000", at_day(1995, 123.5)}, {"1995/123 1200 00.000", at_day(1995, 123.5)},
      {"1995/123 1200 59.999", at_day(1995, 123, 12, 0, 59.999)},
      {"1995/365 2359 60.000", at_date(1996, 1, 1)},
  };
  // clang-format on
  for (const Case& c : kCases) expect_date_in(c);
}

TEST(DateIn, FieldsHoldOnlyWhatTheirFormAllows) {
  // clang-format off
  const Case kCases[] = {
      {"-1", kFail},  {"+95", kFail}, {"9512X", kFail}, {"95-23", kFail}, {"95+123", kFail},
      {"95123.5.5", kFail}, {"95123.5X", kFail}, {"95123.E1", kFail}, {"951231200+0.000", kFail},
      {"95123120000.-", kFail}, {"95123.5E1", kFail},  // 1235: a day beyond the year
      {"95001.1E999", kFail},
      {"95123120000.1.5", kFail}, {"1995/123/12", kFail}, {"95//123", kFail}, {"95123/", kFail},
      {"9a", kFail}, {"95\x7f", kFail}, {std::string("95\0" "123", 6), kFail},
      {"1995May03", kFail}, {"1995 05 03", kFail}, {"95123500000000", kFail},  // DTG14: no form
      // Blanks anywhere are dropped before the form is chosen.
      {"95 123", at_day(1995, 123)}, {" 9 5 1 2 3 ", at_day(1995, 123)},
      {"1995 / 123", at_day(1995, 123)},
  };
  // clang-format on
  for (const Case& c : kCases) expect_date_in(c);
}

TEST(DateIn, TextLengths) {
  const std::string valid = "95123";
  // clang-format off
  const Case kCases[] = {
      {"", kFail}, {"9", kFail}, {" 9", kFail}, {"          ", kFail},
      {std::string(75, ' ') + valid, at_day(1995, 123)},  // 80 significant characters
      {std::string(76, ' ') + valid, kFail},              // 81
      // Only the first 20 characters of the cleaned text count.
      {"1995123.500000000000000999", at_day(1995, 123.5)},
      {"95123120000.00012345", at_day(1995, 123.5)},
      {"95123120000.000123456", at_day(1995, 123.5)},
      {"1995/123.5000000000009", at_day(1995, 123.5)},
  };
  // clang-format on
  for (const Case& c : kCases) expect_date_in(c);
}

TEST(DateIn, ClockaAddsTheLeapDaysSince1950) {
  const struct {
    int32_t year;
    double dayOfYear;
    double ds50;
  } kCases[] = {{1950, 1.0, 1.0},
                {95, 123.5, at_day(1995, 123.5)},
                {2049, 365.0, at_date(2049, 12, 31)},
                {0, 60.0, at_date(2000, 2, 29)}};
  for (const auto& c : kCases) {
    double ds50 = 0.0;
    vellamor::clocka(c.dayOfYear, c.year, ds50);
    EXPECT_NEAR(ds50, c.ds50, kTolerance) << c.year << " " << c.dayOfYear;
  }
}

void expect_dtg(const Case& c) {
  SCOPED_TRACE(testing::Message() << "dtg2ds50utc \"" << c.text << "\" (" << c.text.size() << ")");
  const double got = vellamor::dtg2ds50utc(c.text);
  expect_parse("dtg2ds50utc", got, c.ds50);
  EXPECT_EQ(vellamor::dtg2ds50utc(c.text + "   "), got) << "trailing blanks";
}

TEST(Dtg2ds50utc, EveryLayout) {
  // clang-format off
  const Case kCases[] = {
      // 14: YYDDD.dddddddd, eight implied decimals
      {"95123.50000000", at_day(1995, 123.5)}, {"96366.50000000", at_day(1996, 366.5)},
      {"95001.00000000", at_date(1995, 1, 1)}, {"95 12350000000", at_day(1995, 123.5)},
      {"95366.00000000", kFail}, {"95000.50000000", kFail},
      {"95123500000000", kFail},  // day 1235.0: beyond the year
      {"1995123.500000", at_day(1995, 123.5)},  // a compact form of 14 characters
      {"1995/123.50000", at_day(1995, 123.5)},
      // 19: YYYYMonDDHHMMSS.SSS
      {"1995May03120000.000", at_day(1995, 123.5)}, {"1995may03120000.000", at_day(1995, 123.5)},
      {"1995mAY03120000.000", at_day(1995, 123.5)}, {"1995May031200059999", at_day(1995, 123, 12, 0, 59.999)},
      {"1995Jun30235960.000", at_date(1995, 7, 1)}, {"1995Dec31235960.500", at_date(1996, 1, 1, 0, 0, 0.5)},
      {"1995May03235960.000", kFail}, {"1995May03999999.999", kFail}, {"1995May03240000.000", kFail},
      {"1995May03236000.000", kFail}, {"1995May00120000.000", kFail}, {"1995Feb29120000.000", kFail},
      {"1996Feb29120000.000", at_date(1996, 2, 29, 12)}, {"1995Maz03120000.000", kFail},
      {"1995May03120000.00X", kFail}, {"-995May03120000.000", kFail},
      {"2100Dec31235959.999", at_date(2100, 12, 31, 23, 59, 59.999)},
      {"0095May03120000.000", at_day(1995, 123.5)},
      {"95123120000.1234567", at_day(1995, 123, 12, 0, 0.123)},  // compact form 22
      // 22: YYYY DDD HH MM SS.SSS and a column not read
      {"1995 123 12 00 00.0000", at_day(1995, 123.5)}, {"1995 123 12 00 00.000X", at_day(1995, 123.5)},
      {"1996 366 23 59 59.9990", at_day(1996, 366, 23, 59, 59.999)},
      {"1995 366 12 00 00.0000", kFail}, {"1995 000 12 00 00.0000", kFail},
      {"1995 181 23 59 60.5000", at_date(1995, 7, 1, 0, 0, 0.5)},
      // 23: YYYY MM DD HH MM SS.SSS
      {"1995 05 03 12 00 00.000", at_day(1995, 123.5)}, {"1995-05-03T12:00:00.000", at_day(1995, 123.5)},
      {"1996 02 29 00 00 00.000", at_date(1996, 2, 29)}, {"1995 02 29 00 00 00.000", kFail},
      {"1995 13 01 00 00 00.000", kFail}, {"1995 00 01 00 00 00.000", kFail},
      {"1995 03 00 00 00 00.000", kFail},  // day 0: not the last day of February
      {"1995 05 03 99 99 99.999", kFail}, {"1995 05 03 12 00 60.000", kFail},
      {"1995 05 03 12 00 -1.000", kFail}, {"2100 01 01 00 00 00.000", 54788.0},
      {"1995 05 03 12 00 059999", at_day(1995, 123, 12, 0, 59.999)},
      {"1995 05 03 12 00 5.9E+1", at_day(1995, 123, 12, 0, 59.0)},
      {"1995 05 03 12 00 00.00X", kFail},
      // Real fields: exponents with E or D or a bare sign, implied decimals
      // taken from the mantissa, nothing that is not a plain number.
      {"1995 05 03 12 00 1.5-01", at_day(1995, 123, 12, 0, 0.15)},
      {"1995 05 03 12 00 1.5d+1", at_day(1995, 123, 12, 0, 15.0)},
      {"1995 05 03 12 00     12", at_day(1995, 123, 12, 0, 0.012)},
      {"1995 05 03 12 00    5E1", at_day(1995, 123, 12, 0, 0.05)},
      {"1995 05 03 12 00 1.5E99", kFail}, {"1995 05 03 12 00 1E9999", kFail},
      {"1995 05 03 12 00    inf", kFail}, {"1995 05 03 12 00    nan", kFail},
      {"1995 05 03 12 00 0x1p+3", kFail}, {"1995 05 03 12 00      .", kFail},
      {"1995 05 03 12 00      +", kFail}, {"1995 05 03 12 00 -0.500", kFail},
      {"-995 05 03 12 00 00.000", kFail}, {"1995 +5 03 12 00 00.000", kFail},
      // 24: DD Mon YYYY HH MM SS.SSS
      {"03 May 1995 12 00 00.000", at_day(1995, 123.5)}, {"03 MAY   95 12 00 00.000", at_day(1995, 123.5)},
      {"03 Maz 1995 12 00 00.000", kFail}, {"00 May 1995 12 00 00.000", kFail},
      {"31 Apr 1995 12 00 00.000", kFail}, {"30 Jun 1995 23 59 60.000", at_date(1995, 7, 1)},
      {"31 Dec 2100 23 59 59.999", at_date(2100, 12, 31, 23, 59, 59.999)},
      // 26: YYYY MM DD HH MM SS.SSSSSS
      {"1995 05 03 12 00 00.000000", at_day(1995, 123.5)},
      {"1995 05 03 12 00 59.999999", at_day(1995, 123, 12, 0, 59.999999)},
      {"1995 05 03 12 00 059999999", at_day(1995, 123, 12, 0, 59.999999)},
      {"1995 05 32 12 00 00.000000", kFail},
      // 30: YYYY DDD, ten free columns, HH MM SS.SSS
      {"1995 123 free text 12 00 00.000", kFail},  // 31 characters: no layout, no form
      {"1995 123free text!12 00 00.000", at_day(1995, 123.5)},
      {"1995 123          12 00 00.000", at_day(1995, 123.5)},
      {"1995 123 anything 24 00 00.000", kFail},
      // Other lengths: the compact forms.
      {"95123", at_day(1995, 123)}, {"1995/123 1200 00.000", at_day(1995, 123.5)},
      {"1995/123.50000000", at_day(1995, 123.5)}, {"garbage", kFail}, {"", kFail},
  };
  // clang-format on
  for (const Case& c : kCases) expect_dtg(c);
}

// The layouts have no year limit: centuries away from 1950 read as well,
// with the Gregorian leap days before 1949 and after 2100.
TEST(Dtg2ds50utc, YearsOutsideTheCompactWindow) {
  const struct {
    int year, month, day;
  } kDates[] = {{1800, 2, 28}, {1900, 3, 1},  {1948, 2, 29},  {2050, 1, 1},
                {2100, 3, 1},  {2400, 2, 29}, {9999, 12, 31}, {100, 1, 1}};
  for (const auto& d : kDates) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d %02d %02d 06 30 15.250", d.year, d.month, d.day);
    expect_dtg({text, at_date(d.year, d.month, d.day, 6, 30, 15.25)});
  }
}

TEST(MonthNames, AnyCaseFirstThreeLetters) {
  const struct {
    std::string name;
    int32_t month;
  } kCases[] = {{"May", 5},       {"MAY", 5}, {"may", 5}, {"mAy", 5}, {"Jan", 1}, {"dec", 12}, {"Sep", 9},
                {"September", 9}, {"Xyz", 0}, {"Mai", 0}, {"Ma", 0},  {"", 0},    {" Ma", 0},  {"J\0N", 0}};
  for (const auto& c : kCases) EXPECT_EQ(vellamor::monstr2int(c.name), c.month) << "\"" << c.name << "\"";
}

TEST(DtgToUtc, PreparesAndDispatches) {
  // clang-format off
  const Case kCases[] = {
      {"95123.5", at_day(1995, 123.5)}, {"95 12.5", at_day(1995, 12.5)},  // blank read as 0
      {"95  1.5", at_day(1995, 1.5)}, {"2024", 27029.0}, {"1995May03", kFail},
      {"1995May03120000.000", at_day(1995, 123.5)}, {" 1995MAY03120000.000", at_day(1995, 123.5)},
      {"1995/123 1200 00.000", at_day(1995, 123.5)}, {"1995/123.50000000", at_day(1995, 123.5)},
      {"95123120000.000", at_day(1995, 123.5)}, {"1995123120000.000", at_day(1995, 123.5)},
      {"   95123", at_day(1995, 123)}, {"", kFail}, {"x", kFail},
      {"1995Maz03120000.000", kFail}, {"1995Jun30235960.000", at_date(1995, 7, 1)},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "DTGToUTC \"" << c.text << "\"");
    ASSERT_LE(c.text.size(), 20u);
    char dtg[20];
    std::fill(std::begin(dtg), std::end(dtg), ' ');
    std::copy(c.text.begin(), c.text.end(), dtg);
    expect_parse("blank-padded, no terminator", DTGToUTC(dtg), c.ds50);
    expect_parse("C string", DTGToUTC(c.text.c_str()), c.ds50);
  }
}

TEST(DtgToUtc, ReadsAtMostTwentyCharactersAndStopsAtNul) {
  // Whatever follows the 20 characters is never read.
  const char longer[] = "1995/123 1200 00.000 trailing garbage";
  EXPECT_NEAR(DTGToUTC(longer), at_day(1995, 123.5), kTolerance);
  const char withNul[20] = {'9', '5', '1', '2', '3', '\0', 'X', 'X', 'X', 'X',
                            'X', 'X', 'X', 'X', 'X', 'X',  'X', 'X', 'X', 'X'};
  EXPECT_NEAR(DTGToUTC(withNul), at_day(1995, 123), kTolerance);
  EXPECT_EQ(DTGToUTC(nullptr), 0.0);
  // Exactly 20 characters in a heap block of that size: the sanitizer build
  // reports any read past it.
  std::vector<char> exact(20, ' ');
  const std::string text = "1995May03120000.000";
  std::copy(text.begin(), text.end(), exact.begin());
  EXPECT_NEAR(DTGToUTC(exact.data()), at_day(1995, 123.5), kTolerance);
}

// Texts printed here from ERFA's calendar, for every day of the compact
// forms' window: each form and layout must give the instant back.
TEST(Parsers, AgreeWithErfaEveryDay1956To2049) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int failures = 0;
  int index = 0;
  for (double day = ds50_of_date(1956, 1, 1); day <= ds50_of_date(2049, 12, 31) && failures < 20;
       day += 1.0, ++index) {
    int year = 0, month = 0, dayOfMonth = 0;
    double unused = 0.0;
    ASSERT_EQ(eraJd2cal(2433281.5, day, &year, &month, &dayOfMonth, &unused), 0);
    const int dayOfYear = static_cast<int>(day - ds50_of_date(year, 1, 1)) + 1;
    // A clock that walks through every hour, minute and millisecond pattern,
    // with the last millisecond of the day every seventh day.
    const bool lastMillisecond = index % 7 == 0;
    const int hour = lastMillisecond ? 23 : index % 24;
    const int minute = lastMillisecond ? 59 : (index * 7) % 60;
    const int millis = lastMillisecond ? 59999 : (index * 7919) % 60000;
    const double second = millis / 1000.0;
    const double want = day + seconds_of_day(hour, minute, second);
    const int yy = year % 100;
    char texts[8][40];
    std::snprintf(texts[0], 40, "%02d%03d%02d%02d%02d.%03d", yy, dayOfYear, hour, minute, millis / 1000,
                  millis % 1000);
    std::snprintf(texts[1], 40, "%04d/%03d %02d%02d %02d.%03d", year, dayOfYear, hour, minute, millis / 1000,
                  millis % 1000);
    std::snprintf(texts[2], 40, "%04d%03d%02d%02d%02d.%03d", year, dayOfYear, hour, minute, millis / 1000,
                  millis % 1000);
    std::snprintf(texts[3], 40, "%02d/%03d%02d%02d%02d.%03d", yy, dayOfYear, hour, minute, millis / 1000,
                  millis % 1000);
    std::snprintf(texts[4], 40, "%04d%s%02d%02d%02d%02d.%03d", year, kMonths[month - 1], dayOfMonth, hour,
                  minute, millis / 1000, millis % 1000);
    std::snprintf(texts[5], 40, "%02d %s %04d %02d %02d %02d.%03d", dayOfMonth, kMonths[month - 1], year, hour,
                  minute, millis / 1000, millis % 1000);
    std::snprintf(texts[6], 40, "%04d %02d %02d %02d %02d %02d.%03d000", year, month, dayOfMonth, hour, minute,
                  millis / 1000, millis % 1000);
    std::snprintf(texts[7], 40, "%04d %03d 012345678%02d %02d %02d.%03d", year, dayOfYear, hour, minute,
                  millis / 1000, millis % 1000);
    for (int i = 0; i < 8; ++i) {
      const double got = i < 4 ? vellamor::datestr2ds50(texts[i]) : vellamor::dtg2ds50utc(texts[i]);
      const double viaExport = DTGToUTC(texts[i]);
      const bool exportReads = std::string(texts[i]).size() <= 20;
      if (std::fabs(got - want) > kTolerance || (exportReads && std::fabs(viaExport - want) > kTolerance)) {
        ++failures;
        ADD_FAILURE() << "\"" << texts[i] << "\" gave " << got << " (export " << viaExport << "), want "
                      << want;
      }
    }
    // The real day of year with eight decimals, as a compact form and the
    // 14-character layout.
    char real[2][40];
    const int fraction = static_cast<int>((index * 104729LL) % 100000000);
    std::snprintf(real[0], 40, "%04d/%03d.%08d", year, dayOfYear, fraction);
    std::snprintf(real[1], 40, "%02d%03d.%08d", yy, dayOfYear, fraction);
    const double wantReal = day + fraction / 1e8;
    if (std::fabs(vellamor::datestr2ds50(real[0]) - wantReal) > kTolerance ||
        std::fabs(vellamor::dtg2ds50utc(real[1]) - wantReal) > kTolerance) {
      ++failures;
      ADD_FAILURE() << "\"" << real[0] << "\" / \"" << real[1] << "\" want " << wantReal;
    }
  }
  EXPECT_EQ(failures, 0);
}

struct KeyCase {
  const char* what;
  int32_t satNum, eltType;
  std::optional<std::string> epochDtg;
  std::optional<double> epochDs50;
  int64_t satKey;
  const char* message;  // the one trace-log line of a failure
};

TEST(CreateSatKey, LayoutAndFailures) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const char* kEpoch = "CreateSatKey: Invalid epoch time. Valid year is from 1956-2049";
  const char* kDtg = "CreateSatKey: Invalid date time group of epoch time. Valid year is from 1956-2049";
  const char* kSat = "CreateSatKey: Invalid satellite number";
  const char* kElt = "CreateSatKey: Invalid orbital element type";
  const char* kDigits = "CreateSatKey: Cannot create satKey from input data.";
  const KeyCase kCases[] = {
      {"ds50", 25544, 2, std::nullopt, 16559.5, 1235000009500255442, nullptr},
      {"dtg", 25544, 2, "95123120000.000", std::nullopt, 1235000009500255442, nullptr},
      {"dtg layout", 25544, 2, "1995 05 03 12 00 00.000", std::nullopt, 1235000009500255442, nullptr},
      {"first epoch", 25544, 2, std::nullopt, 2192.0, 10000005600255442, nullptr},
      {"before first", 25544, 2, std::nullopt, 2191.999, -1, kEpoch},
      {"last epoch", 25544, 2, std::nullopt, 36526.0, 10000005000255442, nullptr},
      {"after last", 25544, 2, std::nullopt, 36526.0001, -1, kEpoch},
      {"NaN", 25544, 2, std::nullopt, kNaN, -1, kEpoch},
      {"NaN beats dtg", 25544, 2, "95123120000.000", kNaN, -1, kEpoch},
      {"infinity", 25544, 2, std::nullopt, std::numeric_limits<double>::infinity(), -1, kEpoch},
      {"neither", 25544, 2, std::nullopt, std::nullopt, -1, kEpoch},
      {"dtg 1940", 25544, 2, "1940 01 01 00 00 00.000", std::nullopt, -1, kDtg},
      {"dtg garbage", 25544, 2, "garbage", std::nullopt, -1, kDtg},
      {"ds50 wins", 25544, 2, "garbage", 16559.5, 1235000009500255442, nullptr},
      {"wide satNum", 12345678, 2, std::nullopt, 16559.5, 1235000009523456782, nullptr},
      {"satNum 10^7", 10000000, 2, std::nullopt, 16559.5, 1235000009500000002, nullptr},
      {"negative satNum", -5, 2, std::nullopt, 16559.5, -1, kDigits},
      {"lowest satNum", std::numeric_limits<int32_t>::lowest(), 2, std::nullopt, 16559.5, -1, kDigits},
      {"satNum 0", 0, 2, std::nullopt, 16559.5, -1, kSat},
      {"eltType 0", 25544, 0, std::nullopt, 16559.5, -1, kElt},
      {"eltType 8", 25544, 8, std::nullopt, 16559.5, -1, kElt},
      {"eltType 7", 25544, 7, std::nullopt, 16559.5, 1235000009500255447, nullptr},
      {"epoch reported first", 0, 9, std::nullopt, 1.0, -1, kEpoch},
      {"satNum before eltType", 0, 9, std::nullopt, 16559.5, -1, kSat},
      {"hair before 2000", 1, 1, std::nullopt, 18263.0 - 1e-11, 9999990000000011, nullptr},
      {"truncated fraction", 25544, 2, std::nullopt, 36525.999999, 3659999984900255442, nullptr},
      {"leap day", 1, 3, std::nullopt, at_date(2024, 12, 31, 6), 3662500002400000013, nullptr},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    vellamor_test::TraceLogCapture log;
    std::optional<std::string_view> dtg;
    if (c.epochDtg) dtg = *c.epochDtg;
    EXPECT_EQ(vellamor::CreateSatKey(c.satNum, c.eltType, dtg, c.epochDs50), c.satKey);
    const std::vector<std::string> lines = log.texts();
    if (c.message == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.message});
    }
  }
}

}  // namespace
