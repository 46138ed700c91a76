// The vellamor command, run in-process through cli::run: conversions of
// fixed instants on the built-in data, checked against ERFA's leap-second
// table (eraDat) and sidereal time (eraGmst82) and against rows of the IERS
// C04 file read by hand; the staleness warnings; the error paths and exit
// statuses; the validator on a broken file; the importer end to end; and the
// built-in load through the C interface.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>
#include <sys/stat.h>

#include "check.h"
#include "cli.h"
#include "text_output.h"
#include "test_support.h"
#include "time_text.h"
#include "vellamor/vellamor.h"

namespace {

namespace cli = vellamor::cli;
using vellamor_test::ForkedWriter;
using vellamor_test::lines_of;
using vellamor_test::names_in;
using vellamor_test::read_file;
using vellamor_test::TempDir;

const std::string kSources = VELLAMOR_SOURCE_DATA_DIR "/";
const std::string kLeapList = kSources + "leap-seconds.list";
const std::string kC04 = kSources + "eopc04_IAU2000.62-now";
const std::string kFinals = kSources + "finals2000A-excerpt";  // 2015-01-26 .. 2015-03-26, predicted from 03-20
const std::string kDefaultTcon = VELLAMOR_DEFAULT_TCON_FILE;
const std::string kBroken = VELLAMOR_TEST_DATA_DIR "/cli/broken.tcon";

// 2024-03-01 00:00 UTC, the "now" of every run unless a test says otherwise.
constexpr double kNow = 27089.0;
// 2027-06-28, when the leap-second list of data/sources expires.
constexpr double kLeapListExpiry = 28303.0;

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

Outcome vellamor_command(std::vector<std::string> args, double now = kNow, bool terminal = false) {
  std::ostringstream out, err;
  cli::Environment environment;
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
  std::size_t at = object.empty() ? 0 : json.find("\"" + object + "\": {");
  if (at == std::string::npos) return NAN;
  at = json.find("\"" + key + "\": ", at);
  if (at == std::string::npos) return NAN;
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
  const struct {
    const char* text;
    double ds50;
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
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    const cli::ParsedTime parsed = cli::parse_time_text(row.text, kNow);
    ASSERT_TRUE(parsed.ds50.has_value()) << parsed.error;
    EXPECT_NEAR(*parsed.ds50, row.ds50, 1e-9);
    EXPECT_EQ(parsed.utcOnly, row.utcOnly);
  }
}

TEST(CliTimeText, RejectsMalformedTextsWithAReason) {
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
    for (int month : {1, 7}) {
      double before = 0.0, after = 0.0;
      // Status 1 ("dubious year") only says ERFA's table may be out of date.
      ASSERT_GE(eraDat(month == 1 ? year - 1 : year, month == 1 ? 12 : 6, month == 1 ? 31 : 30, 0.5, &before), 0);
      ASSERT_GE(eraDat(year, month, 1, 0.0, &after), 0);
      if (year > 1972 && before == after) continue;
      ++leapSeconds;
      char day[16];
      std::snprintf(day, sizeof day, "%04d-%02d-01", year, month);
      const char* previousDay = month == 1 ? "-12-31" : "-06-30";
      const std::string lastSecond = std::to_string(month == 1 ? year - 1 : year) + previousDay + "T23:59:59.5Z";
      for (const auto& [instant, expected] : {std::pair{lastSecond, before}, std::pair{std::string(day) + "T00:00Z", after}}) {
        SCOPED_TRACE(instant);
        const Outcome outcome = vellamor_command({"convert", instant, "--json", "--quiet"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        if (year == 1972 && month == 1 && instant == lastSecond) continue;  // before the first record
        EXPECT_EQ(json_number(outcome.out, "constants", "taiMinusUTC"), expected);
        const double utc = json_number(outcome.out, "utc", "ds50");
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
  const struct {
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
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.instant);
    const Outcome outcome = vellamor_command({"convert", row.instant, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");  // within the EOP series: nothing to warn about
    EXPECT_EQ(json_number(outcome.out, "constants", "taiMinusUTC"), row.taiMinusUTC);
    EXPECT_NEAR(json_number(outcome.out, "constants", "ut1MinusUTC"), row.ut1MinusUTC, 1.2e-5);
    EXPECT_NEAR(json_number(outcome.out, "constants", "polarXArcsec"), row.polarX, 6e-5);
    EXPECT_NEAR(json_number(outcome.out, "constants", "polarYArcsec"), row.polarY, 6e-5);
    const double utc = json_number(outcome.out, "utc", "ds50");
    EXPECT_NEAR(json_number(outcome.out, "ut1", "ds50"), utc + row.ut1MinusUTC / 86400.0, 2e-10);
  }
}

TEST(CliConvert, TheFourScalesAgreeWhicheverScaleTheInstantIsGivenIn) {
  const Outcome fromUtc = vellamor_command({"convert", "2020-06-15T12:00:00Z", "--json"});
  ASSERT_EQ(fromUtc.status, 0) << fromUtc.err;
  const double utc = json_number(fromUtc.out, "utc", "ds50");
  const double tai = json_number(fromUtc.out, "tai", "ds50");
  const double ut1 = json_number(fromUtc.out, "ut1", "ds50");
  const double et = json_number(fromUtc.out, "et", "ds50");
  EXPECT_NEAR((et - tai) * 86400.0, 32.184, 1e-6);
  // The sidereal angle is taken at UT1: UTC would be 0.25 s, 1.8e-5 rad, off.
  const double gmst = eraGmst82(2400000.5 + 33281.0, ut1);
  EXPECT_NEAR(json_number(fromUtc.out, "siderealFK5", "radians"), gmst, 2e-7);

  const struct {
    const char* scale;
    double ds50;
  } kCases[] = {{"tai", tai}, {"ut1", ut1}, {"et", et}, {"utc", utc}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.scale);
    char text[32];
    std::snprintf(text, sizeof text, "ds50:%.17g", row.ds50);
    const Outcome outcome = vellamor_command({"convert", text, "--from", row.scale, "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NEAR(json_number(outcome.out, "utc", "ds50"), utc, 1e-10);
    EXPECT_NEAR(json_number(outcome.out, "tai", "ds50"), tai, 1e-10);
    EXPECT_NEAR(json_number(outcome.out, "ut1", "ds50"), ut1, 1e-10);
    EXPECT_NEAR(json_number(outcome.out, "et", "ds50"), et, 1e-10);
  }
}

TEST(CliConvert, TextOutputOfAFixedInstant) {
  const Outcome outcome = vellamor_command({"convert", "2017-01-01T00:00:00Z"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = lines_of(outcome.out);
  ASSERT_GE(lines.size(), 9u) << outcome.out;
  EXPECT_EQ(lines[0], "UTC  2017-01-01T00:00:00.000000Z 2017/001 0000 00.000  ds50 24473");
  EXPECT_EQ(lines[1].substr(0, 53), "TAI  2017-01-01T00:00:37.000000  2017/001 0000 37.000");
  EXPECT_EQ(lines[2].substr(0, 53), "UT1  2017-01-01T00:00:00.591300  2017/001 0000 00.591");
  EXPECT_EQ(lines[3].substr(0, 53), "ET   2017-01-01T00:01:09.184000  2017/001 0001 09.184");
  EXPECT_EQ(lines[5], "TAI-UTC           37 s");
  EXPECT_EQ(lines[6].substr(0, 29), "UT1-UTC           0.5913000 s");
  EXPECT_EQ(lines[7], "polar motion      x 0.080400 arcsec, y 0.263100 arcsec");
  EXPECT_EQ(lines[9], "constants from    built-in");
}

// ---- Warnings ---------------------------------------------------------------

TEST(CliWarnings, StaleDataIsWarnedAboutOnStandardErrorOnly) {
  const struct {
    std::vector<std::string> args;
    double now;
    std::vector<const char*> warnings;  // each on standard error; none when empty
  } kCases[] = {
      {{"convert", "2022-11-29T00:00Z"}, kNow, {}},
      {{"convert", "2022-11-29T06:00Z"}, kNow, {"after the last EOP value (2022-11-29)"}},
      {{"convert", "2027-06-29"}, kNow,
       {"after the expiry of the leap-second list (2027-06-28)", "1673 days after the last EOP value"}},
      {{"convert", "2027-06-29", "--quiet"}, kNow, {}},
      {{"-q", "convert", "2027-06-29"}, kNow, {}},
      {{"convert", "1971-12-31T12:00Z"}, kNow, {"before the first timing-constants record (1972-01-01)"}},
      {{"convert", "2150-01-01"}, kNow, {"DTG20 covers 1956-01-01 to 2100-12-31"}},
      {{"info"}, kNow, {"today: 2024-03-01 lies 458 days after the last EOP value"}},
      {{"info"}, kLeapListExpiry + 0.5, {"expiry of the leap-second list"}},
      {{"info", "--quiet"}, kLeapListExpiry + 0.5, {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(describe(row.args));
    const Outcome outcome = vellamor_command(row.args, row.now);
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
  const Outcome imported = vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kFinals, "-o", out});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Outcome observed = vellamor_command({"convert", "2015-03-19T00:00Z", "--tcon", out});
  EXPECT_EQ(observed.err, "");
  const Outcome predicted = vellamor_command({"convert", "2015-03-22T00:00Z", "--tcon", out});
  EXPECT_NE(predicted.err.find("after the last observed EOP day (2015-03-19): UT1-UTC and polar motion are "
                               "predictions"),
            std::string::npos)
      << predicted.err;
  const Outcome info = vellamor_command({"info", "--tcon", out});
  EXPECT_NE(info.out.find("last observed day   2015-03-19\nlast predicted day  2015-03-26\n"), std::string::npos)
      << info.out;
}

// ---- Errors, help, exit statuses --------------------------------------------

TEST(CliErrors, BadArgumentsAndUnreadableFilesExitWithStatusTwo) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.file("huge.tcon");
  std::filesystem::resize_file(dir.write("huge.tcon", ""), std::uintmax_t{257} << 20);  // sparse: no disk used
  const struct {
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
      {{"convert", "now", "--from", "gps"}, "--from takes utc, tai, ut1 or et"},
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
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& row : kCases) {
    SCOPED_TRACE(describe(row.args));
    const Outcome outcome = vellamor_command(row.args);
    EXPECT_EQ(outcome.status, cli::kExitUsage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.tcon")));
}

// True when glibc's iconv reads text as UTF-8 to its end: a check of the
// command's UTF-8 that shares no code with it.
bool iconv_reads_as_utf8(const std::string& text) {
  const iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = text;
  std::vector<char> output(4 * text.size() + 4);
  char* in = input.data();
  char* out = output.data();
  std::size_t inLeft = input.size(), outLeft = output.size();
  const bool read = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  ::iconv_close(converter);
  return read;
}

// File names and arguments reach the terminal with control bytes shown as
// \xHH (they used to be echoed, so that a file name could clear or retitle
// the terminal), and the JSON output stays valid UTF-8 (raw bytes of a file
// name used to make it unreadable).
TEST(CliErrors, MessagesShowControlBytesEscapedAndJsonStaysValidUtf8) {
  TempDir dir;
  const std::string title = dir.file("a\x1b]0;owned\x07" "b.tcon");
  const std::string junk = dir.write("c\x1b[2Jd.tcon", "junk\n");
  const std::string c1AndLatin1 = dir.file("e\xC2\x9B" "31mf\xF6.tcon");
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
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }))
        << "a control byte reached the terminal: " << shown;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << "a C1 control reached the terminal";
  }

  const std::string name = dir.write("g\xF6od\x1b.tcon", " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631\n");
  const Outcome json = vellamor_command({"convert", "2017-01-01T00:00Z", "--tcon", name, "--json", "-q"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(iconv_reads_as_utf8(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"source\": \"" + dir.path().string() + "/g\xEF\xBF\xBDod\\u001b.tcon\""), std::string::npos)
      << json.out;
}

// valid_utf8 keeps exactly what iconv reads as UTF-8 and replaces the rest;
// printable changes only control characters and bytes iconv rejects.
TEST(CliTextOutput, Utf8AsIconvReadsIt) {
  const struct {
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
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string valid = cli::valid_utf8(row.bytes);
    EXPECT_TRUE(iconv_reads_as_utf8(valid));
    EXPECT_EQ(valid == row.bytes, iconv_reads_as_utf8(row.bytes));
    EXPECT_EQ(cli::printable(row.bytes), row.shown);
  }
}

TEST(CliErrors, EveryCommandHasItsHelp) {
  for (const char* command : {"convert", "info", "table", "import", "check"}) {
    SCOPED_TRACE(command);
    const std::string usage = std::string("usage: vellamor ") + command;
    for (const auto& args : {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
                             std::vector<std::string>{"help", command}}) {
      const Outcome outcome = vellamor_command(args);
      EXPECT_EQ(outcome.status, 0);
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
  EXPECT_NE(outcome.out.find("18596 records, 1972-01-01 to 2022-11-29; no problems"), std::string::npos)
      << outcome.out;
}

TEST(CliCheck, ABrokenFileGetsEveryProblemWithItsLineNumber) {
  const Outcome outcome = vellamor_command({"check", kBroken});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  const struct {
    int line;
    const char* problem;
  } kExpected[] = {
      {4, "record line cannot be read: columns 22-24 (TAI-UTC) hold \" 3x\", not a number"},
      {5, "line of no known kind, which the reader passes over"},
      {7, "epoch 2016-12-25 lies before that of line 6 (2017-01-02): epochs must ascend"},
      {8, "TAI-UTC changes from 36 s (line 7) to 39 s: leap seconds change it by one whole second at a time"},
      {9, "UT1-UTC 1.5 s is implausible"},
      {10, "TAI-UTC changes from 39 s (line 9) to 40 s at 2017-01-05: a leap second takes effect at 0h UTC on "
           "the first day of a month"},
      {11, "polar motion X 1.5 arcsec is implausible"},
      {12, "epoch 2017-01-06 repeats that of line 11, whose record this one replaces"},
      {13, "the referenced file \"no-such-directory/referenced.tcon\" cannot be opened"},
  };
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), std::size(kExpected) + 1) << outcome.out;
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const std::string expected = kBroken + ":" + std::to_string(kExpected[i].line) + ": " + kExpected[i].problem;
    EXPECT_EQ(lines[i].substr(0, expected.size()), expected);
  }
  EXPECT_EQ(lines.back(), kBroken + ": 9 records, 2016-12-25 to 2017-01-06; 9 problems");
}

TEST(CliCheck, TheValidatorFlagsWhatTheReaderWouldRejectOrLose) {
  const std::string good = " 17  001   01-Jan-17  37   0.59130  -1.100    0.0804    0.2631";
  const struct {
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
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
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
  const struct {
    const char* what;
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
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string file = dir.write("stops.tcon", row.content);
    const Outcome outcome = vellamor_command({"convert", "now", "--tcon", file});
    EXPECT_EQ(outcome.status, cli::kExitUsage);
    EXPECT_EQ(outcome.out, "");
    const std::string where = row.where.starts_with("stops.tcon") ? dir.path().string() + "/" + row.where : row.where;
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
  const std::string badRef = dir.write("badref.tcon", "* broken\n 17  002   02-Jan-17  3x   0.59020  -1.249    "
                                                      "0.0802    0.2636\nTIMCON elsewhere.tcon\n");
  const std::string twoDays = dir.write("two.tcon", " 17  003   03-Jan-17  37   0.58900  -1.300    0.0800    "
                                                    "0.2640\n 17  004   04-Jan-17  37   0.58770  -1.300    "
                                                    "0.0798    0.2644\n");
  const std::string top = dir.write("top.tcon", "TIMFIL " + badRef + "\nTIMFIL " + twoDays + "\n" + good +
                                                    "TIMFIL " + twoDays + "\nTIMFIL " + dir.file("gone.tcon") + "\n");
  const Outcome outcome = vellamor_command({"check", top});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  EXPECT_EQ(lines_of(outcome.out),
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
  for (int i = 0; i < 1500; ++i) junk += "junk\n";
  const std::string file = dir.write("junk.tcon", junk);
  const Outcome outcome = vellamor_command({"check", file});
  EXPECT_EQ(outcome.status, cli::kExitProblems);
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 1002u);
  EXPECT_EQ(lines[999].rfind(file + ":1000: line of no known kind", 0), 0u) << lines[999];
  EXPECT_EQ(lines[1000], file + ": 500 further problems not listed");
  EXPECT_EQ(lines[1001], file + ": 0 records (a timing-constants file without records sets nothing); 1501 problems");
}

// ---- import, info, table ------------------------------------------------------

TEST(CliImport, RegeneratesTheBuiltInFileExactly) {
  TempDir dir;
  const std::string out = dir.file("default.tcon");
  const Outcome outcome = vellamor_command({"import", "--leap-seconds", kLeapList, "--eop", kC04, "-o", out});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "wrote " + out +
                             ": 18596 records, 1972-01-01 to 2022-11-29; leap-second list expires 2027-06-28; last "
                             "EOP day 2022-11-29\n");
  // data/default.tcon is what tools/regenerate-default-data writes from data/sources.
  EXPECT_TRUE(read_file(out) == read_file(kDefaultTcon));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"default.tcon"}) << "a temporary was left";

  const Outcome info = vellamor_command({"info", "--tcon", out, "--quiet"});
  EXPECT_EQ(info.out,
            "timing constants    " + out + " (imported from leap-seconds.list and eopc04_IAU2000.62-now, EOP C04)\n"
            "records             18596\n"
            "span                1972-01-01 to 2022-11-29  (ds50 8036 to 26631)\n"
            "TAI-UTC             10 s to 37 s, 27 changes, the last on 2017-01-01\n"
            "leap-second list    updated 2026-07-06T07:44:57Z, expires 2027-06-28\n"
            "last EOP day        2022-11-29\n"
            "last observed day   2022-11-29\n"
            "last predicted day  none\n");
}

TEST(CliImport, MalformedInputIsReportedByLineAndNothingIsWritten) {
  TempDir dir;
  const std::string out = dir.file("out.tcon");
  std::string leap = read_file(kLeapList);
  const std::size_t entry = leap.find("3692217600      37");  // 2017-01-01, TAI-UTC 37
  ASSERT_NE(entry, std::string::npos);
  leap.replace(entry + 16, 2, "38");
  const std::string modifiedLeap = dir.write("leap-seconds.list", leap);

  std::string c04 = read_file(kC04);
  const std::size_t row = c04.find("2020   6  15  59015");
  ASSERT_NE(row, std::string::npos);
  c04.replace(row + 8, 2, "16");  // the date no longer agrees with the MJD
  const std::string modifiedC04 = dir.write("eopc04", c04);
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
    const Outcome outcome = vellamor_command({"import", "--leap-seconds", row.leap, "--eop", row.eop, "-o", out});
    EXPECT_EQ(outcome.status, cli::kExitProblems);
    EXPECT_EQ(outcome.out, "");
    for (const auto& diagnostic : row.diagnostics) {
      EXPECT_NE(outcome.err.find(diagnostic), std::string::npos) << outcome.err;
    }
    EXPECT_NE(outcome.err.find("vellamor import: nothing written"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Imports to one output at the same time: each leaves the whole file (they
// used to share the temporary OUT.partial, so that one renamed the other's
// half-written file into place, or found it gone).
TEST(CliImport, ConcurrentImportsToOneOutputEachLeaveTheWholeFile) {
  TempDir dir;
  const std::string out = dir.file("out.tcon");
  const std::vector<std::string> args = {"import", "--leap-seconds", kLeapList, "--eop", kC04, "-o", out, "-q"};
  const std::string whole = read_file(kDefaultTcon);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<ForkedWriter>> imports;
    for (int k = 0; k < 3; ++k) {
      imports.push_back(std::make_unique<ForkedWriter>([&args](ForkedWriter& self) {
        self.await();
        self.report(vellamor_command(args).status);
      }));
    }
    for (auto& import : imports) import->go();
    for (auto& import : imports) EXPECT_EQ(import->next_report(), 0);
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
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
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
      ASSERT_EQ(::chmod(row.written.c_str(), row.mode), 0);
    }
    struct stat before{};
    ASSERT_EQ(::stat(row.written.c_str(), &before), 0);
    const Outcome outcome = import_to(row.out);
    struct stat after{};
    ASSERT_EQ(::stat(row.written.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "type or permissions changed";
    if (row.refused) {
      EXPECT_EQ(outcome.status, cli::kExitUsage);
      EXPECT_NE(outcome.err.find("vellamor import: cannot write " + row.out + ": " + row.message), std::string::npos)
          << outcome.err;
      if (row.mode != 0) {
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
  const std::vector<std::string> args = {"import", "--leap-seconds", kLeapList, "--eop", kC04, "-o", dir.file("a")};
  const Outcome terminal = vellamor_command(args, kNow, true);
  ASSERT_EQ(terminal.status, 0) << terminal.err;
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
  const Outcome outcome = vellamor_command({"table", "--from", "2016-12-31T12:00Z", "--to", "2017-01-02"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "epoch (UTC)        ds50  TAI-UTC     UT1-UTC      rate    polar X    polar Y\n"
            "                               s           s  ms/day     arcsec     arcsec\n"
            "2016-12-31        24472       36  -0.4077500 -0.9530   0.081300   0.263000\n"
            "2017-01-01        24473       37   0.5913000 -1.1000   0.080400   0.263100\n"
            "2017-01-02        24474       37   0.5902000 -1.2490   0.080200   0.263600\n");
  const Outcome all = vellamor_command({"table"});
  EXPECT_EQ(lines_of(all.out).size(), 18596u + 2u);
}

// ---- The built-in load through the C interface ------------------------------

TEST(BuiltinTimingConstants, LoadGivesOneRecordPerDayFrom1972ToTheLastC04Day) {
  vellamor_test::TraceLogCapture log;
  TConRemoveAll();
  ASSERT_EQ(VellamorLoadBuiltin(), 0);
  int32_t records = 0;
  double first = 0.0, last = 0.0;
  TConTimeSpan(&records, &first, &last);
  EXPECT_EQ(records, 18596);
  EXPECT_EQ(first, ds50_of(1972, 1, 1));
  EXPECT_EQ(last, ds50_of(2022, 11, 29));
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
  EXPECT_EQ(records, 18596);
  TConRemoveAll();

  const auto texts = log.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "VellamorLoadBuiltin: Reading the built-in timing constants records."), 2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ReadTConstBuiltin: Reading the built-in timing constants (" +
                                                       std::to_string(read_file(kDefaultTcon).size()) + " bytes)."),
            2);
}

}  // namespace
