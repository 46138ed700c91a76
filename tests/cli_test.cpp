// SPDX-License-Identifier: BSD-3-Clause
// The vellamor command, run in-process through cli::run: conversions of
// fixed instants on the built-in data, checked against ERFA's leap-second
// table (eraDat), sidereal time (eraGmst82) and leap-second formatting
// (eraD2dtf), against rows of the IERS C04 and finals2000A files read by hand
// and against the IERS prediction; what the output says about predicted and
// extrapolated values; the staleness warnings; the error paths and exit
// statuses; the validator on a broken file and on damaged copies of the
// built-in file; the importer end to end; and the built-in load through the C
// interface.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>
#include <sys/stat.h>

#include "check.h"
#include "cli.h"
#include "constants.h"
#include "importers/iers_import.h"
#include "test_support.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/vellamor.h"

namespace {

namespace cli = vellamor::cli;
using vellamor_test::ForkedWriter;
using vellamor_test::lines_of;
using vellamor_test::names_in;
using vellamor_test::read_file;
using vellamor_test::TempDir;

// The other paths are built from this string at start-up. Objects of one source file are
// initialized in the order in which they are defined, so this definition has to stay above those
// that use it.
const std::string kSources = VELLAMOR_SOURCE_DATA_DIR "/";
const std::string kLeapList = kSources + "leap-seconds.list";
const std::string kC04 = kSources + "eopc04_IAU2000.62-now";
const std::string kFinals = kSources + "finals2000A-excerpt";  // 2015-01-26 .. 2015-03-26, predicted from 03-20
const std::string kC04_20 = kSources + "eopc04.1962-now-excerpt";  // 2024-06-09 .. 2024-07-02, 20 C04
const std::string kDefaultSources = VELLAMOR_SOURCE_DATA_DIR "/../default-sources.txt";
const std::string kDefaultTcon = VELLAMOR_DEFAULT_TCON_FILE;
const std::string kBroken = VELLAMOR_TEST_DATA_DIR "/cli/broken.tcon";

// 2024-03-01 00:00 UTC, the "now" of every run unless a test says otherwise.
constexpr double kNow = 27089.0;
// 2027-06-28, when the leap-second list of data/sources expires.
constexpr double kLeapListExpiry = 28303.0;
// 2026-12-24 00:00 UTC, a day the built-in data holds an IERS prediction for.
constexpr double kChristmas2026 = 28117.0;

// What one run of the command leaves behind. Output and errors are kept apart because many tests
// require that one of the two is empty.
struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs the command with nothing taken from the real process: the clock stands still, so expiry
// warnings do not depend on the day the tests run, and standard input is absent unless a stream is
// given. A null stream is what the command answers with "no standard input here".
Outcome vellamor_command(std::vector<std::string> args, double now = kNow, bool terminal = false,
                         std::istream* in = nullptr) {
  std::ostringstream out, err;
  cli::Environment environment;
  environment.in = in;
  environment.stderrIsTerminal = terminal;
  environment.now = [now] { return now; };
  Outcome outcome;
  outcome.status = cli::run(args, out, err, environment);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::string describe(const std::vector<std::string>& args) {
  std::string text = "vellamor";
  for (const auto& arg : args) text += " '" + arg + "'";
  return text;
}

// The number after "key": in the JSON object named object (the first
// occurrence of each); NaN when absent.
double json_number(const std::string& json, const std::string& object, const std::string& key) {
  // The search for the key starts at the named object and does not stop at its closing brace, so
  // the key must exist in that object, or the value of a later one is returned. An empty object
  // name searches from the start of the text.
  std::size_t at = object.empty() ? 0 : json.find("\"" + object + "\": {");
  if (at == std::string::npos) return NAN;
  at = json.find("\"" + key + "\": ", at);
  if (at == std::string::npos) return NAN;
  // The added 4 covers the two quotes, the colon and the blank around the key. A JSON null reads
  // as 0.0, because strtod finds no number there; tests for null look for the text itself instead.
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// ds50 UTC of a calendar instant, by ERFA (days since 1950 January 0.0).
double ds50_of(int year, int month, int day, double fractionOfDay = 0.0) {
  double mjd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0);
  return mjd - 33281.0 + fractionOfDay;
}

// ---- Time texts ---------------------------------------------------------

TEST(CliTimeText, ReadsEveryInputForm) {
  const double noon = ds50_of(2024, 3, 1, 0.5);
  const double halfSecondPastNoon = noon + 0.5 / 86400.0;
  // clang-format off
  const struct {
    const char* text;
    double ds50;
    // Set when the text itself fixes the scale as UTC: a Z, an offset from UTC, or "now". The
    // convert command refuses such an instant together with --from for another scale, while a
    // plain date or day number may be in any scale.
    bool utcOnly;
  } kCases[] = {
      {"2024-03-01T12:00:00.5Z", halfSecondPastNoon, true},
      {"2024-03-01t12:00:00,5z", halfSecondPastNoon, true},
      {"2024-03-01 12:00:00.5", halfSecondPastNoon, false},
      {"  2024-03-01T12:00  ", noon, false},
      {"2024-03-01T12", noon, false},
      {"2024-03-01", ds50_of(2024, 3, 1), false},
      {"2024-061T12:00:00", noon, false},  // ordinal date
      {"2024-366", ds50_of(2024, 12, 31), false},
      {"2024-03-01T13:30+01:30", noon, true},
      {"2024-03-01T10:00-0200", noon, true},
      {"2024-02-29T24:00", ds50_of(2024, 3, 1), false},
      {"mjd:60370.5", noon, false},
      {"MJD:60370.5", noon, false},
      {"jd:2460371.0", noon, false},
      {"ds50:27089.5", noon, false},
      {"ds50:-5", -5.0, false},
      {"now", kNow, true},
      {"2024/061 1200 00.500", halfSecondPastNoon, false},  // DTG20
      {"2024Mar01120000.500", halfSecondPastNoon, false},   // DTG19
      {"2024/061.50000000", noon, false},                   // DTG17
      {"24061120000.500", halfSecondPastNoon, false},       // DTG15
      {"1995 05 03 12 00 00.000", ds50_of(1995, 5, 3, 0.5), false},  // a longer fixed layout
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    const cli::ParsedTime parsed = cli::parse_time_text(row.text, kNow);
    ASSERT_TRUE(parsed.ds50.has_value()) << parsed.error;
    // The limit of 1e-9 day is about 86 microseconds. Half a second is 5.8e-6 day, so a fraction
    // that was dropped would be noticed.
    EXPECT_NEAR(*parsed.ds50, row.ds50, 1e-9);
    EXPECT_EQ(parsed.utcOnly, row.utcOnly);
  }
}

TEST(CliTimeText, RejectsMalformedTextsWithAReason) {
  // Only a fragment of each message is compared, enough to show that the right rule refused the
  // text. The pairs lie close to accepted forms: 24:00 is good as the end of a day, 24:00:01 is
  // not; day 366 exists in 2024 and not in 2023.
  const struct {
    const char* text;
    const char* reason;
  } kCases[] = {
      {"", "empty"},
      {"2024-02-30", "does not exist"},
      {"2023-366", "does not exist in 2023"},
      {"2024-13-01", "does not exist"},
      {"2024-03-01T25:00", "beyond 23"},
      {"2024-03-01T24:00:01", "24:00:00"},
      {"2024-03-01T12:60", "beyond 59"},
      {"2016-12-31T23:59:60Z", "leap second"},
      {"2024-03-01T12:00Zjunk", "unexpected"},
      {"2024-03-01T12:00+24:00", "offset"},
      {"2024-3-1", "MM"},
      {"mjd:", "finite number"},
      {"mjd:1e999", "finite number"},
      {"jd:12x", "finite number"},
      {"ds50:nan", "finite number"},
      {"tomorrow", "no instant"},
      {"2024/400 1200 00.000", "no instant"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    const cli::ParsedTime parsed = cli::parse_time_text(row.text, kNow);
    EXPECT_FALSE(parsed.ds50.has_value());
    EXPECT_NE(parsed.error.find(row.reason), std::string::npos) << parsed.error;
  }
}

TEST(CliTimeText, FormatsIsoRoundingIntoTheNextDay) {
  const struct {
    // Rounding is done before the text is split into fields, so a carry reaches the date: the last
    // double before 2025, about 0.3 microseconds early, prints as 2025-01-01T00:00:00.000000. One
    // millionth of a day before midnight is 0.0864 s and prints as 23:59:59.914 with three
    // decimals. Instants outside the years 1 to 9999, and NaN, give an empty text.
    double ds50;
    int decimals;
    bool utc;
    const char* iso;
  } kCases[] = {
      {ds50_of(2024, 3, 1, 0.5) + 0.5 / 86400.0, 6, true, "2024-03-01T12:00:00.500000Z"},
      {ds50_of(2024, 3, 1, 0.5) + 0.5 / 86400.0, 0, false, "2024-03-01T12:00:01"},
      {std::nextafter(ds50_of(2025, 1, 1), 0.0), 6, false, "2025-01-01T00:00:00.000000"},  // 0.3 us before
      {ds50_of(2024, 12, 31) + 1.0 - 1e-6, 3, false, "2024-12-31T23:59:59.914"},
      {ds50_of(1, 1, 1), 0, false, "0001-01-01T00:00:00"},
      {ds50_of(9999, 12, 31, 0.25), 1, true, "9999-12-31T06:00:00.0Z"},
      {ds50_of(1, 1, 1) - 1.0, 0, false, ""},
      {ds50_of(9999, 12, 31) + 1.0, 0, false, ""},
      {NAN, 0, false, ""},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.iso);
    EXPECT_EQ(cli::format_iso(row.ds50, row.decimals, row.utc), row.iso);
  }
}

// ---- convert on the built-in data -----------------------------------------

TEST(CliConvert, TaiMinusUtcOnBothSidesOfEveryLeapSecondAgreesWithErfa) {
  int leapSeconds = 0;
  for (int year = 1972; year <= 2024; ++year) {
    // Leap seconds have been inserted at the end of June and of December, so the first of January
    // and of July are the only days on which TAI-UTC can step. The instant before such a day lies
    // in the previous year when the month is January.
    for (int month : {1, 7}) {
      double before = 0.0, after = 0.0;
      // Status 1 ("dubious year") only says ERFA's table may be out of date.
      ASSERT_GE(eraDat(month == 1 ? year - 1 : year, month == 1 ? 12 : 6, month == 1 ? 31 : 30, 0.5, &before),
                0);
      ASSERT_GE(eraDat(year, month, 1, 0.0, &after), 0);
      // Dates without a step are passed over, except in 1972, whose two dates are both kept.
      // January 1972 is the start of whole-second offsets, with 10 s, and July is the first leap
      // second.
      if (year > 1972 && before == after) continue;
      ++leapSeconds;
      char day[16];
      std::snprintf(day, sizeof day, "%04d-%02d-01", year, month);
      const char* previousDay = month == 1 ? "-12-31" : "-06-30";
      // Half a second before midnight is the last instant that still has the old offset without
      // lying in the inserted second, which the time parser refuses.
      const std::string lastSecond =
          std::to_string(month == 1 ? year - 1 : year) + previousDay + "T23:59:59.5Z";
      for (const auto& [instant, expected] :
           {std::pair{lastSecond, before}, std::pair{std::string(day) + "T00:00Z", after}}) {
        SCOPED_TRACE(instant);
        const Outcome outcome = vellamor_command({"convert", instant, "--json", "--quiet"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // For the end of 1971 only the exit status is checked, because the records begin on
        // 1972-01-01 and there is no value of that day to compare with ERFA.
        if (year == 1972 && month == 1 && instant == lastSecond) continue;  // before the first record
        EXPECT_EQ(json_number(outcome.out, "constants", "taiMinusUTC"), expected);
        const double utc = json_number(outcome.out, "utc", "ds50");
        // A difference of 1e-10 day is about 9 microseconds. That is far below the one second by
        // which a wrong record would shift TAI, and above the rounding of the two day numbers.
        EXPECT_NEAR(json_number(outcome.out, "tai", "ds50"), utc + expected / 86400.0, 1e-10);
      }
    }
  }
  EXPECT_EQ(leapSeconds, 28);  // 1972-01-01 (10 s) and the 27 leap seconds through 2017-01-01
}

TEST(CliConvert, Ut1MinusUtcAndPolarMotionFromC04RowsByHand) {
  // Rows of eopc04_IAU2000.62-now: date, x ("), y ("), UT1-UTC (s).
  //   2016-12-31  0.081284  0.263013  -0.4077492
  //   2017-01-01  0.080406  0.263110   0.5912977   (after the leap second)
  //   2020-06-15  0.136361  0.440461  -0.2511455
  //   2020-06-16  0.138330  0.439889  -0.2507551
  // Between two rows the values are the linear interpolation (UT1-UTC with
  // the leap second removed); the file holds UT1-UTC to 5 and polar motion
  // to 4 decimals, the rate to 1 us/day.
  // clang-format off
  const struct {
    // The row for noon on 2016-12-31 shows why the leap second must be taken out first. UT1-UTC
    // goes from -0.4077492 to 0.5912977 - 1 = -0.4087023, so the mean is about -0.4082. A plain
    // mean of the two rows would give +0.092.
    const char* instant;
    double taiMinusUTC, ut1MinusUTC, polarX, polarY;
  } kCases[] = {
      {"2020-06-15T00:00Z", 37, -0.2511455, 0.136361, 0.440461},
      {"2020-06-15T12:00Z", 37, (-0.2511455 + -0.2507551) / 2, (0.136361 + 0.138330) / 2, (0.440461 + 0.439889) / 2},
      {"2020-06-15T18:00Z", 37, -0.2511455 + 0.75 * (-0.2507551 + 0.2511455), 0.136361 + 0.75 * (0.138330 - 0.136361),
       0.440461 + 0.75 * (0.439889 - 0.440461)},
      {"2016-12-31T12:00Z", 36, (-0.4077492 + (0.5912977 - 1.0)) / 2, (0.081284 + 0.080406) / 2,
       (0.263013 + 0.263110) / 2},
      {"2017-01-01T00:00Z", 37, 0.5912977, 0.080406, 0.263110},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.instant);
    const Outcome outcome = vellamor_command({"convert", row.instant, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");  // within the EOP series: nothing to warn about
    EXPECT_EQ(json_number(outcome.out, "constants", "taiMinusUTC"), row.taiMinusUTC);
    // The limit leaves room for the two roundings, of the recorded value to 5e-6 s and of the
    // daily rate that carries it on through the day.
    EXPECT_NEAR(json_number(outcome.out, "constants", "ut1MinusUTC"), row.ut1MinusUTC, 1.2e-5);
    EXPECT_NEAR(json_number(outcome.out, "constants", "polarXArcsec"), row.polarX, 6e-5);
    EXPECT_NEAR(json_number(outcome.out, "constants", "polarYArcsec"), row.polarY, 6e-5);
    const double utc = json_number(outcome.out, "utc", "ds50");
    EXPECT_NEAR(json_number(outcome.out, "ut1", "ds50"), utc + row.ut1MinusUTC / 86400.0, 2e-10);
  }
}

TEST(CliConvert, EveryScaleAgreesWhicheverScaleTheInstantIsGivenIn) {
  // The instant is given in UTC once, and its values in all scales become the reference. The first
  // half checks them against fixed offsets and ERFA, and the loop further down then enters through
  // each scale in turn.
  const Outcome fromUtc = vellamor_command({"convert", "2020-06-15T12:00:00Z", "--json"});
  ASSERT_EQ(fromUtc.status, 0) << fromUtc.err;
  const double tai = json_number(fromUtc.out, "tai", "ds50");
  const double ut1 = json_number(fromUtc.out, "ut1", "ds50");
  const double tt = json_number(fromUtc.out, "tt", "ds50");
  // Exact equality is meant: both names must give the same number, not just nearly the same.
  EXPECT_EQ(json_number(fromUtc.out, "et", "ds50"), tt);  // ET is TT
  EXPECT_NEAR((tt - tai) * 86400.0, 32.184, 1e-6);
  EXPECT_NEAR((tai - json_number(fromUtc.out, "gps", "ds50")) * 86400.0, 19.0, 1e-6);
  // TDB - TT at the geocentre, as ERFA gives it.
  EXPECT_NEAR((json_number(fromUtc.out, "tdb", "ds50") - tt) * 86400.0,
              eraDtdb(2433281.5, tt, 0.0, 0.0, 0.0, 0.0), 1e-6);
  // The sidereal angle is taken at UT1: UTC would be 0.25 s, 1.8e-5 rad, off.
  const double gmst = eraGmst82(2400000.5 + 33281.0, ut1);
  EXPECT_NEAR(json_number(fromUtc.out, "siderealFK5", "radians"), gmst, 2e-7);

  for (const char* scale : {"utc", "tai", "tt", "et", "ut1", "tdb", "tcg", "tcb", "gps"}) {
    SCOPED_TRACE(scale);
    // The input accepts both et and tt, and the comparison needs one key for the two, so et is
    // looked up under tt.
    const std::string key = std::string(scale) == "et" ? "tt" : scale;
    char text[32];
    // Seventeen significant digits are enough to bring a double back bit for bit, so the loop
    // tests the conversion and not the rounding of its input text.
    std::snprintf(text, sizeof text, "ds50:%.17g", json_number(fromUtc.out, key, "ds50"));
    const Outcome outcome = vellamor_command({"convert", text, "--from", scale, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* other : {"utc", "tai", "tt", "ut1", "tdb", "tcg", "tcb", "gps"}) {
      // The limit of 1.2e-11 day is about one microsecond, or some three steps of a double at this
      // size. Converting from a scale to UTC and on to the others may therefore add only rounding.
      EXPECT_NEAR(json_number(outcome.out, other, "ds50"), json_number(fromUtc.out, other, "ds50"), 1.2e-11)
          << other;
    }
  }
}

TEST(CliConvert, TextOutputOfAFixedInstant) {
  const Outcome outcome = vellamor_command({"convert", "2017-01-01T00:00:00Z"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = lines_of(outcome.out);
  ASSERT_GE(lines.size(), 15u) << outcome.out;
  // Midnight of 2017-01-01 is the first instant after a leap second. TAI is 37 s ahead, TT a
  // further 32.184 s, which makes 69.184 s or 00:01:09.184, and GPS runs 19 s behind TAI, at 18 s.
  EXPECT_EQ(lines[0], "UTC  2017-01-01T00:00:00.000000Z 2017/001 0000 00.000  ds50 24473");
  // The first 53 characters hold the scale name, the ISO text and the DTG20. The day number after
  // them is left out because its last digits depend on rounding.
  EXPECT_EQ(lines[1].substr(0, 53), "TAI  2017-01-01T00:00:37.000000  2017/001 0000 37.000");
  EXPECT_EQ(lines[2].substr(0, 53), "TT   2017-01-01T00:01:09.184000  2017/001 0001 09.184");
  EXPECT_EQ(lines[3].substr(0, 53), "UT1  2017-01-01T00:00:00.591300  2017/001 0000 00.591");
  EXPECT_EQ(lines[4].substr(0, 53),
            "TDB  2017-01-01T00:01:09.183950  2017/001 0001 09.184");  // eraDtdb: -49.50 us
  EXPECT_EQ(lines[5].substr(0, 5), "TCG  ");
  EXPECT_EQ(lines[6].substr(0, 5), "TCB  ");
  EXPECT_EQ(lines[7].substr(0, 53), "GPS  2017-01-01T00:00:18.000000  2017/001 0000 18.000");
  EXPECT_EQ(lines[9], "TAI-UTC           37 s");
  EXPECT_EQ(lines[10].substr(0, 29), "UT1-UTC           0.5913000 s");
  // The value is the record's, which keeps five decimals of the source's 0.5912977. Seven are
  // printed, so the last two are zero here and are filled only where the value is interpolated.
  EXPECT_EQ(lines[11], "polar motion      x 0.080400 arcsec, y 0.263100 arcsec");
  EXPECT_EQ(lines[12], "EOP values        observed");
  EXPECT_EQ(lines[14], "constants from    built-in");
  // --to: that scale's line alone.
  const Outcome tdb = vellamor_command({"convert", "2017-01-01T00:00:00Z", "--to", "TDB"});
  ASSERT_EQ(tdb.status, 0) << tdb.err;
  // Comparing with the line from the full output makes sure that --to picks a line and does not
  // format it in another way.
  EXPECT_EQ(tdb.out, lines[4] + "\n");
}

TEST(CliConvert, ChristmasEve2026IsTheIersPredictionAndSaysSo) {
  // IERS Bulletin A prediction for 2026-12-24 (finals2000A.data, by hand):
  //   261224 61398.00 P  0.056979 ...  0.326282 ...  P 0.0450225 0.0168046
  const Outcome text = vellamor_command({"convert", "2026-12-24T00:00:00Z"}, kChristmas2026);
  // Unlike most runs in these tests, this one sets "today" to the converted day. Whether a value
  // is a prediction depends on the data's last observed day and not on the clock, as the runs with
  // the default clock show elsewhere.
  ASSERT_EQ(text.status, 0) << text.err;
  const auto lines = lines_of(text.out);
  ASSERT_GE(lines.size(), 13u) << text.out;
  EXPECT_EQ(lines[10].substr(0, 29), "UT1-UTC           0.0450200 s");
  EXPECT_EQ(lines[11], "polar motion      x 0.057000 arcsec, y 0.326300 arcsec");
  EXPECT_EQ(lines[12],
            "EOP values        an IERS prediction, 217 days after the last observed day (2026-05-21); "
            "UT1-UTC error about 16.8 ms");
  EXPECT_NE(
      text.err.find("warning: 2026-12-24 lies after the last observed EOP day (2026-05-21): UT1-UTC and polar "
                    "motion are predictions"),
      std::string::npos)
      << text.err;

  const Outcome json = vellamor_command({"convert", "2026-12-24T00:00:00Z", "--json"}, kChristmas2026);
  ASSERT_EQ(json.status, 0) << json.err;
  // Two limits for the same value: the wide one is the accuracy the prediction is asked for, the
  // narrow one half a unit of the record's fifth decimal, which proves that the value comes from
  // that day's row.
  EXPECT_NEAR(json_number(json.out, "constants", "ut1MinusUTC"), 0.0450, 0.0005);
  EXPECT_NEAR(json_number(json.out, "constants", "ut1MinusUTC"), 0.0450225, 0.5e-5);
  EXPECT_NE(json.out.find("\"kind\": \"predicted\""), std::string::npos) << json.out;
  EXPECT_EQ(json_number(json.out, "eopValues", "daysAfterLastObserved"), 217.0);
  // The error column of that day, from the samples recorded around it.
  EXPECT_NEAR(json_number(json.out, "eopValues", "ut1ErrorSeconds"), 0.0168046, 0.0001);
  const double ut1 = json_number(json.out, "ut1", "ds50");
  EXPECT_NEAR((ut1 - kChristmas2026) * 86400.0, 0.0450225, 0.5e-5);
}

TEST(CliConvert, BeyondThePredictionsTheErrorIsTheBacktests) {
  // 2028-06-01 is 742 days after the last observed day (2026-05-21) and 369
  // after the last predicted one: UT1-UTC carried on at the last rate, the
  // error between the back-test's figures for 730 and 1000 days.
  const Outcome json = vellamor_command({"convert", "2028-06-01", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"kind\": \"extrapolated\""), std::string::npos) << json.out;
  EXPECT_EQ(json_number(json.out, "eopValues", "daysAfterLastObserved"), 742.0);
  // The two table rows around 742 days are fetched by index, and the next two assertions check
  // that they are the rows for 730 and 1000 days. If a row is added to the table, the test stops
  // there and does not compare against the wrong figures.
  const auto at730 = vellamor::importers::kExtrapolationErrors[6];
  const auto at1000 = vellamor::importers::kExtrapolationErrors[7];
  ASSERT_EQ(at730.days, 730);
  ASSERT_EQ(at1000.days, 1000);
  // 742 lies 12 days into the 270 between the two rows, so both error figures are expected at
  // 12/270 of the way from the first to the second.
  EXPECT_NEAR(json_number(json.out, "eopValues", "ut1ErrorSeconds"),
              at730.median + (at1000.median - at730.median) * 12.0 / 270.0, 1e-12);
  EXPECT_NEAR(json_number(json.out, "eopValues", "ut1Error95Seconds"),
              at730.p95 + (at1000.p95 - at730.p95) * 12.0 / 270.0, 1e-12);
  // The last record's rate carried 369 days on.
  const double rate = json_number(json.out, "constants", "ut1RateMsPerDay") / 1000.0;
  EXPECT_NEAR(json_number(json.out, "constants", "ut1MinusUTC"),
              json_number(json.out, "constants", "ut1MinusUTCAtRecord") + rate * 369.0, 1e-12);
  const Outcome text = vellamor_command({"convert", "2028-06-01"});
  EXPECT_NE(
      text.out.find("EOP values        extrapolated 369 days past the last EOP day (2027-05-29) at the last "
                    "rate, 742 days after the last observed day; UT1-UTC error about 0.16 s (95 %: 0.46 s) by "
                    "back-test\n"),
      std::string::npos)
      << text.out;
  EXPECT_NE(text.err.find("369 days after the last EOP value (2027-05-29): UT1-UTC is extrapolated"),
            std::string::npos);
}

TEST(CliConvert, AnInstantInsideTheInsertedSecondOf2016) {
  // TAI instants around the leap second at the end of 2016-12-31; the UTC
  // text as ERFA writes it (eraTaiutc, then eraD2dtf, which knows 23:59:60).
  const struct {
    // UTC reaches 23:59:60 when TAI reads 00:00:36, because the old offset of 36 s holds until the
    // inserted second is over. The new offset starts at TAI 00:00:37. The cases lie just before,
    // at and just inside both edges.
    const char* tai;
    bool inserted;
    double taiMinusUTC;
  } kCases[] = {
      {"2017-01-01T00:00:35.999", false, 36}, {"2017-01-01T00:00:36", true, 36},
      {"2017-01-01T00:00:36.5", true, 36},    {"2017-01-01T00:00:36.999999", true, 36},
      {"2017-01-01T00:00:37", false, 37},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.tai);
    const Outcome json = vellamor_command({"convert", row.tai, "--from", "tai", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const double tai = json_number(json.out, "tai", "ds50");
    double utc1 = 0.0, utc2 = 0.0;
    // ERFA takes TAI as a two-part Julian date and returns its own form of UTC, in which the day
    // with a leap second is stretched. That form is not a ds50, so it goes to eraD2dtf only and is
    // not compared as a number.
    ASSERT_EQ(eraTaiutc(2400000.5, tai + 33281.0, &utc1, &utc2), 0);
    int year = 0, month = 0, day = 0, hmsf[4] = {};
    ASSERT_EQ(eraD2dtf("UTC", 6, utc1, utc2, &year, &month, &day, hmsf), 0);
    char expected[64];
    // The four integers are hour, minute, second and the fraction in millionths. With eraD2dtf the
    // second can be 60, which is the text the command must print as well.
    std::snprintf(expected, sizeof expected, "\"iso8601\": \"%04d-%02d-%02dT%02d:%02d:%02d.%06dZ\"", year,
                  month, day, hmsf[0], hmsf[1], hmsf[2], hmsf[3]);
    EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
    EXPECT_EQ(json.out.find("\"insertedSecond\": true") != std::string::npos, row.inserted);
    // The constants shown are those the lines were made with.
    EXPECT_EQ(json_number(json.out, "constants", "taiMinusUTC"), row.taiMinusUTC);
    const double utc = json_number(json.out, "utc", "ds50");
    // Within the inserted second TAI 00:00:36.5 goes with ds50 UTC 0.5 s into 2017, a difference
    // of 36 s. The offset shown must be the one that links the printed lines, even though that UTC
    // day number belongs to the new day.
    EXPECT_NEAR((tai - utc) * 86400.0, row.taiMinusUTC, 1e-5);
    EXPECT_NEAR((json_number(json.out, "ut1", "ds50") - utc) * 86400.0,
                json_number(json.out, "constants", "ut1MinusUTC"), 1e-5);
  }
  const Outcome text = vellamor_command({"convert", "2017-01-01T00:00:36.5", "--from", "tai"});
  const auto lines = lines_of(text.out);
  ASSERT_GE(lines.size(), 14u) << text.out;
  // The two UTC texts differ on purpose: ISO 8601 can write second 60, while the DTG20 and the day
  // number repeat the first second of 2017. 0.5 s is 0.00000578704 day.
  EXPECT_EQ(lines[0], "UTC  2016-12-31T23:59:60.500000Z 2017/001 0000 00.500  ds50 24473.00000578704");
  EXPECT_EQ(lines[9], "TAI-UTC           36 s");
  EXPECT_EQ(lines[10].substr(0, 30), "UT1-UTC           -0.4087030 s");
  EXPECT_EQ(lines[13],
            "leap second       UTC lies in the second inserted before 2017-01-01; its ds50 UTC and DTG20 "
            "are, by the library's rule, those of the first second after it (2017-01-01T00:00:00.500000Z)");
}

TEST(CliConvert, WithoutTimingConstantsOnlyTheScalesThatNeedNoneAreShown) {
  TempDir dir;
  // A file with only a comment loads without error and leaves no record. Given with --tcon it is
  // used in place of the built-in data, which is how the state without constants is reached.
  const std::string none = dir.write("none.tcon", "* no records\n");
  // From TT: TAI, TDB, TCG, TCB and GPS need no table, UTC and UT1 do.
  const Outcome tt = vellamor_command({"convert", "2020-06-15T12:00:00", "--from", "tt", "--tcon", none});
  ASSERT_EQ(tt.status, 0) << tt.err;
  const auto lines = lines_of(tt.out);
  ASSERT_GE(lines.size(), 12u) << tt.out;
  EXPECT_EQ(lines[0], "UTC  (no timing constants loaded)");
  // TT less 32.184 s gives 11:59:27.816, and 19 s less again gives GPS 11:59:08.816. These offsets
  // are constants, so the lines are complete and the exit status stays 0, with a warning for what
  // is left out.
  EXPECT_EQ(lines[1].substr(0, 53), "TAI  2020-06-15T11:59:27.816000  2020/167 1159 27.816");
  EXPECT_EQ(lines[3], "UT1  (no timing constants loaded)");
  EXPECT_EQ(lines[7].substr(0, 53), "GPS  2020-06-15T11:59:08.816000  2020/167 1159 08.816");
  EXPECT_EQ(lines[9], "timing constants  none loaded");
  EXPECT_EQ(lines[10], "sidereal FK5      (no timing constants loaded)");
  const std::string warning =
      "warning: no timing constants are loaded: UTC and UT1 do not convert to or from the other scales";
  EXPECT_NE(tt.err.find(warning), std::string::npos) << tt.err;
  // From UTC: UTC alone.
  const Outcome utc = vellamor_command({"convert", "2020-06-15T12:00:00Z", "--tcon", none, "--json"});
  ASSERT_EQ(utc.status, 0) << utc.err;
  EXPECT_EQ(json_number(utc.out, "utc", "ds50"), 25734.5);
  // In JSON a scale that cannot be given keeps its object with null fields, so that readers of the
  // output find the same keys in both cases.
  EXPECT_NE(utc.out.find("\"tai\": {\n    \"iso8601\": null"), std::string::npos) << utc.out;
  EXPECT_NE(utc.out.find("\"radians\": null"), std::string::npos) << utc.out;
  EXPECT_NE(utc.err.find(warning), std::string::npos) << utc.err;
}

TEST(CliConvert, StdinGivesALinePerTimeAsItComes) {
  std::istringstream in(
      "2016-12-31T23:59:59.5Z\n"
      "\n"
      "  2017-01-01T00:00:00Z  \r\n"
      "no time at all\n"
      "2150-01-01\n");
  const Outcome outcome = vellamor_command({"convert", "--stdin", "--to", "tai"}, kNow, false, &in);
  // One unreadable line makes the status of the whole run "problems", although the other three
  // were converted and printed.
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  EXPECT_EQ(lines[0].substr(0, 53), "TAI  2017-01-01T00:00:35.500000  2017/001 0000 35.500");
  EXPECT_EQ(lines[1].substr(0, 53), "TAI  2017-01-01T00:00:37.000000  2017/001 0000 37.000");
  // This comparison stops one character earlier than the two before it and leaves the last decimal
  // of the seconds open. At ds50 73050 neighbouring doubles are about 1.3 microseconds apart, so
  // that digit is not certain.
  EXPECT_EQ(lines[2].substr(0, 30), "TAI  2150-01-01T00:00:37.00000");
  EXPECT_NE(outcome.err.find("vellamor convert: line 4: \"no time at all\" is no instant"), std::string::npos)
      << outcome.err;
  // Each kind of warning once, however many lines meet it: two lines warn
  // as much as one (the same kinds, for other figures).
  std::istringstream once("2150-01-01\n"), twice("2150-01-01\n2150-01-02\n");
  const Outcome first = vellamor_command({"convert", "--stdin"}, kNow, false, &once);
  const Outcome warned = vellamor_command({"convert", "--stdin"}, kNow, false, &twice);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(lines_of(warned.out).size(), 2u);
  EXPECT_GE(lines_of(first.err).size(), 2u) << first.err;
  // Equality of the whole error text is stricter than a count: the second line may neither add a
  // warning nor change the figures in the one already given.
  EXPECT_EQ(warned.err, first.err);
  // JSON Lines.
  std::istringstream json("ds50:25734.5\nds50:25735.5\n");
  const Outcome objects =
      vellamor_command({"convert", "--stdin", "--json", "--from", "tt"}, kNow, false, &json);
  ASSERT_EQ(objects.status, 0) << objects.err;
  const auto jsonLines = lines_of(objects.out);
  ASSERT_EQ(jsonLines.size(), 2u);
  EXPECT_EQ(json_number(jsonLines[1], "tt", "ds50"), 25735.5);
  // GPS is TT less 32.184 s and 19 s, together 51.184 s. No table is involved, so the result must
  // equal this expression exactly.
  EXPECT_EQ(json_number(jsonLines[0], "gps", "ds50"), 25734.5 - 51.184 / 86400.0);
}

// ---- Warnings ---------------------------------------------------------------

TEST(CliWarnings, StaleDataIsWarnedAboutOnStandardErrorOnly) {
  // clang-format off
  const struct {
    // A time of 00:00 on the last observed day needs only an observed value and gives no warning.
    // Six hours later the value is already interpolated towards the first predicted day, so the
    // same date warns. For info the clock decides, since it reports on today.
    std::vector<std::string> args;
    double now;
    std::vector<const char*> warnings;  // each on standard error; none when empty
  } kCases[] = {
      {{"convert", "2026-05-21T00:00Z"}, kNow, {}},
      {{"convert", "2026-05-21T06:00Z"}, kNow,
       {"2026-05-21T06:00:00Z lies after the last observed EOP day (2026-05-21): UT1-UTC and polar motion are "
        "predictions; UT1-UTC error about 0.03 ms"}},
      {{"convert", "2027-05-29T06:00Z"}, kNow, {"less than a day after the last EOP value (2027-05-29)"}},
      {{"convert", "2027-06-29"}, kNow,
       {"after the expiry of the leap-second list (2027-06-28)", "31 days after the last EOP value (2027-05-29)"}},
      {{"convert", "2027-06-29", "--quiet"}, kNow, {}},
      {{"-q", "convert", "2027-06-29"}, kNow, {}},
      {{"convert", "1971-12-31T12:00Z"}, kNow, {"before the first timing-constants record (1972-01-01)"}},
      {{"convert", "2150-01-01"}, kNow, {"DTG20 covers 1956-01-01 to 2100-12-31"}},
      {{"info"}, kNow, {}},
      {{"info"}, kChristmas2026, {"today: 2026-12-24 lies after the last observed EOP day (2026-05-21)"}},
      {{"info"}, kLeapListExpiry + 0.5, {"expiry of the leap-second list"}},
      {{"info", "--quiet"}, kLeapListExpiry + 0.5, {}},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(describe(row.args));
    const Outcome outcome = vellamor_command(row.args, row.now);
    // A warning does not change the exit status: scripts still get their result with status 0, and
    // standard output stays free of the warning text.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.find("warning"), std::string::npos);
    if (row.warnings.empty()) {
      EXPECT_EQ(outcome.err, "");
    }
    for (const char* warning : row.warnings) {
      EXPECT_NE(outcome.err.find(warning), std::string::npos) << outcome.err;
      EXPECT_NE(outcome.err.find(": warning: "), std::string::npos) << outcome.err;
    }
  }
}

TEST(CliWarnings, PredictedEopValuesAreToldApartFromObservedOnes) {
  TempDir dir;
  const std::string out = dir.file("finals.tcon");
  const Outcome imported =
      vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kFinals, "-o", out});
  // The excerpt switches from observed to predicted values on 2015-03-20, so the import must
  // record 2015-03-19 as the last observed day. The two conversions that follow lie on either side
  // of it.
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Outcome observed = vellamor_command({"convert", "2015-03-19T00:00Z", "--tcon", out});
  EXPECT_EQ(observed.err, "");
  const Outcome predicted = vellamor_command({"convert", "2015-03-22T00:00Z", "--tcon", out});
  EXPECT_NE(predicted.err.find("after the last observed EOP day (2015-03-19): UT1-UTC and polar motion are "
                               "predictions"),
            std::string::npos)
      << predicted.err;
  const Outcome info = vellamor_command({"info", "--tcon", out});
  EXPECT_NE(info.out.find("last observed day   2015-03-19\nlast predicted day  2015-03-26\n"),
            std::string::npos)
      << info.out;
}

// ---- Errors, help, exit statuses --------------------------------------------

// The conventional short forms: a value right after its letter, letters of
// flags run together.
TEST(CliArguments, ShortOptionsTakeAnAttachedValueAndRunTogether) {
  TempDir dir;
  const std::string out = dir.file("attached.tcon");
  // The output name is attached to its letter, and the same run also checks that a lone flag after
  // it is still seen as an option.
  const Outcome imported =
      vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kFinals, "-o" + out, "-q"});
  ASSERT_EQ(imported.status, cli::kExitOk) << imported.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  // The two flags are given as one word. Help takes precedence over the conversion: the time is
  // not converted, and the usage text goes to standard output with status 0.
  const Outcome help = vellamor_command({"convert", "now", "-qh"});
  EXPECT_EQ(help.status, cli::kExitOk) << help.err;
  EXPECT_TRUE(help.out.starts_with("usage: vellamor convert TIME")) << help.out;
}

TEST(CliErrors, BadArgumentsAndUnreadableFilesExitWithStatusTwo) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  // The FIFO has no writer, so a plain open for reading would block. The command has to look at
  // the file type before it opens or reads the file in the ordinary way.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.file("huge.tcon");
  // 257 shifted by 20 bits is 257 MiB, just over the limit of 256 MiB. Only the file's length is
  // set, so the check on size is reached without writing that much.
  std::filesystem::resize_file(dir.write("huge.tcon", ""), std::uintmax_t{257} << 20);  // sparse: no disk used
  // clang-format off
  const struct {
    // Every row must end with the usage status, nothing on standard output and a message that
    // holds this fragment. Where a command line has several faults, such as "--frm" before
    // "--jsn", the first is the one reported.
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{}, "usage: vellamor COMMAND"},
      {{"frobnicate"}, "no command 'frobnicate'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"convert"}, "TIME is missing"},
      {{"convert", "now", "--frm", "tai"}, "vellamor convert: unknown option '--frm'"},
      {{"convert", "now", "--json=yes"}, "takes no value"},
      {{"convert", "now", "--tcon"}, "needs a value"},
      {{"convert", "now", "--json", "--json"}, "given twice"},
      {{"convert", "now", "-qq"}, "option '--quiet' given twice"},
      {{"convert", "now", "--from="}, "option '--from' needs a value"},
      {{"import", "--eop=", "-o", "x"}, "option '--eop' needs a value"},
      {{"convert", "-5"}, "unknown option '-5'"},
      {{"convert", "now", "---json"}, "unknown option '---json'"},
      {{"convert", "now", "--frm=tai"}, "unknown option '--frm'"},
      {{"convert", "now", "--to", "tt", "--frm", "tai", "--jsn"}, "unknown option '--frm'"},
      {{"convert", "--", "-5"}, "\"-5\" is no instant"},
      {{"convert", "now", "--from", "gst"}, "--from takes utc, tai, tt (or et), ut1, tdb, tcg, tcb or gps"},
      {{"convert", "now", "--to", "ET2"}, "--to takes utc"},
      {{"convert", "now", "--stdin"}, "give TIME or --stdin, not both"},
      {{"convert", "--stdin"}, "--stdin: no standard input here"},
      {{"convert", "now", "--from", "tai"}, "is a UTC instant"},
      {{"convert", "2024-02-30"}, "does not exist"},
      {{"convert", "ds50:1e7"}, "outside 0001-01-02 to 9999-12-30"},
      {{"convert", "now", "--tcon", dir.file("missing.tcon")}, "missing.tcon: cannot open"},
      {{"convert", "now", "--tcon", dir.path().string()}, "it is a directory"},
      {{"info", "extra"}, "unexpected argument 'extra'"},
      {{"table", "--from", "soon"}, "--from: \"soon\" is no instant"},
      {{"table", "--from", "2020-01-02", "--to", "2020-01-01"}, "--to lies before --from"},
      {{"check"}, "check takes one FILE"},
      {{"check", dir.file("missing.tcon")}, "cannot open"},
      {{"import", "--eop", kC04, "-o", dir.file("x.tcon")}, "are all needed"},
      {{"import", "--leap-seconds", dir.file("none"), "--eop", kC04, "-o", dir.file("x.tcon")}, "none: cannot open"},
      {{"import", "--leap-seconds", kLeapList, "--eop", kC04, "-o", dir.file("no-dir/x.tcon")}, "cannot write"},
      {{"help", "frobnicate"}, "no command 'frobnicate'"},
      // What the command reads, it reads as the library does: regular files
      // only, refused at once (a FIFO without a writer used to hang the
      // command, /dev/zero was read for gigabytes), bounded in size, and a
      // read error is "cannot read" (it used to pass as an empty file).
      {{"check", fifo}, "fifo: cannot read: it is not a regular file"},
      {{"check", "/dev/zero"}, "/dev/zero: cannot read: it is not a regular file"},
      {{"check", "/proc/self/mem"}, "/proc/self/mem: cannot read: Input/output error"},
      {{"check", huge}, "huge.tcon: cannot read: it holds more than 256 MiB"},
      {{"convert", "now", "--tcon", fifo}, "fifo: cannot read: it is not a regular file"},
      {{"info", "--tcon", fifo}, "fifo: cannot read: it is not a regular file"},
      {{"table", "--tcon", "/dev/zero"}, "/dev/zero: cannot read: it is not a regular file"},
      {{"import", "--leap-seconds", kLeapList, "--eop", fifo, "-o", dir.file("x.tcon")}, "fifo: cannot read"},
      {{"import", "--leap-seconds", fifo, "--eop", kC04, "-o", dir.file("x.tcon")}, "fifo: cannot read"},
      {{"import", "--leap-seconds", kLeapList, "--eop", "/proc/self/mem", "-o", dir.file("x.tcon")},
       "/proc/self/mem: cannot read: Input/output error"},
      {{"import", "--leap-seconds", kLeapList, "--eop", huge, "-o", dir.file("x.tcon")}, "cannot read: it holds more"},
      {{"import", "--leap-seconds", kLeapList, "--eop", kC04 + " ", "-o", dir.file("x.tcon")},
       "cannot open: the name ends in a blank"},
      // Every --eop of an import, and the list check compares with, are read
      // so as well.
      {{"import", "--leap-seconds", kLeapList, "--eop", kFinals, "--eop", fifo, "-o", dir.file("x.tcon")},
       "fifo: cannot read: it is not a regular file"},
      {{"import", "--leap-seconds", kLeapList, "--eop", kFinals, "--eop", huge, "-o", dir.file("x.tcon")},
       "huge.tcon: cannot read: it holds more than 256 MiB"},
      {{"check", kDefaultTcon, "--leap-seconds", fifo}, "fifo: cannot read: it is not a regular file"},
      {{"check", kDefaultTcon, "--leap-seconds", "/proc/self/mem"}, "/proc/self/mem: cannot read: Input/output error"},
  };
  // clang-format on
  const auto started = std::chrono::steady_clock::now();
  for (const auto& row : kCases) {
    SCOPED_TRACE(describe(row.args));
    const Outcome outcome = vellamor_command(row.args);
    EXPECT_EQ(outcome.status, cli::kExitUsage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
  }
  // Bounds the time for all the rows together. A source that yields data without end might still
  // finish with the right message after reading gigabytes, and only the clock would show it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Many rows name this output file. None of the failed imports may have created it, not even as
  // an empty file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.tcon")));
}

// True when glibc's iconv reads text as UTF-8 to its end: a check of the
// command's UTF-8 that shares no code with it.
bool iconv_reads_as_utf8(const std::string& text) {
  // The little-endian form of UTF-32 is named so that no byte order mark is added to the output,
  // which keeps the size estimate below simple.
  const iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = text;
  // Each input byte yields at most one character of four bytes, so this buffer cannot run out, and
  // a failed conversion can only mean bad input. The extra four bytes keep the buffer from being
  // empty for an empty text.
  std::vector<char> output(4 * text.size() + 4);
  char* in = input.data();
  char* out = output.data();
  std::size_t inLeft = input.size(), outLeft = output.size();
  // iconv fails both for an invalid sequence and for one cut short at the end. The check of the
  // bytes left confirms that the text was consumed as a whole.
  const bool read =
      ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  ::iconv_close(converter);
  return read;
}

// File names and arguments reach the terminal with control bytes shown as
// \xHH (they used to be echoed, so that a file name could clear or retitle
// the terminal), and the JSON output stays valid UTF-8 (raw bytes of a file
// name used to make it unreadable).
TEST(CliErrors, MessagesShowControlBytesEscapedAndJsonStaysValidUtf8) {
  TempDir dir;
  // The literal is split because a hexadecimal escape takes in all hex digits that follow: with
  // the b attached, \x07b would be read as one larger value. The same holds for the 31 after \x9B
  // in the name further down.
  const std::string title = dir.file(
      "a\x1b]0;owned\x07"
      "b.tcon");
  const std::string junk = dir.write("c\x1b[2Jd.tcon", "junk\n");
  const std::string c1AndLatin1 = dir.file(
      "e\xC2\x9B"
      "31mf\xF6.tcon");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string shown;
  } kCases[] = {
      {{"check", title}, cli::kExitUsage, "a\\x1B]0;owned\\x07b.tcon: cannot open"},
      {{"check", junk}, cli::kExitProblems, "c\\x1B[2Jd.tcon:1: line of no known kind"},
      {{"convert", "now", "--tcon", c1AndLatin1}, cli::kExitUsage, "e\\xC2\\x9B31mf\\xF6.tcon: cannot open"},
      {{"convert", "now", "--\x1b[2J"}, cli::kExitUsage, "unknown option '--\\x1B[2J'"},
      {{"convert", "2024-01-01\x1b[2J"}, cli::kExitUsage, "unexpected \"\\x1B[2J\" after the ISO 8601 text"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(describe(row.args));
    const Outcome outcome = vellamor_command(row.args);
    EXPECT_EQ(outcome.status, row.status);
    const std::string shown = outcome.out + outcome.err;
    EXPECT_NE(shown.find(row.shown), std::string::npos) << shown;
    // Plain char may be signed, and then bytes from 0x80 up are negative; the test for c >= 0
    // leaves them out, so that only real control characters below 0x20 are found. Line feeds are
    // the one control the output needs.
    EXPECT_TRUE(
        std::none_of(shown.begin(), shown.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }))
        << "a control byte reached the terminal: " << shown;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << "a C1 control reached the terminal";
  }

  const std::string name =
      dir.write("g\xF6od\x1b.tcon", " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n");
  const Outcome json = vellamor_command({"convert", "2017-01-01T00:00Z", "--tcon", name, "--json", "-q"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(iconv_reads_as_utf8(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"source\": \"" + dir.path().string() + "/g\xEF\xBF\xBDod\\u001b.tcon\""),
            std::string::npos)
      << json.out;
  // The same on one line a TIME for --stdin; and its lines that are no
  // instant are reported with their control bytes escaped.
  std::istringstream times("2017-01-01T00:00Z\n2024-01-01\x1b[2J\n");
  // The bad second line is repeated in the message twice, once as the input and once inside the
  // parser's reason. Both places must show the control byte in its escaped form.
  const Outcome stream =
      vellamor_command({"convert", "--stdin", "--tcon", name, "--json", "-q"}, kNow, false, &times);
  EXPECT_EQ(stream.status, cli::kExitProblems);
  ASSERT_EQ(lines_of(stream.out).size(), 1u) << stream.out;
  EXPECT_TRUE(iconv_reads_as_utf8(stream.out)) << stream.out;
  EXPECT_NE(stream.out.find("\"source\": \"" + dir.path().string() + "/g\xEF\xBF\xBDod\\u001b.tcon\""),
            std::string::npos)
      << stream.out;
  EXPECT_NE(
      stream.err.find(
          "vellamor convert: line 2: \"2024-01-01\\x1B[2J\": unexpected \"\\x1B[2J\" after the ISO 8601 text"),
      std::string::npos)
      << stream.err;
  EXPECT_EQ(stream.err.find('\x1b'), std::string::npos) << stream.err;

  // The import notes of a file name its sources; info shows them escaped.
  const std::string noted = dir.write("noted.tcon",
                                      " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n"
                                      "* import.leap-seconds-file: leap\x1b[2J.list\n"
                                      "* import.eop-source: eop\x1b]0;owned\x07.data\n"
                                      "* import.eop-junction: 2017-01-02 a\x9b to b\n"
                                      "* import.extrapolation-rate: fast\x1b[5m\n");
  const Outcome info = vellamor_command({"info", "--tcon", noted, "-q"});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* shown : {"leap\\x1B[2J.list", "eop\\x1B]0;owned\\x07.data", "a\\x9B to b", "fast\\x1B[5m"}) {
    EXPECT_NE(info.out.find(shown), std::string::npos) << shown << " in\n" << info.out;
  }
  EXPECT_TRUE(std::none_of(info.out.begin(), info.out.end(), [](char c) {
    return c != '\n' && c >= 0 && c < 0x20;
  })) << info.out;
}

// valid_utf8 keeps exactly what iconv reads as UTF-8 and replaces the rest;
// printable changes only control characters and bytes iconv rejects.
TEST(CliTextOutput, Utf8AsIconvReadsIt) {
  // clang-format off
  const struct {
    // The cases cover the ways UTF-8 can be wrong: a byte out of place, a form longer than needed,
    // a surrogate, a value beyond the Unicode range and a sequence cut short. For each of them
    // every byte is shown on its own as \xHH, not just the first.
    const char* what;
    std::string bytes;
    std::string shown;  // by printable
  } kCases[] = {
      {"ASCII", "plain.tcon", "plain.tcon"},
      {"two, three and four bytes", "g\xC3\xB6od \xE2\x82\xAC \xF0\x9F\x98\x80", "g\xC3\xB6od \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a stray continuation byte", "a\x80" "b", "a\\x80b"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a sequence cut short", "\xE2\x82", "\\xE2\\x82"},
      {"Latin-1", "f\xF6", "f\\xF6"},
      {"C0, DEL and C1 controls", "\t\x1b\x7f\xC2\x9B", "\\x09\\x1B\\x7F\\xC2\\x9B"},
      {"the replacement character itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string valid = cli::valid_utf8(row.bytes);
    EXPECT_TRUE(iconv_reads_as_utf8(valid));
    // This holds both ways: a text iconv accepts must come back unchanged, and a text it rejects
    // must come back different. The replacement character as input is itself valid and so stays as
    // it is.
    EXPECT_EQ(valid == row.bytes, iconv_reads_as_utf8(row.bytes));
    EXPECT_EQ(cli::printable(row.bytes), row.shown);
  }
}

// The command's JSON: what JSON requires escaped, and DEL and C1 besides so
// that no control reaches a terminal; invalid UTF-8 replaced; the layout of
// the document and its numbers as the command has always written them.
TEST(CliTextOutput, JsonStringsNumbersAndLayout) {
  const struct {
    const char* name;
    std::string text;
    std::string written;
  } kStrings[] = {
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"a backslash before b and f stays a backslash", "\\b\\f", "\"\\\\b\\\\f\""},
      {"line feed, tab, return", "\n\t\r", "\"\\n\\t\\r\""},
      {"backspace, form feed, ESC, unit separator", "\b\f\x1b\x1f", "\"\\u0008\\u000c\\u001b\\u001f\""},
      {"DEL and the C1 controls", "\x7f\xC2\x80\xC2\x9B\xC2\x9F", "\"\\u007f\\u0080\\u009b\\u009f\""},
      {"the first character after C1 stays", "\xC2\xA0\xC3\xA9", "\"\xC2\xA0\xC3\xA9\""},
      {"a byte that begins no sequence", "g\xF6od", "\"g\xEF\xBF\xBDod\""},
  };
  for (const auto& row : kStrings) {
    std::ostringstream out;
    cli::write_json(out, cli::Json(row.text), true);
    EXPECT_EQ(out.str(), row.written + "\n") << row.name;
  }

  cli::Json document = cli::Json::object();
  // The keys are added out of alphabetical order to show that the document keeps the order of
  // insertion. A whole double prints without a fraction, other doubles with the digits needed to
  // read them back, and NaN and an empty optional both become null.
  document["z"] = 25734.0;
  document["a"] = cli::Json::array({0.39000000000000007, std::nan(""), 37});
  document["empty"] = cli::Json::object();
  document["none"] = cli::or_null(std::optional<double>());
  document["flag"] = false;
  std::ostringstream compact;
  cli::write_json(compact, document, true);
  EXPECT_EQ(compact.str(),
            "{\"z\": 25734, \"a\": [0.39000000000000007, null, 37], \"empty\": {}, \"none\": null, "
            "\"flag\": false}\n");
  std::ostringstream indented;
  cli::write_json(indented, document, false);
  EXPECT_EQ(indented.str(),
            "{\n  \"z\": 25734,\n  \"a\": [\n    0.39000000000000007,\n    null,\n    37\n  ],\n"
            "  \"empty\": {},\n  \"none\": null,\n  \"flag\": false\n}\n");
}

TEST(CliErrors, EveryCommandHasItsHelp) {
  for (const char* command : {"convert", "info", "table", "import", "check"}) {
    SCOPED_TRACE(command);
    const std::string usage = std::string("usage: vellamor ") + command;
    for (const auto& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
          std::vector<std::string>{"help", command}}) {
      const Outcome outcome = vellamor_command(args);
      EXPECT_EQ(outcome.status, 0);
      // rfind from position 0 can match only at the very start, so this tests that the help text
      // begins with the command's usage line.
      EXPECT_EQ(outcome.out.rfind(usage, 0), 0u) << outcome.out;
      EXPECT_EQ(outcome.err, "");
    }
  }
  const Outcome overview = vellamor_command({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_NE(overview.out.find("convert TIME"), std::string::npos);
  const Outcome version = vellamor_command({"--version"});
  EXPECT_EQ(version.out.rfind("Vellamor ", 0), 0u) << version.out;
}

// ---- check ---------------------------------------------------------------

TEST(CliCheck, TheBuiltInDataFileHasNoProblem) {
  const Outcome outcome = vellamor_command({"check", kDefaultTcon});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("20238 records, 1972-01-01 to 2027-05-29; no problems"), std::string::npos)
      << outcome.out;
}

TEST(CliCheck, ABrokenFileGetsEveryProblemWithItsLineNumber) {
  const Outcome outcome = vellamor_command({"check", kBroken});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  // clang-format off
  const struct {
    int line;
    const char* problem;
  } kExpected[] = {
      {4, "record line cannot be read: columns 22-24 (TAI-UTC) hold \" 3x\", not a number"},
      {5, "line of no known kind, which the reader passes over"},
      {6, "TAI-UTC 36 s on 2017-01-02 disagrees with the leap seconds of the built-in data (leap-seconds.list), "
          "which gives 37 s"},
      {7, "epoch 2016-12-25 lies before that of line 6 (2017-01-02): epochs must ascend"},
      {8, "TAI-UTC changes from 36 s (line 7) to 39 s: leap seconds change it by one whole second at a time"},
      {8, "TAI-UTC 39 s from 2017-01-03 to 2017-01-04 (lines 8-9) disagrees with the leap seconds of the built-in"},
      {9, "UT1-UTC 1.5 s is implausible"},
      {10, "TAI-UTC changes from 39 s (line 9) to 40 s at 2017-01-05: a leap second takes effect at 0h UTC on "
           "the first day of a month"},
      {10, "TAI-UTC 40 s from 2017-01-05 to 2017-01-06 (lines 10-12) disagrees"},
      {11, "polar motion X 1.5 arcsec is implausible"},
      {12, "epoch 2017-01-06 repeats that of line 11, whose record this one replaces"},
      {13, "the referenced file \"no-such-directory/referenced.tcon\" cannot be opened"},
  };
  // clang-format on
  const auto lines = lines_of(outcome.out);
  // The count leaves room for the listed problems and the summary line and nothing else, so an
  // extra finding fails the test just as a missing one does.
  ASSERT_EQ(lines.size(), std::size(kExpected) + 1) << outcome.out;
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const std::string expected =
        kBroken + ":" + std::to_string(kExpected[i].line) + ": " + kExpected[i].problem;
    EXPECT_EQ(lines[i].substr(0, expected.size()), expected);
  }
  EXPECT_EQ(lines.back(), kBroken + ": 9 records, 2016-12-25 to 2017-01-06; 12 problems");
}

TEST(CliCheck, DamagedCopiesOfTheBuiltInFileAreCaught) {
  const std::vector<std::string> original = lines_of(read_file(kDefaultTcon));
  // The index of a day's record line, by its date (columns 12-20).
  const auto line_of = [&original](const std::string& date) {
    // The date starts at index 11 and takes nine characters. The length is tested first because
    // compare throws when the start lies past the end of a short line.
    for (std::size_t i = 0; i < original.size(); ++i) {
      if (original[i].size() > 20 && original[i].compare(11, 9, date) == 0) return i;
    }
    ADD_FAILURE() << "no record of " << date;
    // The type is spelled out because the return statements of a lambda without a declared return
    // type must agree, and the loop returns a std::size_t.
    return std::size_t{0};
  };
  const std::size_t march2020 = line_of("01-Mar-20"), may30 = line_of("30-May-20"),
                    june2021 = line_of("01-Jun-21"), leap2017 = line_of("01-Jan-17"),
                    lastDay = line_of("29-May-27");
  // UT1-UTC takes columns 27 to 34, index 26 and eight characters. The new value is printed in the
  // same width, so the fields after it keep their columns.
  const auto shifted_ut1 = [](std::string line, double by) {
    char value[16];
    std::snprintf(value, sizeof value, "%8.5f", std::strtod(line.substr(26, 8).c_str(), nullptr) + by);
    return line.replace(26, 8, value);
  };
  // clang-format off
  const struct {
    const char* name;
    // Each edit works on a copy of the file's lines. Indexes count from 0 and reported lines from
    // 1: after the cut, the line of 30 May stands at the index of 1 March, so the gap is reported
    // at that index plus one. The 90 days are 31 in March, 30 in April and 29 in May.
    std::function<void(std::vector<std::string>&)> edit;
    std::vector<std::pair<std::size_t, std::string>> problems;  // 1-based line, text
  } kCases[] = {
      {"90 days cut out",
       [&](auto& l) { l.erase(l.begin() + static_cast<std::ptrdiff_t>(march2020), l.begin() + static_cast<std::ptrdiff_t>(may30)); },
       {{march2020 + 1, "90 days missing after line " + std::to_string(march2020) +
                            " (2020-02-29) in a daily series: 2020-03-01 to 2020-05-29"}}},
      {"a jump of 0.3 s from 2021-06-01 on",
       [&](auto& l) {
         // Shifting all records from that day on, and not only one, leaves a single step in the
         // series. A shift of one day would show up twice, going up and coming down.
         for (std::size_t i = june2021; i <= lastDay; ++i) l[i] = shifted_ut1(l[i], 0.3);
       },
       {{june2021 + 1, "UT1-UTC changes by 0.30032 s from 2021-05-31 (line " + std::to_string(june2021) +
                           ") while TAI-UTC changes by 0 s: the step of 0.30032 s is no leap second"}}},
      {"the leap second of 2017 taken out",
       [&](auto& l) {
         // With 36 s kept to the end of the file, UT1-UTC still jumps by about a second in 2017.
         // That step now has no change of TAI-UTC to explain it, which gives the first of the two
         // findings; the comparison with the leap seconds gives the other.
         for (std::size_t i = leap2017; i <= lastDay; ++i) l[i].replace(21, 3, " 36");
       },
       {{leap2017 + 1, "UT1-UTC changes by 0.99905 s from 2016-12-31"},
        {leap2017 + 1, "TAI-UTC 36 s from 2017-01-01 to 2027-05-29 (lines " + std::to_string(leap2017 + 1) + "-" +
                           std::to_string(lastDay + 1) + ") disagrees with the leap seconds of the built-in data"}}},
      {"a TAB and a carriage return inside record lines",
       [&](auto& l) {
         l[march2020][0] = '\t';
         l[may30][69] = '\r';
       },
       {{march2020 + 1, "column 1 holds a TAB: the reader counts it as one column"},
        {may30 + 1, "column 70 holds a carriage return (CR)"}}},
  };
  // clang-format on
  TempDir dir;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines = original;
    row.edit(lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    const std::string file = dir.write("damaged.tcon", text);
    const Outcome outcome = vellamor_command({"check", file});
    EXPECT_EQ(outcome.status, cli::kExitProblems);
    const auto reported = lines_of(outcome.out);
    // The exact number matters: one edit must not set off a chain of findings on the thousands of
    // records after it.
    ASSERT_EQ(reported.size(), row.problems.size() + 1) << outcome.out;
    for (std::size_t k = 0; k < row.problems.size(); ++k) {
      const std::string expected =
          file + ":" + std::to_string(row.problems[k].first) + ": " + row.problems[k].second;
      EXPECT_EQ(reported[k].substr(0, expected.size()), expected);
    }
  }
}

TEST(CliCheck, TaiMinusUtcAgainstAGivenLeapSecondList) {
  TempDir dir;
  const Outcome agrees = vellamor_command({"check", kDefaultTcon, "--leap-seconds", kLeapList});
  EXPECT_EQ(agrees.status, 0) << agrees.out << agrees.err;
  // A list that ends before 2017 (no hash: refused) cannot serve.
  const std::string shortList = dir.write("short.list", "#@ 3913056000\n2272060800 10 # 1 Jan 1972\n");
  const Outcome refused = vellamor_command({"check", kDefaultTcon, "--leap-seconds", shortList});
  EXPECT_EQ(refused.status, cli::kExitUsage);
  EXPECT_NE(refused.err.find("no hash (#h) line"), std::string::npos) << refused.err;
  // Short files and files of non-daily records are no daily series: no gaps.
  for (const std::string& file :
       {std::string(VELLAMOR_TEST_DATA_DIR "/c04_excerpt.tcon"),
        std::string(VELLAMOR_TEST_DATA_DIR "/../../examples/timing-constants-sample.txt")}) {
    const Outcome clean = vellamor_command({"check", file});
    EXPECT_EQ(clean.status, 0) << clean.out;
  }
}

TEST(CliCheck, TheValidatorFlagsWhatTheReaderWouldRejectOrLose) {
  const std::string good = " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631";
  // clang-format off
  const struct {
    // The text goes straight to the validator, without a file or the command around it. Record
    // fields are tied to columns, so a value of the wrong width is as fatal as a wrong character:
    // a field of asterisks no longer makes a record line at all.
    std::string text;
    std::size_t problems;
    const char* first;
  } kCases[] = {
      {"* comments only\n\n", 0, nullptr},
      {good + "\n", 0, nullptr},
      {good + "\r\n", 0, nullptr},
      {" 17  366   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n", 1, "day of year 366 does not exist in 2017"},
      {" 17  001   01-Jan-17  37   0.5913O  -1.100    0.0804    0.2631\n", 1, "columns 27-34 (UT1-UTC)"},
      {" 1x  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n", 1, "columns 2-3 (year)"},
      {" 17  001   01-Jan-17  37   0.59130  ******    0.0804    0.2631\n", 1, "no known kind"},
      {" 17  001   01-Jan-17  37   0.59130  12.500    0.0804    0.2631\n", 1, "rate 12.5 ms/day is implausible"},
      {" 17  001   01-Jan-17  -1   0.59130  -1.100    0.0804    0.2631\n", 1, "TAI-UTC -1 s is implausible"},
      {" 17  001   01-Jan-17 6.5   0.59130  -1.100    0.0804    0.2631\n", 1, "no whole number of seconds"},
      {"TIMFIL\n", 1, "file reference without a file name"},
      {good, 1, "record line without its line feed at the end of the file: the file is cut short"},
      {good + "\r", 1, "record line without its line feed at the end of the file"},
      {good + "\n* no line feed after a comment", 0, nullptr},
      {"timcon " + kDefaultTcon + "\nSTART_DATE = 2024/001\nINTERVAL 60\n", 0, nullptr},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    // Comments, blank lines, references and card lines count as known kinds and raise nothing. A
    // final line without its line feed is a problem only when it is a record, whose last digits
    // might be missing.
    const cli::CheckReport report = cli::check_timing_constants(row.text);
    ASSERT_EQ(report.problems.size(), row.problems);
    if (row.first != nullptr) {
      EXPECT_EQ(report.problems[0].line, 1);
      EXPECT_NE(report.problems[0].message.find(row.first), std::string::npos) << report.problems[0].message;
    }
  }
}

// A load that fails names the file and the line it failed at, in the
// load's order: the referenced files first, then the file's own lines. (It
// used to name the file given, and only its own unreadable record lines.)
TEST(CliCheck, AFileThatDoesNotLoadIsReportedWithTheFileAndLineThatStopIt) {
  TempDir dir;
  const std::string good = " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n";
  const std::string bad = " 17  002   02-Jan-17  37   0.59020  -1.2x9    0.0802    0.2636\n";
  const std::string badRef = dir.write("badref.tcon", "* broken\n" + bad);
  const std::string missing = dir.file("missing.tcon");
  // clang-format off
  const struct {
    const char* what;
    // The last case ends a record after 60 of its 62 characters, so the final 0.2631 becomes 0.26,
    // which is still a number. Only the missing line feed shows that the record was cut.
    std::string content;
    std::string where;  // the start of the message
  } kCases[] = {
      {"an unreadable record line", "* stops on line 3\n" + good + bad, "stops.tcon:3: record line cannot be read: "
                                                                        "columns 37-42 (UT1-UTC rate)"},
      {"a referenced file with an unreadable record line", "TIMFIL " + badRef + "\n" + good,
       badRef + ":2: record line cannot be read: columns 37-42 (UT1-UTC rate)"},
      {"a missing referenced file", good + "TIMCON " + missing + "\n",
       "stops.tcon:2: the referenced file \"" + missing + "\" cannot be opened: No such file or directory"},
      {"references load first", good + bad + "TIMFIL " + missing + "\n", "stops.tcon:3: the referenced file"},
      {"a record cut short at the end", good + good.substr(0, 60),
       "stops.tcon:2: record line without its line feed at the end of the file"},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string file = dir.write("stops.tcon", row.content);
    // Uses convert and not check, because the point is the message of a failed load. It names the
    // place where loading stopped, and there is no output for "now".
    const Outcome outcome = vellamor_command({"convert", "now", "--tcon", file});
    EXPECT_EQ(outcome.status, cli::kExitUsage);
    EXPECT_EQ(outcome.out, "");
    // The table gives names in the test's own directory without their path, which is added here.
    // References are written with full paths already and are compared as they are.
    const std::string where =
        row.where.starts_with("stops.tcon") ? dir.path().string() + "/" + row.where : row.where;
    EXPECT_EQ(outcome.err.rfind("vellamor convert: " + where, 0), 0u) << outcome.err;
  }
  const Outcome empty = vellamor_command({"check", dir.write("empty.tcon", "* nothing\n")});
  EXPECT_EQ(empty.status, cli::kExitProblems);
  EXPECT_NE(empty.out.find("without records"), std::string::npos) << empty.out;
}

// check follows the references a load follows and reports their problems
// under their own names, each file once however often it is named (a broken
// referenced file used to pass as "no problems").
TEST(CliCheck, ReferencedFilesAreCheckedUnderTheirOwnNames) {
  TempDir dir;
  const std::string good = " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n";
  // The referenced file has two faults of its own: a record with an unreadable TAI-UTC, and a
  // reference. References are followed one level deep, so the second is reported and
  // "elsewhere.tcon" is not looked for.
  const std::string badRef = dir.write("badref.tcon",
                                       "* broken\n 17  002   02-Jan-17  3x   0.59020  -1.249    "
                                       "0.0802    0.2636\nTIMCON elsewhere.tcon\n");
  const std::string twoDays = dir.write("two.tcon",
                                        " 17  003   03-Jan-17  37   0.58900  -1.300    0.0800    "
                                        "0.2640\n 17  004   04-Jan-17  37   0.58770  -1.300    "
                                        "0.0798    0.2644\n");
  const std::string top =
      dir.write("top.tcon", "TIMFIL " + badRef + "\nTIMFIL " + twoDays + "\n" + good + "TIMFIL " + twoDays +
                                "\nTIMFIL " + dir.file("gone.tcon") + "\n");
  const Outcome outcome = vellamor_command({"check", top});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  EXPECT_EQ(
      lines_of(outcome.out),
      (std::vector<std::string>{
          badRef + ":2: record line cannot be read: columns 22-24 (TAI-UTC) hold \" 3x\", not a number",
          badRef + ":3: file reference in a referenced file, which the reader passes over (references are "
                   "followed from the file loaded only)",
          top + ":5: the referenced file \"" + dir.file("gone.tcon") +
              "\" cannot be opened: No such file or directory",
          top + ": 5 records (4 in referenced files), 2017-01-01 to 2017-01-04; 3 problems"}));
}

// check prints each problem as it finds it and keeps only a count beyond
// 1000 problems of a file (it used to hold every problem, some 300 bytes of
// memory per line of junk, before printing any).
TEST(CliCheck, ProblemsBeyondTheListingCapAreCountedNotListed) {
  TempDir dir;
  std::string junk;
  // 1500 bad lines are enough to pass the limit of 1000: the first 1000 are printed, one line
  // tells of the other 500, and the summary follows, 1002 lines in all. The total of 1501 includes
  // the finding that the file holds no record.
  for (int i = 0; i < 1500; ++i) junk += "junk\n";
  const std::string file = dir.write("junk.tcon", junk);
  const Outcome outcome = vellamor_command({"check", file});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 1002u);
  EXPECT_EQ(lines[999].rfind(file + ":1000: line of no known kind", 0), 0u) << lines[999];
  EXPECT_EQ(lines[1000], file + ": 500 further problems not listed");
  EXPECT_EQ(lines[1001],
            file + ": 0 records (a timing-constants file without records sets nothing); 1501 problems");
}

// The findings that several records together show stream like the others:
// in line order, at the record they concern, under the name of the file the
// records lie in (a referenced file's too, against the same leap-second
// list), and within the listing cap of each file.
TEST(CliCheck, SeriesFindingsStreamInLineOrderUnderTheirFilesNameWithinTheCap) {
  const std::vector<std::string> original = lines_of(read_file(kDefaultTcon));
  // The indexes of the record lines of 1972-01-01, 2017-01-01 and 2027-05-29, the last.
  std::size_t firstRecord = 0, leap2017 = 0, lastRecord = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    const auto dated = [&](const char* date) {
      // The length test protects the comparison, which throws for a line shorter than its start
      // index. The comment lines of the file can be that short.
      return original[i].size() > 20 && original[i].compare(11, 9, date) == 0;
    };
    if (dated("01-Jan-72")) firstRecord = i;
    if (dated("01-Jan-17")) leap2017 = i;
    if (dated("29-May-27")) lastRecord = i;
  }
  // The indexes start at 0 and stay there when a date is not found, so the required order also
  // shows that the later two dates were found.
  ASSERT_GT(leap2017, firstRecord);
  ASSERT_GT(lastRecord, leap2017);
  const auto text_of = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  };
  TempDir dir;
  // The leap second of 2017 taken out of a referenced file.
  std::vector<std::string> noLeap = original;
  for (std::size_t i = leap2017; i <= lastRecord; ++i) noLeap[i].replace(21, 3, " 36");
  const std::string ref = dir.write("ref.tcon", text_of(noLeap));
  const std::string top = dir.write("top.tcon", "TIMFIL " + ref + "\njunk\n");
  // The leap-second list is given for the run as a whole, and the finding for the referenced file
  // quotes it by name. The checks across a series therefore use the same list in a referenced file
  // as in the top one.
  const Outcome outcome = vellamor_command({"check", top, "--leap-seconds", kLeapList});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  const auto lines = lines_of(outcome.out);
  // Two findings in the referenced file, one in the top file and the summary. The referenced file
  // comes first because its reference precedes the bad line.
  ASSERT_EQ(lines.size(), 4u) << outcome.out;
  const std::string at = ref + ":" + std::to_string(leap2017 + 1) + ": ";
  EXPECT_EQ(lines[0].rfind(at + "UT1-UTC changes by 0.99905 s from 2016-12-31", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(at + "TAI-UTC 36 s from 2017-01-01 to 2027-05-29", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("disagrees with the leap-second list leap-seconds.list, which gives 37 s"),
            std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2].rfind(top + ":2: line of no known kind", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind(top + ": 20238 records (20238 in referenced files)", 0), 0u) << lines[3];

  // UT1-UTC 20 ms off on every other day: a step no leap second explains
  // between any two days, and a TAB in one line among them.
  std::vector<std::string> jumpy = original;
  std::size_t shifted = 0;
  // Shifting every second record by 0.02 s makes each pair of neighbours differ: up on one day,
  // down on the next. The 20238 records have 20237 such pairs, from only 10119 changed lines.
  for (std::size_t i = firstRecord + 1; i <= lastRecord; i += 2, ++shifted) {
    char value[16];
    std::snprintf(value, sizeof value, "%8.5f", std::strtod(jumpy[i].substr(26, 8).c_str(), nullptr) + 0.02);
    jumpy[i].replace(26, 8, value);
  }
  // The TAB goes into a record that also ends a step, so two findings of different origin fall on
  // one line, and their order can be checked further down.
  jumpy[firstRecord + 10][0] = '\t';
  const std::string file = dir.write("jumpy.tcon", text_of(jumpy));
  const Outcome capped = vellamor_command({"check", file});
  EXPECT_EQ(capped.status, cli::kExitProblems);
  const auto listed = lines_of(capped.out);
  ASSERT_EQ(listed.size(), 1002u);
  const int64_t found = 20237 + 1;  // a step between any two days, and the TAB
  EXPECT_GT(shifted, 10000u);
  EXPECT_EQ(listed[1000], file + ": " + std::to_string(found - 1000) + " further problems not listed");
  EXPECT_EQ(listed[1001],
            file + ": 20238 records, 1972-01-01 to 2027-05-29; " + std::to_string(found) + " problems");
  int64_t previous = 0;
  for (std::size_t k = 0; k < 1000; ++k) {
    // The line number stands between the colon after the file name and the next one. The search
    // starts behind the name, so that a colon in the path could not be taken for it.
    const std::size_t colon = listed[k].find(':', file.size() + 1);
    const int64_t line = std::stoll(listed[k].substr(file.size() + 1, colon - file.size() - 1));
    // Equal numbers are allowed because one line can have two findings, but the numbers may not go
    // down: findings about a series must not be held back until the end of the file.
    EXPECT_GE(line, previous) << listed[k];
    previous = line;
  }
  const std::string tab = file + ":" + std::to_string(firstRecord + 11) + ": column 1 holds a TAB";
  const std::string step = file + ":" + std::to_string(firstRecord + 11) + ": UT1-UTC changes by";
  const auto tabAt =
      std::find_if(listed.begin(), listed.end(), [&](const std::string& l) { return l.starts_with(tab); });
  ASSERT_NE(tabAt, listed.end());
  // Indexing the iterator by 1 reads the entry after the TAB finding. It exists because the TAB
  // lies among the first records, far above the limit of the listing.
  EXPECT_EQ(tabAt[1].rfind(step, 0), 0u) << "the line's own problem first, then what the series shows there";
}

// ---- import, info, table ------------------------------------------------------

// The import arguments of data/default-sources.txt, the list
// tools/regenerate-default-data reads.
std::vector<std::string> default_source_arguments() {
  std::vector<std::string> args;
  for (const auto& line : lines_of(read_file(kDefaultSources))) {
    std::istringstream words(line);
    std::string kind, file;
    // Lines with fewer than two words and lines that start with "#" are passed over. A kind other
    // than leap-seconds is taken as an EOP series, and the order of the lines is kept, since it is
    // the order in which the series are given to the import.
    if (!(words >> kind >> file) || kind.starts_with("#")) continue;
    args.push_back(kind == "leap-seconds" ? "--leap-seconds" : "--eop");
    args.push_back(kSources + file);
  }
  return args;
}

TEST(CliImport, RegeneratesTheBuiltInFileExactly) {
  TempDir dir;
  const std::string out = dir.file("default.tcon");
  std::vector<std::string> args = {"import"};
  for (auto& arg : default_source_arguments()) args.push_back(arg);
  // The command name and three options with a value each make seven words. The check stops the
  // test if the list of sources changes, because the texts expected below name these sources.
  ASSERT_EQ(args.size(), 7u) << "a leap-second list and two EOP series";
  args.insert(args.end(), {"-o", out});
  const Outcome outcome = vellamor_command(args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "wrote " + out +
                ": 20238 records, 1972-01-01 to 2027-05-29; leap-second list expires 2027-06-28; last "
                "observed EOP day 2026-05-21, last EOP day 2027-05-29\n"
                "junction 2022-11-30 eopc04_IAU2000.62-now to finals2000A.data, UT1-UTC step -0.017 ms\n");
  // data/default.tcon is what tools/regenerate-default-data writes from data/sources.
  EXPECT_TRUE(read_file(out) == read_file(kDefaultTcon));
  // The directory is new, so its listing must hold the output alone. This catches a temporary file
  // under whatever name it was written.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"default.tcon"}) << "a temporary was left";

  // The file just imported is read back through info with the clock set to a predicted day. This
  // shows that the notes survive as comments in the file: the sources, the junction and the error
  // figures are not part of the records.
  const Outcome info = vellamor_command({"info", "--tcon", out, "--quiet"}, kChristmas2026);
  EXPECT_EQ(
      info.out,
      "timing constants    " + out +
          "\n"
          "records             20238\n"
          "span                1972-01-01 to 2027-05-29  (ds50 8036 to 28273)\n"
          "TAI-UTC             10 s to 37 s, 27 changes, the last on 2017-01-01\n"
          "leap-second list    leap-seconds.list, updated 2026-07-06T07:44:57Z, expires 2027-06-28\n"
          "EOP series          eopc04_IAU2000.62-now (EOP 14 C04, 1962-01-01 to 2022-11-29), used 1972-01-01 "
          "to "
          "2022-11-29\n"
          "EOP series          finals2000A.data (finals2000A, 1992-01-01 to 2027-05-29), used 2022-11-30 to "
          "2027-05-29\n"
          "junction            2022-11-30 eopc04_IAU2000.62-now to finals2000A.data, UT1-UTC step -0.017 ms\n"
          "last EOP day        2027-05-29\n"
          "last observed day   2026-05-21\n"
          "last predicted day  2027-05-29\n"
          "after the last day  UT1-UTC carried on at -0.0348 ms/day, the mean of the last 365 days\n"
          "EOP values today    an IERS prediction, 217 days after the last observed day (2026-05-21); UT1-UTC "
          "error about 16.8 ms\n");
}

TEST(CliImport, TwentyC04ValuesEqualTheFileAtTheRecordsPrecision) {
  TempDir dir;
  const std::string out = dir.file("c04-20.tcon");
  const Outcome imported =
      vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kC04_20, "-o", out});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The file's day lines split at blanks: x, y and UT1-UTC are words 6-8.
  std::vector<std::vector<double>> rows;
  for (const auto& line : lines_of(read_file(kC04_20))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<double> row;
    // Reads numbers until one fails, so the row gets as many columns as the line has. In the row,
    // index 4 is the MJD, 5 and 6 are x and y, and 7 is UT1-UTC.
    for (double value = 0.0; words >> value;) row.push_back(value);
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 24u);
  // The records as the library loads them back: UT1-UTC to 5 decimals,
  // polar motion to 4 (half a unit of the last decimal, and a little for the
  // binary fractions).
  const Outcome table = vellamor_command({"table", "--tcon", out});
  const auto lines = lines_of(table.out);
  // The table starts with two heading lines, so the record of row i is at i + 2.
  ASSERT_EQ(lines.size(), rows.size() + 2) << table.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(lines[i + 2]);
    std::istringstream words(lines[i + 2]);
    std::string epoch;
    double ds50 = 0.0, taiMinusUTC = 0.0, ut1MinusUTC = 0.0, rate = 0.0, polarX = 0.0, polarY = 0.0;
    words >> epoch >> ds50 >> taiMinusUTC >> ut1MinusUTC >> rate >> polarX >> polarY;
    EXPECT_EQ(ds50, rows[i][4] - 33281.0);
    EXPECT_EQ(taiMinusUTC, 37.0);
    // Half a unit of the fifth decimal is the most that correct rounding can change. The added
    // 1e-12 covers decimal fractions that a double cannot hold exactly.
    EXPECT_NEAR(ut1MinusUTC, rows[i][7], 0.5e-5 + 1e-12);
    EXPECT_NEAR(polarX, rows[i][5], 0.5e-4 + 1e-12);
    EXPECT_NEAR(polarY, rows[i][6], 0.5e-4 + 1e-12);
  }
  EXPECT_NE(read_file(out).find("* import.eop-source: eopc04.1962-now-excerpt (EOP 20 C04, 2024-06-09 to "
                                "2024-07-02), used 2024-06-09 to 2024-07-02\n"),
            std::string::npos);
}

TEST(CliImport, MalformedInputIsReportedByLineAndNothingIsWritten) {
  TempDir dir;
  const std::string out = dir.file("out.tcon");
  std::string leap = read_file(kLeapList);
  const std::size_t entry = leap.find("3692217600      37");  // 2017-01-01, TAI-UTC 37
  ASSERT_NE(entry, std::string::npos);
  // The offset of 16 passes the ten digits of the time and the six blanks after it. The change
  // from 37 to 38 is wrong twice, as a step of two seconds and as data that no longer match the
  // hash, and both must be reported.
  leap.replace(entry + 16, 2, "38");
  const std::string modifiedLeap = dir.write("leap-seconds.list", leap);

  std::string c04 = read_file(kC04);
  const std::size_t row = c04.find("2020   6  15  59015");
  ASSERT_NE(row, std::string::npos);
  c04.replace(row + 8, 2, "16");  // the date no longer agrees with the MJD
  const std::string modifiedC04 = dir.write("eopc04", c04);
  // The line number is the count of line feeds before the row, plus one. The edit keeps the length
  // of the text, so the position found earlier is still valid.
  const int64_t rowLine = std::count(c04.begin(), c04.begin() + static_cast<std::ptrdiff_t>(row), '\n') + 1;

  const struct {
    std::string leap, eop;
    std::vector<std::string> diagnostics;
  } kCases[] = {
      {modifiedLeap, kC04, {modifiedLeap + ":113: error: TAI-UTC steps", "hash (#h) does not match the data"}},
      {kLeapList, modifiedC04, {modifiedC04 + ":" + std::to_string(rowLine) + ": error: "}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.diagnostics.front());
    const Outcome outcome =
        vellamor_command({"import", "--leap-seconds", row.leap, "--eop", row.eop, "-o", out});
    EXPECT_EQ(outcome.status, cli::kExitProblems);
    EXPECT_EQ(outcome.out, "");
    for (const auto& diagnostic : row.diagnostics) {
      EXPECT_NE(outcome.err.find(diagnostic), std::string::npos) << outcome.err;
    }
    EXPECT_NE(outcome.err.find("vellamor import: nothing written"), std::string::npos) << outcome.err;
    // The output must not exist even for a moment that survives the run: both inputs are checked
    // in full before anything is written. A later case starts from the same state.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CliImport, RecordsTheFileCannotHoldAreRefusedNotLost) {
  // A series of January 1972 and the list to 2017: UT1-UTC carried on to the
  // leap seconds decades later leaves the file's columns (-10 s and below
  // print as asterisks, a line the reader passes over, with its TAI-UTC).
  TempDir dir;
  const std::string out = dir.file("short.tcon");
  const Outcome outcome = vellamor_command({"import", "--leap-seconds", kLeapList, "--eop",
                                            VELLAMOR_TEST_DATA_DIR "/importers/eopc04-1972-start", "-o", out});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  EXPECT_EQ(outcome.out, "");
  // A UT1-UTC of -13.12587 needs nine characters, and the field in columns 27 to 34 has eight. The
  // import has to stop before writing, because the printed record would not read back.
  EXPECT_NE(
      outcome.err.find("vellamor import: nothing written: the record of 2006-01-01 does not fit the file's "
                       "columns (UT1-UTC -13.12587 s"),
      std::string::npos)
      << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
}

// Imports to one output at the same time: each leaves the whole file (they
// used to share the temporary OUT.partial, so that one renamed the other's
// half-written file into place, or found it gone).
TEST(CliImport, ConcurrentImportsToOneOutputEachLeaveTheWholeFile) {
  TempDir dir;
  const std::string out = dir.file("out.tcon");
  // The sources of the built-in file: two EOP series, each read by every import.
  std::vector<std::string> args = {"import"};
  for (auto& arg : default_source_arguments()) args.push_back(arg);
  args.insert(args.end(), {"-o", out, "-q"});
  const std::string whole = read_file(kDefaultTcon);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<ForkedWriter>> imports;
    for (int k = 0; k < 3; ++k) {
      // Each import waits for its start signal before it runs. All three are created first and
      // then released together, which makes it likely that their writes overlap; several rounds
      // raise the chance further.
      imports.push_back(std::make_unique<ForkedWriter>([&args](ForkedWriter& self) {
        self.await();
        self.report(vellamor_command(args).status);
      }));
    }
    for (auto& import : imports) import->go();
    // Each import must end with status 0. Losing the race for the output name is not an error,
    // since the last one to finish puts its own complete file in place.
    for (auto& import : imports) EXPECT_EQ(import->next_report(), 0);
    // The comparison is made outside the macro on purpose. EXPECT_EQ would print both texts on a
    // mismatch, and each is more than a megabyte long.
    EXPECT_TRUE(read_file(out) == whole) << "the output is not one whole import";
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.tcon"}) << "a temporary was left";
}

// The output is written as the library saves a file: through a symbolic link
// to its target, with the target's permissions; what is no regular file is
// refused with status 2 and left as it was (a device used to become a
// regular file, a FIFO was consumed, a link replaced, modes became 0644).
TEST(CliImport, TheOutputFollowsLinksKeepsItsModeAndSpecialFilesAreRefused) {
  TempDir dir;
  const auto import_to = [](const std::string& out) {
    return vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kFinals, "-o", out, "-q"});
  };
  // A first import to a plain new file gives the contents expected in the other places, so the
  // cases below compare complete outputs.
  ASSERT_EQ(import_to(dir.file("reference.tcon")).status, 0);
  const std::string imported = read_file(dir.file("reference.tcon"));

  std::filesystem::create_directory(dir.path() / "real");
  const std::string linked = dir.write("real/target.tcon", "old\n");
  std::filesystem::create_symlink("real/target.tcon", dir.path() / "link.tcon");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The device through a link of the test's own: were it replaced, only the
  // link would go, never the system's /dev/null.
  std::filesystem::create_symlink("/dev/null", dir.path() / "device.tcon");
  // Permission bits do not stop the superuser, so the write-protected file is refused only when
  // the tests run as another user.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    // The path given to the command and the file that must receive the data are separate, because
    // they differ for a link. For the refused kinds the second names what has to stay as it was.
    std::string out;
    std::string written;  // the file that receives the import
    mode_t mode;          // before, and kept; 0: not a regular file
    bool refused;
    const char* message;
  } kCases[] = {
      {"a link to a 0600 file", dir.file("link.tcon"), linked, 0600, false, ""},
      {"a 0640 file", dir.write("group.tcon", "old\n"), dir.file("group.tcon"), 0640, false, ""},
      {"a read-only file", dir.write("protected.tcon", "old\n"), dir.file("protected.tcon"), 0444, !root,
       "Permission denied"},
      {"a FIFO", fifo, fifo, 0, true, "it is not a regular file"},
      {"a device", dir.file("device.tcon"), "/dev/null", 0, true, "it is not a regular file"},
      {"a directory", dir.path().string(), dir.path().string(), 0, true, "Is a directory"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    if (row.mode != 0) {
      // Done only for regular files. A mode of 0 marks the others, so the test does not touch the
      // permissions of the system's null device.
      ASSERT_EQ(::chmod(row.written.c_str(), row.mode), 0);
    }
    struct stat before {};
    // stat follows links, and its mode holds the file type as well as the permissions. One
    // comparison before and after therefore shows both a changed mode and a device or FIFO
    // replaced by a regular file.
    ASSERT_EQ(::stat(row.written.c_str(), &before), 0);
    const Outcome outcome = import_to(row.out);
    struct stat after {};
    ASSERT_EQ(::stat(row.written.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "type or permissions changed";
    if (row.refused) {
      EXPECT_EQ(outcome.status, cli::kExitUsage);
      EXPECT_NE(outcome.err.find("vellamor import: cannot write " + row.out + ": " + row.message),
                std::string::npos)
          << outcome.err;
      if (row.mode != 0) {
        // The write-protected file lies in a directory the test may write to, where replacing it
        // by a rename would succeed. Its old contents show that the file's own permissions are
        // respected and not just those of the directory.
        EXPECT_EQ(read_file(row.written), "old\n");
      }
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_TRUE(read_file(row.written) == imported);
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.tcon"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "device.tcon"));
  EXPECT_EQ(names_in(dir.path() / "real"), std::vector<std::string>{"target.tcon"});
}

TEST(CliImport, AProgressBarIsDrawnOnlyOnATerminal) {
  TempDir dir;
  const std::vector<std::string> args = {"import", "--leap-seconds", kLeapList, "--eop", kC04,
                                         "-o",     dir.file("a")};
  const Outcome terminal = vellamor_command(args, kNow, true);
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  // The carriage return at the start lets each state of the bar overwrite the one before, and the
  // line feed after 100% frees the line for what follows. Neither may end up in a pipe or a log,
  // where the same run writes nothing.
  EXPECT_NE(terminal.err.find("\rreading eopc04_IAU2000.62-now ["), std::string::npos);
  EXPECT_NE(terminal.err.find("] 100%\n"), std::string::npos);
  const Outcome pipe = vellamor_command(args, kNow, false);
  EXPECT_EQ(pipe.err, "");
  // A small input is read too fast for a bar.
  const Outcome small = vellamor_command(
      {"import", "--leap-seconds", kLeapList, "--eop", kFinals, "-o", dir.file("b")}, kNow, true);
  EXPECT_EQ(small.err, "");
}

TEST(CliTable, ListsTheRecordsInForceBetweenTwoInstants) {
  // The start lies at noon, yet the record of that day's midnight is listed, because it is the one
  // in force at that instant. The end is included as well, so two calendar days give three rows.
  const Outcome outcome = vellamor_command({"table", "--from", "2016-12-31T12:00Z", "--to", "2017-01-02"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "epoch (UTC)        ds50  TAI-UTC     UT1-UTC      rate    polar X    polar Y\n"
            "                               s           s  ms/day     arcsec     arcsec\n"
            "2016-12-31        24472       36  -0.4077500 -0.9530   0.081300   0.263000\n"
            "2017-01-01        24473       37   0.5913000 -1.1000   0.080400   0.263100\n"
            "2017-01-02        24474       37   0.5902000 -1.2490   0.080200   0.263600\n");
  const Outcome all = vellamor_command({"table"});
  EXPECT_EQ(lines_of(all.out).size(), 20238u + 2u);
}

TEST(CliMetadata, ReadsBackWhatItWritesAndTheOlderLayout) {
  // Every field gets a value different from its neighbours, except that the last EOP day is also
  // the last predicted one. A field written under the wrong key would then be seen when it is read
  // back.
  cli::ImportMetadata written;
  written.present = true;
  written.leapSecondsFile = "leap-seconds.list";
  written.eopSources = {"a (EOP 14 C04, 1962-01-01 to 2022-11-29), used 1972-01-01 to 2022-11-29",
                        "b (finals2000A, 1992-01-01 to 2027-05-29), used 2022-11-30 to 2027-05-29"};
  written.junctions = {"2022-11-30 a to b, UT1-UTC step -0.017 ms"};
  written.leapListExpiryDs50 = ds50_of(2027, 6, 28);
  written.lastEopDs50 = ds50_of(2027, 5, 29);
  written.lastObservedDs50 = ds50_of(2026, 5, 21);
  written.lastPredictedDs50 = ds50_of(2027, 5, 29);
  written.extrapolationRate = "-0.0348 ms/day, the mean of the last 365 days";
  written.predictionErrors = {{ds50_of(2026, 5, 22), 0.000108}, {ds50_of(2027, 5, 29), 0.0254096}};
  written.extrapolationErrors = {{30, 0.0083, 0.0241}, {365, 0.0588, 0.1749}};
  // Writing and parsing form one round trip, so the two functions must agree on keys and number
  // formats. Dates come back exactly, because a calendar day is a whole ds50.
  const cli::ImportMetadata read = cli::parse_metadata(cli::format_metadata(written));
  EXPECT_EQ(read.eopSources, written.eopSources);
  EXPECT_EQ(read.junctions, written.junctions);
  EXPECT_EQ(read.leapListExpiryDs50, written.leapListExpiryDs50);
  EXPECT_EQ(read.lastObservedDs50, written.lastObservedDs50);
  EXPECT_EQ(read.extrapolationRate, written.extrapolationRate);
  ASSERT_EQ(read.predictionErrors.size(), 2u);
  EXPECT_EQ(read.predictionErrors[1].ds50, written.predictionErrors[1].ds50);
  EXPECT_EQ(read.predictionErrors[1].ut1Error, 0.0254096);
  ASSERT_EQ(read.extrapolationErrors.size(), 2u);
  EXPECT_EQ(read.extrapolationErrors[1].days, 365);
  EXPECT_EQ(read.extrapolationErrors[1].p95, 0.1749);
  // Files written before several series could be combined name one.
  const cli::ImportMetadata older = cli::parse_metadata(
      "* import.eop-file: eopc04_IAU2000.62-now\n* import.eop-format: EOP C04\n* import.last-eop-day: "
      "2022-11-29\n"
      "* import.ut1-extrapolation-error: 30 0.1\n* import.ut1-extrapolation-error: x 0.1 0.2\n");
  EXPECT_EQ(older.eopSources, std::vector<std::string>{"eopc04_IAU2000.62-now (EOP C04)"});
  EXPECT_EQ(older.lastEopDs50, ds50_of(2022, 11, 29));
  // The older text holds two such lines, one with a figure missing and one whose day count is no
  // number. Neither makes the parse fail, so the fields read before them are kept.
  EXPECT_TRUE(older.extrapolationErrors.empty());  // lines that do not read are passed over
}

// ---- The built-in load through the C interface ------------------------------

TEST(BuiltinTimingConstants, LoadGivesOneRecordPerDayFrom1972ToTheLastPredictedDay) {
  vellamor_test::TraceLogCapture log;
  // The table of records is shared by the process, so it is emptied first; otherwise records left
  // by an earlier test would be counted.
  TConRemoveAll();
  ASSERT_EQ(VellamorLoadBuiltin(), 0);
  int32_t records = 0;
  double first = 0.0, last = 0.0;
  TConTimeSpan(&records, &first, &last);
  EXPECT_EQ(records, 20238);
  EXPECT_EQ(first, ds50_of(1972, 1, 1));
  EXPECT_EQ(last, ds50_of(2027, 5, 29));
  // Records at 0h of consecutive days differ by 1, so a count equal to the span plus one means
  // that no day is missing or doubled.
  EXPECT_EQ(records, static_cast<int32_t>(last - first) + 1);

  // The C04 row of 2017-01-01 (UT1-UTC 0.5912977 s, x 0.080406", y 0.263110").
  double taiMinusUTC = 0.0, ut1MinusUTC = 0.0, rate = 0.0, polarX = 0.0, polarY = 0.0;
  UTCToTConRec(ds50_of(2017, 1, 1), &taiMinusUTC, &ut1MinusUTC, &rate, &polarX, &polarY);
  EXPECT_EQ(taiMinusUTC, 37.0);
  EXPECT_NEAR(ut1MinusUTC, 0.5912977, 5e-6);
  EXPECT_NEAR(polarX, 0.080406, 5e-5);
  EXPECT_NEAR(polarY, 0.263110, 5e-5);

  // Loading again replaces every record by itself.
  ASSERT_EQ(VellamorLoadBuiltin(), 0);
  TConTimeSpan(&records, &first, &last);
  EXPECT_EQ(records, 20238);
  // Empties the shared table again before the log is examined, so that later tests start without
  // records.
  TConRemoveAll();

  // The built-in data was loaded twice, so each of the two messages must appear exactly twice. The
  // size in the second is that of the data file on disk, which ties the data inside the library to
  // that file.
  const auto texts = log.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "VellamorLoadBuiltin: Reading the built-in timing constants records."),
            2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "ReadTConstBuiltin: Reading the built-in timing constants (" +
                           std::to_string(read_file(kDefaultTcon).size()) + " bytes)."),
            2);
}

TEST(BuiltinTimingConstants, TheImportersNotesThroughTheCInterface) {
  // The "* import." lines of data/default.tcon, each with its line feed.
  std::string expected;
  for (const auto& line : lines_of(read_file(kDefaultTcon))) {
    if (line.rfind("* import.", 0) == 0) expected += line + "\n";
  }
  // Guards the comparisons that follow: if the file held no such lines, the expected text would be
  // empty and agree with an empty answer.
  ASSERT_GT(expected.size(), 1000u);
  // With no buffer the call only returns the length, without the terminating zero. A caller asks
  // first, reserves one byte more and calls again, as the next lines do.
  const int32_t length = VellamorGetBuiltinMetadata(nullptr, 0);
  EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
  std::vector<char> whole(expected.size() + 1, 'x');
  EXPECT_EQ(VellamorGetBuiltinMetadata(whole.data(), static_cast<int32_t>(whole.size())), length);
  EXPECT_EQ(std::string(whole.data()), expected);
  // A short buffer gets its size less one byte, then the terminator, and nothing beyond.
  char shortBuffer[12];
  std::fill(std::begin(shortBuffer), std::end(shortBuffer), 'x');
  EXPECT_EQ(VellamorGetBuiltinMetadata(shortBuffer, 10), length);
  EXPECT_EQ(std::string(shortBuffer), expected.substr(0, 9));
  EXPECT_EQ(shortBuffer[10], 'x');
  // A negative size is treated like no room at all: the length is still returned, and the first
  // character stays as the previous call left it.
  EXPECT_EQ(VellamorGetBuiltinMetadata(shortBuffer, -5), length);
  EXPECT_EQ(shortBuffer[0], expected[0]);  // untouched
}

}  // namespace
