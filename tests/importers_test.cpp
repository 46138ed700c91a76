// SPDX-License-Identifier: BSD-3-Clause
// Importers of the IERS files: the SHA-1 of the leap-second list, the
// readers of the leap-second list, EOP 14 C04, 20 C04 and finals2000A with
// their diagnostics, the daily timing-constants records from one series or
// several, and the back-test of the extrapolation rate. Values are checked
// against rows read by hand from the files or split at blanks (not by
// column), TAI-UTC against ERFA's own leap-second table (eraDat), dates
// against eraCal2jd, back-test figures against a computation with numpy.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "importers/iers_import.h"
#include "importers/sha1.h"
#include "test_support.h"

namespace {

namespace imp = vellamor::importers;
using vellamor_test::lines_of;
using vellamor_test::read_file;
using vellamor_test::TempDir;

// Both directories come in as macros that must expand to string literals, since they are joined to
// the next literal at compile time. Each path ends in a slash, so the names below are simply
// appended. The constants build on one another and are initialised from top to bottom, so the two
// directories have to stay above the file names.
const std::string kDataDir = VELLAMOR_TEST_DATA_DIR "/importers/";
const std::string kSources = VELLAMOR_SOURCE_DATA_DIR "/";
const std::string kLeapList = kSources + "leap-seconds.list";
const std::string kC04Leap2017 = kDataDir + "eopc04-2017-leap";    // 2016-12-20 .. 2017-01-10
const std::string kC041972 = kDataDir + "eopc04-1972-start";       // 1971-12-20 .. 1972-01-15
const std::string kFinals = kSources + "finals2000A-excerpt";      // 2015-01-26 .. 2015-03-26
const std::string kC04Whole = kSources + "eopc04_IAU2000.62-now";  // 1962-01-01 .. 2022-11-29
const std::string kC04_20 = kSources + "eopc04.1962-now-excerpt";  // 2024-06-09 .. 2024-07-02, 20 C04
const std::string kFinalsWhole = kSources + "finals2000A.data";    // 1992-01-01 .. 2027-05-29

// MJD of a calendar date, by ERFA.
int32_t mjd_of(int year, int month, int day) {
  // eraCal2jd gives the date in two parts, the fixed 2400000.5 and the MJD; only the second is
  // returned. 1972-01-01 gives 41317. A date that does not exist fails the expectation, but the
  // function still returns and the test runs on, so look for this message first when several
  // follow.
  double mjd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0) << year << "-" << month << "-" << day;
  return static_cast<int32_t>(mjd);
}

// TAI-UTC at 0h UTC of an MJD, by ERFA.
double erfa_tai_minus_utc(int32_t mjd) {
  // The MJD goes back to a calendar date first, because eraDat takes year, month and day. The last
  // argument of eraDat is the fraction of the day, 0.0 for 0h.
  int year = 0, month = 0, day = 0;
  double fraction = 0.0, taiMinusUTC = 0.0;
  EXPECT_EQ(eraJd2cal(2400000.5, mjd, &year, &month, &day, &fraction), 0);
  // Only negative results are errors. eraDat returns +1 as a warning for years it regards as
  // doubtful, such as those well after its table was made, and still sets the offset, so a test
  // for equality with 0 would be too strict.
  EXPECT_GE(eraDat(year, month, day, 0.0, &taiMinusUTC), 0) << "MJD " << mjd;
  return taiMinusUTC;
}

// The last line gets its newline too, so a line added to the vector by an edit becomes a complete
// line of the text. An empty vector gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Streamed into the assertions, so that a failure prints what the importer complained about
// instead of just true or false.
std::string all_diagnostics(const std::vector<imp::Diagnostic>& diagnostics) {
  std::string text;
  for (const auto& diagnostic : diagnostics) text += imp::format_diagnostic(diagnostic) + "\n";
  return text;
}

// True when an error names the line and contains the text.
bool has_error(const std::vector<imp::Diagnostic>& diagnostics, int64_t line, const std::string& text) {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [&](const imp::Diagnostic& d) {
    return d.severity == imp::Severity::error && d.line == line && d.message.find(text) != std::string::npos;
  });
}

// ---- SHA-1 ----

TEST(Sha1, KnownDigests) {
  // The first four are the FIPS 180 examples; the others sit at the block
  // and padding boundaries (55, 56, 63, 64 bytes).
  // clang-format off
  const struct {
    // A std::string and not a char pointer, since the long messages are built by repeating a
    // letter and the length is needed below.
    std::string message;
    const char* digest;
  } kCases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
  };
  // clang-format on
  for (const auto& c : kCases) {
    // The trace gives the length and not the message, one of which is a million letters long.
    SCOPED_TRACE(testing::Message() << c.message.size() << " bytes");
    EXPECT_EQ(imp::sha1_hex(c.message), c.digest);
    // Fed in uneven pieces, the digest is the same.
    imp::Sha1 pieces;
    // Steps of 7 never line up with the 64-byte blocks at first: nine pieces make 63 bytes, and
    // the tenth covers bytes 63 to 69 and so crosses the boundary. That exercises the carrying
    // over of a partly filled block. substr shortens the last piece by itself. For the empty
    // message the loop does not run, and the digest is taken without a single update.
    for (std::size_t at = 0; at < c.message.size(); at += 7)
      pieces.update(std::string_view(c.message).substr(at, 7));
    // A second object fed in one go gives the digest in the same form as the pieces, so the two
    // can be compared without going through the hexadecimal text checked above.
    imp::Sha1 whole;
    whole.update(c.message);
    EXPECT_EQ(pieces.digest(), whole.digest());
  }
}

// ---- Leap-second list ----

TEST(LeapSeconds, ReadsThePublishedList) {
  const auto result = imp::read_leap_seconds_list(kLeapList);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  EXPECT_TRUE(result.diagnostics.empty()) << all_diagnostics(result.diagnostics);
  const imp::LeapSecondList& list = result.value;
  EXPECT_TRUE(list.hashVerified);
  ASSERT_EQ(list.entries.size(), 28u);
  // NTP time counts seconds from 1900-01-01, which is MJD 15020. 2272060800 / 86400 is exactly
  // 26297 days, and 15020 + 26297 = 41317 is the MJD of 1972-01-01 expected in the next line.
  EXPECT_EQ(list.entries.front().ntpSeconds, 2272060800);
  EXPECT_EQ(list.entries.front().mjd, mjd_of(1972, 1, 1));
  EXPECT_EQ(list.entries.front().taiMinusUTC, 10);
  EXPECT_EQ(list.entries.front().line, 86);
  EXPECT_EQ(list.entries.back().mjd, mjd_of(2017, 1, 1));
  EXPECT_EQ(list.entries.back().taiMinusUTC, 37);
  EXPECT_EQ(list.entries.back().line, 113);
  // Unlike the times of the entries, the update time need not fall on midnight: this one lies
  // 27897 s into its day.
  EXPECT_EQ(list.updatedNtp, 3992312697);
  EXPECT_EQ(list.expiresNtp, 4023129600);  // "File expires on 28 June 2027"
  // Subtracting 33281 turns an MJD into the day count of the records, in which 1950-01-01 is day
  // 1. Here 4023129600 / 86400 = 46564 days, MJD 61584, day 28303.
  EXPECT_EQ(imp::ds50_from_ntp(*list.expiresNtp), mjd_of(2027, 6, 28) - 33281);
}

// Each leap second is checked on the last day of the old offset and the first day of the new one,
// since a lookup that is off by one day would still be right on all other days.
TEST(LeapSeconds, TaiMinusUtcOnEitherSideOfEveryLeapSecond) {
  // The leap seconds since 1972: the first day of the new offset, and the
  // offset before and from that day.
  const struct {
    // In each row "before" equals "after" of the row above, so the rows form one chain from 10 s
    // to 37 s. A new leap second needs one more row here and a new last value at the end of the
    // test.
    int year, month, day, before, after;
  } kLeaps[] = {
      {1972, 7, 1, 10, 11}, {1973, 1, 1, 11, 12}, {1974, 1, 1, 12, 13}, {1975, 1, 1, 13, 14},
      {1976, 1, 1, 14, 15}, {1977, 1, 1, 15, 16}, {1978, 1, 1, 16, 17}, {1979, 1, 1, 17, 18},
      {1980, 1, 1, 18, 19}, {1981, 7, 1, 19, 20}, {1982, 7, 1, 20, 21}, {1983, 7, 1, 21, 22},
      {1985, 7, 1, 22, 23}, {1988, 1, 1, 23, 24}, {1990, 1, 1, 24, 25}, {1991, 1, 1, 25, 26},
      {1992, 7, 1, 26, 27}, {1993, 7, 1, 27, 28}, {1994, 7, 1, 28, 29}, {1996, 1, 1, 29, 30},
      {1997, 7, 1, 30, 31}, {1999, 1, 1, 31, 32}, {2006, 1, 1, 32, 33}, {2009, 1, 1, 33, 34},
      {2012, 7, 1, 34, 35}, {2015, 7, 1, 35, 36}, {2017, 1, 1, 36, 37},
  };
  const auto result = imp::read_leap_seconds_list(kLeapList);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  // Before the first entry the lookup has no answer and says so with nullopt, so a caller cannot
  // mistake 0 s or the first 10 s for a real offset.
  EXPECT_EQ(imp::tai_minus_utc_on(result.value, mjd_of(1971, 12, 31)), std::nullopt);
  EXPECT_EQ(imp::tai_minus_utc_on(result.value, mjd_of(1972, 1, 1)), 10);
  for (const auto& leap : kLeaps) {
    SCOPED_TRACE(testing::Message() << leap.year << "-" << leap.month << "-" << leap.day);
    const int32_t mjd = mjd_of(leap.year, leap.month, leap.day);
    EXPECT_EQ(imp::tai_minus_utc_on(result.value, mjd - 1), leap.before);
    EXPECT_EQ(imp::tai_minus_utc_on(result.value, mjd), leap.after);
    // ERFA is asked for the same days, which checks the table typed in above as well as the
    // importer. A slip in the table would show here and not just as a fault of the list.
    EXPECT_EQ(erfa_tai_minus_utc(mjd - 1), leap.before);
    EXPECT_EQ(erfa_tai_minus_utc(mjd), leap.after);
  }
  // After the last entry its offset goes on without end. 2030-01-01 is also later than the expiry
  // date of the list, 2027-06-28, so this lookup does not take the expiry into account; whoever
  // needs to has to compare it separately.
  EXPECT_EQ(imp::tai_minus_utc_on(result.value, mjd_of(2030, 1, 1)), 37);
}

TEST(LeapSeconds, HashCoversTheDigitsOnly) {
  const std::string original = read_file(kLeapList);
  const struct {
    // "from" is searched for in the published text and replaced by "to". Where a leap second is
    // moved, the date in its comment is moved with it, by the same 86400 s: otherwise the check of
    // comment against NTP time could reject the line, and the case would say nothing about the
    // hash.
    const char* change;
    std::string from, to;
    bool stillValid;
  } kCases[] = {
      {"expiry moved on", "#@\t4023129600", "#@\t4039027200", false},
      {"update time changed", "#$\t3992312697", "#$\t3992312698", false},
      {"leap second moved by a day", "3550089600      35      # 1 Jul 2012",
       "3550176000      35      # 2 Jul 2012", false},
      {"hash word changed", "a9bad145 84c31c70", "a9bad145 84c31c71", false},
      {"blanks and comments differ", "2272060800      10      # 1 Jan 1972", "2272060800\t10", true},
      {"leading zeros of a hash word dropped", "#h\ta9bad145 84c31c70 758402aa b37bfd54 5923836a",
       "#h a9bad145 84c31c70 758402aa b37bfd54 5923836a", true},
      {"carriage returns", "\n", "\r\n", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.change);
    std::string text = original;
    // The line end is a special case, because the replacement in the other branch changes only the
    // first place found, while this case needs a carriage return at the end of all lines.
    if (c.from == "\n") {
      std::string crlf;
      for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      text = crlf;
    } else {
      const auto at = text.find(c.from);
      // If the text is not there, for instance after the list was replaced by a newer one, the
      // case would change nothing or fail in replace(). Being an ASSERT, it ends the whole test,
      // so the cases after it are not run either.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, c.from.size(), c.to);
    }
    const auto result = imp::parse_leap_seconds_list(text, "modified.list");
    EXPECT_EQ(result.ok(), c.stillValid) << all_diagnostics(result.diagnostics);
    if (c.stillValid) {
      EXPECT_TRUE(result.value.hashVerified);
    } else {
      EXPECT_TRUE(has_error(result.diagnostics, 120, "does not match the data"))
          << all_diagnostics(result.diagnostics);
      // A list with a wrong hash is not handed out in part: the entries are empty, so a caller who
      // forgets to look at ok() gets no offsets at all.
      EXPECT_TRUE(result.value.entries.empty());
    }
  }
}

// The data lines have to be in strictly rising order, so a repeated line gives the same message as
// a reversed pair. 2272060801 leaves a remainder of 1 s after whole days, and the number of twenty
// nines is beyond 64 bits, which has to be noticed and not wrapped round. The cases of the "#h"
// line show that a malformed hash is an error even where a hash is not demanded.
TEST(LeapSeconds, MalformedListsNameTheLine) {
  // Small lists without hash (accepted as such here); line 1 is "#$", line 2
  // "#@", the data from line 3 on.
  const std::string head = "#$ 3992312697\n#@ 4023129600\n";
  const struct {
    const char* name;
    std::string text;
    // The line the error has to name, counted from 1 with the two lines of the head included. It
    // is 0 where the fault is that something is absent, so that no line can be blamed.
    int64_t line;
    const char* message;
  } kCases[] = {
      {"TAI-UTC not a number", head + "2272060800 ten\n", 3, "TAI-UTC: expected whole seconds"},
      {"only one field", head + "2272060800\n", 3, "expected NTP seconds and TAI-UTC"},
      {"text after the fields", head + "2272060800 10 junk\n", 3, "expected NTP seconds and TAI-UTC"},
      {"NTP time with a sign", head + "-2272060800 10\n", 3, "NTP seconds: expected digits"},
      {"NTP time overflowing", head + "99999999999999999999 10\n", 3, "NTP seconds: expected digits"},
      {"not at midnight", head + "2272060801 10\n", 3, "is not 0h UTC of a day"},
      {"out of order", head + "2287785600 11\n2272060800 10\n", 4, "lines out of order"},
      {"repeated", head + "2272060800 10\n2272060800 10\n", 4, "lines out of order"},
      {"step of two seconds", head + "2272060800 10\n2287785600 12\n", 4, "steps from 10 s to 12 s"},
      {"comment with another date", head + "2287785600 11 # 1 Jan 1972\n", 3,
       "the comment gives the date 1 Jan 1972, but the NTP time is 1 Jul 1972"},
      {"expiry not a number", "#@ soon\n2272060800 10\n", 1, "expiry (#@) line: expected NTP seconds"},
      {"second expiry", head + "#@ 4023129600\n2272060800 10\n", 3, "a second expiry (#@) line"},
      {"hash not hexadecimal", head + "2272060800 10\n#h zz 1 2 3 4\n", 4, "expected five hexadecimal words"},
      {"hash of four words", head + "2272060800 10\n#h 1 2 3 4\n", 4, "expected five hexadecimal words"},
      {"no data", head, 0, "no leap-second lines"},
      {"empty file", "", 0, "no leap-second lines"},
  };
  imp::LeapSecondOptions withoutHash;
  // By default a list without a hash is refused. With that default these short lists would all
  // fail for the same reason, and the expectation that they are not ok would prove nothing about
  // the fault under test.
  withoutHash.requireHash = false;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = imp::parse_leap_seconds_list(c.text, "bad.list", withoutHash);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(has_error(result.diagnostics, c.line, c.message)) << all_diagnostics(result.diagnostics);
    EXPECT_TRUE(result.value.entries.empty());
    // The name handed to the parser has to come back in each diagnostic, not just in the one that
    // was searched for.
    for (const auto& d : result.diagnostics) EXPECT_EQ(d.file, "bad.list");
  }
}

TEST(LeapSeconds, MissingHashAndStampsByOption) {
  const std::string text = "2272060800 10 # 1 Jan 1972\n2287785600 11 # 1 Jul 1972\n";
  const auto strict = imp::parse_leap_seconds_list(text, "plain.list");
  EXPECT_FALSE(strict.ok());
  EXPECT_TRUE(has_error(strict.diagnostics, 0, "no hash (#h) line")) << all_diagnostics(strict.diagnostics);

  imp::LeapSecondOptions lenient;
  lenient.requireHash = false;
  const auto accepted = imp::parse_leap_seconds_list(text, "plain.list", lenient);
  ASSERT_TRUE(accepted.ok()) << all_diagnostics(accepted.diagnostics);
  EXPECT_EQ(accepted.value.entries.size(), 2u);
  // The list is accepted but marked as not verified, which lets later code tell a list that passed
  // the hash check from one that was never checked.
  EXPECT_FALSE(accepted.value.hashVerified);
  // An absent expiry is nullopt and not 0, which would read as a list that ran out in 1900.
  EXPECT_EQ(accepted.value.expiresNtp, std::nullopt);
  // No hash, no update time, no expiry: three warnings.
  EXPECT_EQ(accepted.diagnostics.size(), 3u) << all_diagnostics(accepted.diagnostics);
}

// ---- EOP series ----

TEST(EopC04, ReadsRowsAsPrinted) {
  const struct {
    // The rows point at the file names defined at the top, and each row reads its file afresh, so
    // the rows do not depend on one another.
    const std::string* file;
    int year, month, day;
    double polarX, polarY, ut1MinusUTC;
    int64_t line;
  } kRows[] = {
      {&kC041972, 1971, 12, 31, 0.033899, 0.019499, -0.1533590, 26},
      {&kC041972, 1972, 1, 1, 0.030400, 0.018700, -0.0454859, 27},
      {&kC041972, 1972, 1, 4, 0.019801, 0.016501, -0.0538936, 30},
      {&kC04Leap2017, 2016, 12, 30, 0.082873, 0.263556, -0.4069175, 25},
      {&kC04Leap2017, 2016, 12, 31, 0.081284, 0.263013, -0.4077492, 26},
      {&kC04Leap2017, 2017, 1, 1, 0.080406, 0.263110, 0.5912977, 27},
      {&kC04Leap2017, 2017, 1, 3, 0.080325, 0.264049, 0.5889489, 29},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
    const auto result = imp::read_eop_file(*row.file);
    ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
    EXPECT_EQ(result.value.format, imp::EopFormat::c04_14);
    const auto& days = result.value.days;
    const int32_t mjd = mjd_of(row.year, row.month, row.day);
    // Needed before the subtraction below: a day before the start of the series would give a
    // negative difference, and the cast to an unsigned type would make a huge index of it.
    ASSERT_GE(mjd, days.front().mjd);
    const imp::EopDay& day = days.at(static_cast<std::size_t>(mjd - days.front().mjd));
    EXPECT_EQ(day.mjd, mjd);
    // The comparison is exact on purpose. The reader should turn the printed decimals into the
    // same double as the compiler does with the literal in the table, so any difference means that
    // other digits were read.
    EXPECT_EQ(day.polarX, row.polarX);
    EXPECT_EQ(day.polarY, row.polarY);
    EXPECT_EQ(day.ut1MinusUTC, row.ut1MinusUTC);
    EXPECT_EQ(day.line, row.line);
    EXPECT_FALSE(day.polarPredicted || day.ut1Predicted);
  }
  const auto whole = imp::read_eop_file(kC04Leap2017);
  // 12 days in December, from the 20th to the 31st, and 10 in January.
  EXPECT_EQ(whole.value.days.size(), 22u);
  EXPECT_EQ(whole.value.days.front().mjd, mjd_of(2016, 12, 20));
  EXPECT_EQ(imp::last_observed_mjd(whole.value), mjd_of(2017, 1, 10));
  // A series without predictions has no last predicted day, which again is nullopt and not some
  // early date.
  EXPECT_EQ(imp::last_predicted_mjd(whole.value), std::nullopt);
}

TEST(EopFinals, KeepsTheObservedAndPredictedFlags) {
  const auto result = imp::read_eop_file(kFinals);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const imp::EopSeries& series = result.value;
  EXPECT_EQ(series.format, imp::EopFormat::finals2000A);
  // 6 days of January, 28 of February and 26 of March. The size is asserted because the rows below
  // pick their days by index.
  ASSERT_EQ(series.days.size(), 60u);
  const struct {
    std::size_t index;
    int year, month, day;
    double polarX, polarY, ut1MinusUTC;
    bool predicted;
  } kRows[] = {
      {0, 2015, 1, 26, 0.002902, 0.302160, -0.4867876, false},
      {52, 2015, 3, 19, 0.003450, 0.378351, -0.5525515, false},  // the last observed day
      {53, 2015, 3, 20, 0.004024, 0.379498, -0.5547450, true},   // the first prediction
      {59, 2015, 3, 26, 0.007984, 0.387309, -0.5660324, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
    const imp::EopDay& day = series.days.at(row.index);
    EXPECT_EQ(day.mjd, mjd_of(row.year, row.month, row.day));
    EXPECT_EQ(day.line, static_cast<int64_t>(row.index + 1));
    // The series keeps one flag for polar motion and one for UT1-UTC. In this excerpt both change
    // on the same day, 2015-03-20, so one column of the table serves for both.
    EXPECT_EQ(day.polarPredicted, row.predicted);
    EXPECT_EQ(day.ut1Predicted, row.predicted);
    EXPECT_EQ(day.polarX, row.polarX);
    EXPECT_EQ(day.polarY, row.polarY);
    EXPECT_EQ(day.ut1MinusUTC, row.ut1MinusUTC);
  }
  EXPECT_EQ(imp::last_observed_mjd(series), mjd_of(2015, 3, 19));
  EXPECT_EQ(imp::last_predicted_mjd(series), mjd_of(2015, 3, 26));
}

// A line of a file changed by an edit; the edits are applied to the excerpt's lines.
struct LineEdit {
  const char* name;
  // The edit changes the lines in place and may also add or remove some. In that case the line
  // expected below is counted in the edited text, not in the original.
  std::function<void(std::vector<std::string>&)> edit;
  int64_t line;         // where the error is reported
  const char* message;  // part of its text
};

// Runs one edit through one parser. The lines are split again from the untouched original for each
// call, so edits never pile up from case to case. The parser is a plain function pointer, which
// the parsers of the three layouts all fit.
void expect_rejected(const std::string& original, const LineEdit& c,
                     imp::ImportResult<imp::EopSeries> (*parse)(std::string_view, std::string_view,
                                                                const imp::ProgressCallback&)) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> lines = lines_of(original);
  c.edit(lines);
  // The empty braces stand for no progress callback, which the parser has to accept.
  const auto result = parse(joined(lines), "edited", {});
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(has_error(result.diagnostics, c.line, c.message)) << all_diagnostics(result.diagnostics);
  // One bad line is enough to discard the whole series; the good days around it are not returned.
  EXPECT_TRUE(result.value.days.empty());
}

// Line n (1-based) of the excerpt.
std::string& at(std::vector<std::string>& lines, std::size_t n) { return lines.at(n - 1); }

TEST(EopC04, MalformedLinesNameLineAndColumns) {
  // Lines 26 and 27 of the excerpt are 2016-12-31 and 2017-01-01.
  // clang-format off
  const LineEdit kCases[] = {
      {"letter in a number", [](auto& l) { at(l, 26)[25] = 'x'; }, 26,
       "columns 20-30 (polar motion x): expected a decimal number, found \"   0.0x1284\""},
      {"columns shifted", [](auto& l) { at(l, 26).erase(19, 1); }, 26,
       "columns 20-30 (polar motion x): the number does not end in column 30"},
      {"date and MJD disagree", [](auto& l) { at(l, 26).replace(10, 2, "30"); }, 26,
       "the date 2016-12-30 is MJD 57752, but the line gives MJD 57753"},
      {"no such date", [](auto& l) { at(l, 26).replace(10, 2, "32"); }, 26,
       "no such calendar date: 2016  12  32"},
      {"line cut short", [](auto& l) { at(l, 26).resize(45); }, 26, "the line ends in column 45"},
      {"polar motion out of bounds", [](auto& l) { at(l, 26).replace(19, 11, "   5.081284"); }, 26,
       "\"5.081284\" arcsec is no polar motion"},
      {"missing day", [](auto& l) { l.erase(l.begin() + 25); }, 26,
       "1 day missing after line 25: 2016-12-31"},
      {"missing days", [](auto& l) { l.erase(l.begin() + 25, l.begin() + 28); }, 26,
       "3 days missing after line 25: 2016-12-31 to 2017-01-02"},
      {"days swapped", [](auto& l) { std::swap(at(l, 26), at(l, 27)); }, 27,
       "the day 2016-12-31 (MJD 57753) comes after line 26 (2017-01-01): days out of order"},
      {"day repeated", [](auto& l) { l.insert(l.begin() + 26, at(l, 26)); }, 27, "repeats line 26"},
      {"text after the days", [](auto& l) { l.push_back("end of file"); }, 37, "the line ends in column 11"},
      {"footer after the days", [](auto& l) { l.push_back("end" + std::string(60, ' ')); }, 37,
       "columns 1-4 (year): expected a whole number, found \"end \""},
  };
  // clang-format on
  const std::string original = read_file(kC04Leap2017);
  // The cases go straight to the parser of the 14 C04 layout and not through parse_eop, so they
  // test the column checks alone and not the recognition of the format.
  for (const auto& c : kCases) expect_rejected(original, c, imp::parse_eop_c04);
}

TEST(EopFinals, MalformedLinesNameLineAndColumns) {
  // Line 10 is 2015-02-04 (observed), line 55 is 2015-03-21 (predicted).
  const LineEdit kCases[] = {
      {"unknown flag", [](auto& l) { at(l, 10)[16] = 'X'; }, 10,
       "column 17 (polar motion flag): expected I or P, found \"X\""},
      {"flag missing", [](auto& l) { at(l, 10)[57] = ' '; }, 10, "column 58 (UT1-UTC flag): expected I or P"},
      {"date and MJD disagree", [](auto& l) { at(l, 10).replace(4, 2, " 5"); }, 10,
       "the date 15 2 5 (yymmdd) is not the date of MJD 57057, 2015-02-04"},
      {"MJD not at 0h", [](auto& l) { at(l, 10).replace(13, 2, "50"); }, 10,
       "is not the MJD of 0h UTC of a day"},
      {"observed after predicted", [](auto& l) { at(l, 55)[57] = 'I'; }, 55,
       "an observed UT1-UTC value after the predicted one of line 54"},
      {"values after a line without values", [](auto& l) { at(l, 10).resize(15); }, 11,
       "values after days without values (from line 10 on)"},
      {"missing day", [](auto& l) { l.erase(l.begin() + 9); }, 10, "1 day missing after line 9: 2015-02-04"},
      {"number cut", [](auto& l) { at(l, 10).resize(64); }, 10, "the line ends in column 64"},
  };
  const std::string original = read_file(kFinals);
  for (const auto& c : kCases) expect_rejected(original, c, imp::parse_finals2000a);
}

TEST(EopFinals, TrailingDaysWithoutValuesAreTheEnd) {
  std::string text = read_file(kFinals);
  // The published file goes on past the predictions with date and MJD only.
  text += "15 327 57108.00" + std::string(172, ' ') + "\n";
  // The first added line is filled up with blanks to the width of a full line, this one stops
  // after the MJD. Both forms have to be taken as days without values and not as lines cut short.
  text += "15 328 57109.00\n";
  const auto result = imp::parse_eop(text, "finals2000A.all");
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  // The two days are accepted but not added: the series still ends on 2015-03-26, MJD 57107. Had
  // they been stored, their empty fields would have become values.
  EXPECT_EQ(result.value.days.size(), 60u);
  EXPECT_EQ(result.value.days.back().mjd, 57107);
}

// ---- 20 C04 ----

// The day lines of a file, split at blanks: year, month, day, hour, MJD,
// x, y, UT1-UTC, ... (the layout read another way than by its columns).
std::vector<std::vector<double>> split_day_lines(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const auto& line : lines_of(text)) {
    // Skips the header lines and also an empty line, whose first character must not be looked at
    // before the test for emptiness.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<double> row;
    // Reading stops at the end of the line or at the first word that is no number, so a damaged
    // line gives a short row. The caller catches that by asking for the full number of columns.
    for (double value = 0.0; words >> value;) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

TEST(EopC04_20, ReadsEveryDayAsTheFileHoldsIt) {
  const std::string text = read_file(kC04_20);
  // The format is found from the text alone, without the file name; read_eop_file has to arrive at
  // the same one below.
  EXPECT_EQ(imp::detect_eop_format(text), imp::EopFormat::c04_20);
  const auto result = imp::read_eop_file(kC04_20);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  EXPECT_TRUE(result.diagnostics.empty()) << all_diagnostics(result.diagnostics);
  const imp::EopSeries& series = result.value;
  EXPECT_EQ(series.format, imp::EopFormat::c04_20);
  // A second reading that knows nothing of column positions. If the importer took a field one
  // column too early or too late, the two would disagree.
  const auto rows = split_day_lines(text);
  // 22 days of June and 2 of July. Both sizes are asserted, since the loop uses one index for both
  // lists.
  ASSERT_EQ(series.days.size(), 24u);
  ASSERT_EQ(rows.size(), 24u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(testing::Message() << row[0] << "-" << row[1] << "-" << row[2]);
    // Four columns for the date and hour, one for the MJD and sixteen more. A row that is short
    // because of an unreadable word stops here, before its later columns are used.
    ASSERT_EQ(row.size(), 21u);
    const imp::EopDay& day = series.days[i];
    EXPECT_EQ(day.mjd, mjd_of(static_cast<int>(row[0]), static_cast<int>(row[1]), static_cast<int>(row[2])));
    // The file prints the MJD with two decimals; a day at 0h is a whole number, so the comparison
    // with an integer is exact.
    EXPECT_EQ(day.mjd, row[4]);
    EXPECT_EQ(day.polarX, row[5]);
    EXPECT_EQ(day.polarY, row[6]);
    EXPECT_EQ(day.ut1MinusUTC, row[7]);
    EXPECT_EQ(day.line, static_cast<int64_t>(i + 7));  // after the 6 header lines
    EXPECT_FALSE(day.polarPredicted || day.ut1Predicted);
  }
  EXPECT_EQ(series.days.front().mjd, mjd_of(2024, 6, 9));
  EXPECT_EQ(series.days.back().mjd, mjd_of(2024, 7, 2));
  EXPECT_EQ(imp::last_observed_mjd(series), series.days.back().mjd);
}

TEST(EopC04_20, MalformedLinesNameLineAndColumns) {
  // Line 5 is the format line, line 7 the first day (2024-06-09), line 8 2024-06-10.
  // clang-format off
  const LineEdit kCases[] = {
      {"letter in a number", [](auto& l) { at(l, 8)[33] = 'x'; }, 8,
       "columns 27-38 (polar motion x): expected a decimal number"},
      {"columns shifted", [](auto& l) { at(l, 8).erase(30, 1); }, 8,
       "columns 39-50 (polar motion y): the number does not end in column 50"},
      {"hour not 0", [](auto& l) { at(l, 8)[15] = '6'; }, 8, "columns 13-16 (hour): hour 6; the series is sampled at 0h UTC"},
      {"MJD not of 0h", [](auto& l) { at(l, 8).replace(24, 2, "25"); }, 8, "\"60471.25\" is not the MJD of 0h UTC"},
      {"date and MJD disagree", [](auto& l) { at(l, 8).replace(10, 2, "11"); }, 8,
       "the date 2024-06-11 is MJD 60472, but the line gives MJD 60471"},
      {"line cut short", [](auto& l) { at(l, 8).resize(55); }, 8, "the line ends in column 55"},
      {"missing day", [](auto& l) { l.erase(l.begin() + 7); }, 8, "1 day missing after line 7: 2024-06-10"},
      {"another format", [](auto& l) { at(l, 5) = "# format(4(i4),f10.2,2(f12.6),f12.7)"; }, 5,
       "is not that of the 20 C04 layout"},
      {"no format line", [](auto& l) { l.erase(l.begin() + 4); }, 6, "a day line before the header's format line"},
  };
  // clang-format on
  const std::string original = read_file(kC04_20);
  for (const auto& c : kCases) expect_rejected(original, c, imp::parse_eop_c04_20);
  // The format line's letter case and blanks do not matter.
  std::vector<std::string> lines = lines_of(original);
  at(lines, 5) =
      "#   FORMAT(4(I4), F10.2, 2(F12.6), F12.7, 2(F12.6), 2(F12.6), F12.7, 2(F12.6), F12.7, 2(F12.6), "
      "2(F12.6), F12.7)";
  // This goes through parse_eop, so the recognition of the layout as well as the check of the
  // format line has to cope with the changed spelling.
  const auto result = imp::parse_eop(joined(lines), "upper-case", {});
  EXPECT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  EXPECT_EQ(result.value.days.size(), 24u);
}

// The days of a series written in the 20 C04 layout under the published
// header: the 14 C04 values of the leap second of 2017 as the 20 C04 file
// would give them (the columns not read are zero).
std::string as_c04_20(const imp::EopSeries& series) {
  std::string text;
  for (const auto& line : lines_of(read_file(kC04_20))) {
    // Of the published file only the header is kept. It contains the format line, without which
    // the parser would refuse the first day line.
    if (line.starts_with("#")) text += line + "\n";
  }
  for (const imp::EopDay& day : series.days) {
    int year = 0, month = 0, dayOfMonth = 0;
    double fraction = 0.0;
    EXPECT_EQ(eraJd2cal(2400000.5, day.mjd, &year, &month, &dayOfMonth, &fraction), 0);
    char line[256];
    // The widths 4 x 4, 10 and 3 x 12 fill columns 1 to 62, where the parser looks for the fields.
    // The decimals, six for polar motion and seven for UT1-UTC, are as many as the 14 C04 file
    // prints, so nothing is lost by writing and reading again, and the values can be compared
    // exactly afterwards.
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%10.2f%12.6f%12.6f%12.7f", year, month, dayOfMonth, 0,
                  static_cast<double>(day.mjd), day.polarX, day.polarY, day.ut1MinusUTC);
    // Thirteen more fields of 12 columns bring the line to the full width of 218. They are filled
    // with blanks, so the parser must not need them.
    text += line + std::string(156, ' ') + "\n";
  }
  return text;
}

TEST(EopSeries, ManyBadLinesAreCapped) {
  std::vector<std::string> lines = lines_of(read_file(kC04Leap2017));
  const std::string bad = "1999   1   1  xxxxx";
  // The number of bad lines has to stay above kMaxErrorsPerFile. If that limit is ever raised to
  // 150 or more, this loop has to add more lines, or the cap is not reached.
  for (int i = 0; i < 150; ++i) lines.push_back(bad);
  const auto result = imp::parse_eop_c04(joined(lines), "noisy", {});
  EXPECT_FALSE(result.ok());
  // The errors up to the limit, and one closing entry that says that there were more. That entry
  // belongs to no line, hence the 0 below.
  ASSERT_EQ(result.diagnostics.size(), imp::kMaxErrorsPerFile + 1);
  EXPECT_EQ(result.diagnostics.back().line, 0);
  EXPECT_NE(result.diagnostics.back().message.find("further errors not listed"), std::string::npos);
}

TEST(EopSeries, ProgressReachesTheEnd) {
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  const auto result =
      imp::read_eop_file(VELLAMOR_SOURCE_DATA_DIR "/eopc04_IAU2000.62-now",
                         [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
  ASSERT_TRUE(result.ok());
  ASSERT_GT(calls.size(), 2u);
  // Pairs are ordered by their first part and then by the second, so with a constant total this
  // says that the progress never goes back.
  EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
  EXPECT_EQ(calls.back().first, calls.back().second);
  // The total counts lines and not days: 1962-01-01 to 2022-11-29 are 22248 days, and 14 further
  // lines make 22262.
  EXPECT_EQ(calls.back().second, 22262u);
}

TEST(EopSeries, UnreadableFiles) {
  TempDir dir;
  const struct {
    std::string path;
    const char* message;
  } kCases[] = {
      {dir.file("absent"), "cannot open"},
      {dir.path().string(), "is a directory"},
      {dir.write("empty", ""), "no day with Earth orientation values"},
      {dir.write("header-only", "   EOP (IERS) 14 C04\n      Date      MJD\n"),
       "no day with Earth orientation values"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto result = imp::read_eop_file(c.path);
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.diagnostics.size(), 1u) << all_diagnostics(result.diagnostics);
    EXPECT_EQ(result.diagnostics[0].file, c.path);
    EXPECT_EQ(result.diagnostics[0].line, 0);
    EXPECT_NE(result.diagnostics[0].message.find(c.message), std::string::npos)
        << result.diagnostics[0].message;
  }
  const auto leap = imp::read_leap_seconds_list(dir.file("absent"));
  EXPECT_FALSE(leap.ok());
  EXPECT_TRUE(has_error(leap.diagnostics, 0, "cannot open"));
}

// ---- Timing-constants records ----

class Combine : public testing::Test {
 protected:
  // Runs before each test of the fixture. A fatal failure in SetUp keeps the test body from
  // running, so the tests can use the list without checking it again.
  void SetUp() override {
    auto list = imp::read_leap_seconds_list(kLeapList);
    ASSERT_TRUE(list.ok()) << all_diagnostics(list.diagnostics);
    leapSeconds_ = std::move(list.value);
  }

  // Uses EXPECT and not ASSERT, because the fatal form returns without a value and works only in
  // void functions. After a failed read the test goes on with a series without days.
  imp::EopSeries series(const std::string& file) {
    auto result = imp::read_eop_file(file);
    EXPECT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
    // The explicit move is needed: a member of a local object is not moved by itself on return,
    // and the whole series would be copied.
    return std::move(result.value);
  }

  // A leap-second list without the hash check, from its data lines.
  static imp::LeapSecondList list_of(const std::string& lines) {
    // The data lines given by the tests are made up and carry no hash, so the demand for one is
    // switched off. The warnings this leaves in the result are dropped with it.
    imp::LeapSecondOptions withoutHash;
    withoutHash.requireHash = false;
    auto result = imp::parse_leap_seconds_list(lines, "edited.list", withoutHash);
    EXPECT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
    return std::move(result.value);
  }

  imp::LeapSecondList leapSeconds_;
};

TEST_F(Combine, OneRecordPerDayAcrossTheLeapSecondOf2017) {
  const imp::EopSeries eop = series(kC04Leap2017);
  const auto result = imp::combine_timing_constants(leapSeconds_, eop);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const auto& records = result.value.records;
  ASSERT_EQ(records.size(), eop.days.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "MJD " << eop.days[i].mjd);
    // The records count days as DS50, the series as MJD; 33281.0 is the distance between the two.
    EXPECT_EQ(records[i].ds50UTC, eop.days[i].mjd - 33281.0);
    EXPECT_EQ(records[i].taiMinusUTC, erfa_tai_minus_utc(eop.days[i].mjd));
    EXPECT_EQ(records[i].ut1MinusUTC, eop.days[i].ut1MinusUTC);
    EXPECT_EQ(records[i].polarX, eop.days[i].polarX);
    EXPECT_EQ(records[i].polarY, eop.days[i].polarY);
    // The record's extrapolation reaches the next day's UT1 exactly: UT1-TAI
    // runs on without step, across the leap second too.
    if (i + 1 < records.size()) {
      // The rate is in seconds per day and the step is one day. On 2016-12-31 this gives
      // -0.4077492 - 0.0009531 - 36 = -36.4087023, and the next day has 0.5912977 - 37 =
      // -36.4087023. Compared as UT1-UTC, the two would differ by a whole second.
      const double ut1MinusTaiAtEnd =
          records[i].ut1MinusUTC + records[i].ut1Rate * 1.0 - records[i].taiMinusUTC;
      EXPECT_NEAR(ut1MinusTaiAtEnd, records[i + 1].ut1MinusUTC - records[i + 1].taiMinusUTC, 1e-12);
    }
  }
  // By hand from the C04 rows (s/day): 2016-12-30 to 31, and 2016-12-31 to
  // 2017-01-01 with the leap second taken out. The last day has the mean
  // rate of the series' 21 days before it (it is shorter than 365 days):
  // 2016-12-20 -0.3965694 (TAI-UTC 36) to 2017-01-10 0.5785447 (37).
  const std::size_t dec30 = static_cast<std::size_t>(mjd_of(2016, 12, 30) - eop.days.front().mjd);
  // 2016-12-30 is entry 10 of the series, and its rate is the plain difference -0.4077492 -
  // -0.4069175. The two rates after it need the leap second removed or the new offset on both
  // sides.
  EXPECT_NEAR(records[dec30].ut1Rate, -0.0008317, 1e-12);
  EXPECT_NEAR(records[dec30 + 1].ut1Rate, -0.0009531, 1e-12);
  EXPECT_NEAR(records[dec30 + 2].ut1Rate, 0.5901980 - 0.5912977, 1e-12);
  // The last day has no next day to aim at, so its rate is a mean over the past: (-36.4214553 -
  // -36.3965694) / 21, about -0.001185 s per day.
  EXPECT_NEAR(records.back().ut1Rate, ((0.5785447 - 37) - (-0.3965694 - 36)) / 21.0, 1e-12);
  EXPECT_EQ(result.value.extrapolationRate, records.back().ut1Rate);
  EXPECT_EQ(result.value.extrapolationRateDays, 21);

  EXPECT_EQ(result.value.lastEopDs50UTC, mjd_of(2017, 1, 10) - 33281.0);
  // No record beyond the series is needed, as the last entry of the list, 2017-01-01, lies inside
  // it.
  EXPECT_EQ(result.value.extrapolatedRecords, 0);
  EXPECT_EQ(result.value.lastObservedDs50, result.value.lastEopDs50UTC);
  EXPECT_EQ(result.value.lastPredictedDs50, std::nullopt);
  EXPECT_EQ(result.value.leapListExpiryDs50, mjd_of(2027, 6, 28) - 33281.0);
  // The update time has a fraction of a day, so it is compared with a tolerance. 15020 is the MJD
  // of the NTP epoch.
  EXPECT_NEAR(*result.value.leapListUpdatedDs50, 3992312697.0 / 86400.0 + 15020.0 - 33281.0, 1e-9);
}

TEST_F(Combine, StartsOn1January1972) {
  const auto result = imp::combine_timing_constants(leapSeconds_, series(kC041972));
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const auto& records = result.value.records;
  // 1972-01-01 .. 1972-01-15, then the 27 leap seconds from 1972-07-01 on.
  ASSERT_EQ(records.size(), 15u + 27u);
  EXPECT_EQ(result.value.extrapolatedRecords, 27);
  EXPECT_EQ(records[15].ds50UTC, mjd_of(1972, 7, 1) - 33281.0);
  EXPECT_EQ(records.front().ds50UTC, 8036.0);
  EXPECT_EQ(records.front().taiMinusUTC, 10.0);
  EXPECT_EQ(records.front().ut1MinusUTC, -0.0454859);
  // -0.0481008 is the value of 1972-01-02; the difference to the day before, -0.0026149 s per day,
  // is the rate of the first record.
  EXPECT_NEAR(records.front().ut1Rate, -0.0481008 + 0.0454859, 1e-12);

  imp::CombineOptions later;
  // The option moves the first day to import; the days of the series before it are left out
  // without an error.
  later.firstMjd = mjd_of(1972, 1, 10);
  const auto fromLater = imp::combine_timing_constants(leapSeconds_, series(kC041972), later);
  ASSERT_TRUE(fromLater.ok());
  EXPECT_EQ(fromLater.value.records.front().ds50UTC, mjd_of(1972, 1, 10) - 33281.0);
}

TEST_F(Combine, LeapSecondsAfterTheSeriesGetRecords) {
  // The finals excerpt ends in March 2015, before two leap seconds of the list.
  const auto result = imp::combine_timing_constants(leapSeconds_, series(kFinals));
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const auto& records = result.value.records;
  // The 60 days of the excerpt and one record each for the leap seconds of 2015-07-01 and
  // 2017-01-01. Without these, a user of the last record would carry the old TAI-UTC across both
  // dates.
  ASSERT_EQ(records.size(), 62u);
  EXPECT_EQ(result.value.extrapolatedRecords, 2);
  const vellamor::Tconstrecord& last = records[59];
  EXPECT_EQ(last.ds50UTC, mjd_of(2015, 3, 26) - 33281.0);
  const struct {
    const vellamor::Tconstrecord& record;
    int32_t mjd;
    double taiMinusUTC;
  } kExtra[] = {{records[60], mjd_of(2015, 7, 1), 36.0}, {records[61], mjd_of(2017, 1, 1), 37.0}};
  for (const auto& extra : kExtra) {
    SCOPED_TRACE(extra.mjd);
    EXPECT_EQ(extra.record.ds50UTC, extra.mjd - 33281.0);
    EXPECT_EQ(extra.record.taiMinusUTC, extra.taiMinusUTC);
    // UT1 goes on along the last day's line; UT1-UTC gains the leap seconds.
    const double days = extra.record.ds50UTC - last.ds50UTC;
    EXPECT_NEAR(extra.record.ut1MinusUTC - extra.taiMinusUTC,
                last.ut1MinusUTC + last.ut1Rate * days - last.taiMinusUTC, 1e-9);
    // The rate and the pole position are those of the last day, unchanged: only UT1 is carried
    // forward, polar motion is held.
    EXPECT_EQ(extra.record.ut1Rate, last.ut1Rate);
    EXPECT_EQ(extra.record.polarX, last.polarX);
  }
  EXPECT_EQ(result.value.lastObservedDs50, mjd_of(2015, 3, 19) - 33281.0);
  EXPECT_EQ(result.value.lastPredictedDs50, mjd_of(2015, 3, 26) - 33281.0);
}

TEST_F(Combine, InputsThatDisagreeAreRejected) {
  // The list may start as late as 2012, since the first day to import is 2016-12-20. It lacks the
  // leap second of 2017-01-01, which the series clearly shows.
  const std::string upTo2015 = "3550089600 35 # 1 Jul 2012\n3644697600 36 # 1 Jul 2015\n";
  const imp::EopSeries leap2017 = series(kC04Leap2017);
  imp::EopSeries gap = leap2017;
  gap.days.erase(gap.days.begin() + 5);
  imp::EopSeries notANumber = leap2017;
  notANumber.days[3].polarX = std::numeric_limits<double>::quiet_NaN();

  const struct {
    const char* name;
    imp::LeapSecondList leapSeconds;
    imp::EopSeries eop;
    std::string file;
    int64_t line;
    const char* message;
  } kCases[] = {
      {"list starting after the series", list_of("3692217600 37 # 1 Jan 2017\n"), leap2017, "edited.list", 0,
       "the list begins on 2017-01-01, after the first day to import, 2016-12-20"},
      {"gap in a series built by hand", leapSeconds_, gap, kC04Leap2017, 21,
       "the day 2016-12-26 does not follow 2016-12-24"},
      {"value not finite", leapSeconds_, notANumber, kC04Leap2017, 18, "is not finite"},
      {"series before 1972", leapSeconds_,
       [] {
         imp::EopSeries old;
         old.file = "old";
         // MJD 41000 is 1971-02-18. A single day is enough, as the series is refused for its dates
         // before its values matter.
         old.days.push_back({.mjd = 41000, .line = 1});
         return old;
       }(),
       "old", 0, "the series ends on 1971-02-18, before the first day to import, 1972-01-01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = imp::combine_timing_constants(c.leapSeconds, c.eop);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.value.records.empty());
    EXPECT_TRUE(has_error(result.diagnostics, c.line, c.message)) << all_diagnostics(result.diagnostics);
    // The first diagnostic has to blame the right input: the list where it begins too late, the
    // series in the other cases.
    EXPECT_EQ(result.diagnostics.front().file, c.file);
  }

  // The diagnostics of the two leap-second mismatches name the day's line.
  const auto missing = imp::combine_timing_constants(list_of(upTo2015), leap2017);
  EXPECT_TRUE(has_error(missing.diagnostics, 27,
                        "UT1-UTC jumps by 0.9990469 s from 2016-12-31 to 2017-01-01, but the leap-second list "
                        "has no leap second on 2017-01-01"))
      << all_diagnostics(missing.diagnostics);
  EXPECT_EQ(missing.diagnostics.front().file, kC04Leap2017);
  // 3692390400 is two days after the true leap second, so it is 2017-01-03. This is the opposite
  // mismatch: the list has a step where the values run on smoothly.
  const auto extra =
      imp::combine_timing_constants(list_of(upTo2015 + "3692390400 37 # 3 Jan 2017\n"), leap2017);
  EXPECT_TRUE(has_error(extra.diagnostics, 29,
                        "changes TAI-UTC by 1 s on 2017-01-03, but UT1-UTC shows no leap second"))
      << all_diagnostics(extra.diagnostics);
}

TEST_F(Combine, UT1MinusUTCBeyondASecond) {
  // Observed UT1-UTC of a second or more is an error, a predicted one a
  // warning: every value of the series moved up by half a second.
  imp::EopSeries high = series(kC04Leap2017);
  // Moving all values by the same amount leaves the differences from day to day as they were, so
  // rates and the leap second still fit. Only the check on the size of UT1-UTC can respond.
  for (auto& day : high.days) day.ut1MinusUTC += 0.5;
  const auto observed = imp::combine_timing_constants(leapSeconds_, high);
  EXPECT_FALSE(observed.ok());
  // 0.5912977 + 0.5 = 1.0912977. The December values, near -0.4 before the shift, stay small, so
  // the first day to be refused is the day of the leap second.
  EXPECT_TRUE(has_error(observed.diagnostics, 27, "UT1-UTC of 2017-01-01 is 1.0912977 s with TAI-UTC 37 s"))
      << all_diagnostics(observed.diagnostics);

  // Nothing but the flag changes, so the different outcome comes from the flag alone.
  for (auto& day : high.days) day.ut1Predicted = true;
  const auto predicted = imp::combine_timing_constants(leapSeconds_, high);
  ASSERT_TRUE(predicted.ok()) << all_diagnostics(predicted.diagnostics);
  EXPECT_FALSE(predicted.diagnostics.empty());
  // A warning leaves ok() true, and all the records are still made, so callers who want to know
  // about it have to look at the diagnostics even after success.
  EXPECT_EQ(predicted.diagnostics.front().severity, imp::Severity::warning);
  EXPECT_EQ(predicted.value.records.size(), high.days.size());
}

TEST_F(Combine, TwentyC04ContinuousAcrossALeapSecond) {
  const imp::EopSeries c04_14 = series(kC04Leap2017);
  // Goes through the recognition of the format, which works from the header that as_c04_20 copied
  // from the published file.
  const auto c04_20 = imp::parse_eop(as_c04_20(c04_14), "eopc04.1962-now");
  ASSERT_TRUE(c04_20.ok()) << all_diagnostics(c04_20.diagnostics);
  EXPECT_EQ(c04_20.value.format, imp::EopFormat::c04_20);
  const auto result = imp::combine_timing_constants(leapSeconds_, c04_20.value);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const auto& records = result.value.records;
  ASSERT_EQ(records.size(), c04_14.days.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "MJD " << c04_14.days[i].mjd);
    // Exact, although the values went through text once more: they were printed with all the
    // decimals they had.
    EXPECT_EQ(records[i].ut1MinusUTC, c04_14.days[i].ut1MinusUTC);
    EXPECT_EQ(records[i].taiMinusUTC, erfa_tai_minus_utc(c04_14.days[i].mjd));
    if (i + 1 < records.size()) {
      // UT1-TAI at the end of the day is the next day's: no step at 2017-01-01.
      EXPECT_NEAR(records[i].ut1MinusUTC + records[i].ut1Rate - records[i].taiMinusUTC,
                  records[i + 1].ut1MinusUTC - records[i + 1].taiMinusUTC, 1e-12);
    }
  }
}

// The two series the built-in data is made of, read once.
class CombineSources : public Combine {
 protected:
  // Runs once before the first test of this fixture, while SetUp of the base class still runs
  // before each. The results are not checked here; a failed read leaves a series without days,
  // which has to be caught in the tests. The order of the three does not matter.
  static void SetUpTestSuite() {
    c04_ = new imp::EopSeries(imp::read_eop_file(kC04Whole).value);
    finals_ = new imp::EopSeries(imp::read_eop_file(kFinalsWhole).value);
    c04_20_ = new imp::EopSeries(imp::read_eop_file(kC04_20).value);
  }
  static void TearDownTestSuite() {
    delete c04_;
    delete finals_;
    delete c04_20_;
  }
  // Works only for a series without gaps, where the distance from the first day is the index. A
  // day outside the series makes at() throw. The reference points into the series and lasts only
  // as long as it does.
  static const imp::EopDay& day_of(const imp::EopSeries& series, int32_t mjd) {
    return series.days.at(static_cast<std::size_t>(mjd - series.days.front().mjd));
  }

  // The three series are shared by the tests of this fixture, so a test must copy one before
  // changing it, or the outcome would depend on the order of the tests.
  static inline imp::EopSeries* c04_ = nullptr;
  static inline imp::EopSeries* finals_ = nullptr;
  static inline imp::EopSeries* c04_20_ = nullptr;
};

TEST_F(CombineSources, C04ThenFinalsObservedThenPredicted) {
  // Catches a failed read in SetUpTestSuite before day_of asks an empty series for its first day.
  ASSERT_FALSE(c04_->days.empty() || finals_->days.empty());
  // The position in this array is the number by which the junctions and sources below refer to a
  // series: 0 is C04, 1 is finals2000A.
  const imp::EopSeries both[] = {*c04_, *finals_};
  const auto result = imp::combine_timing_constants(leapSeconds_, both);
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  const imp::TimingConstantsImport& import = result.value;
  const auto& records = import.records;
  // The junction is the day after the last C04 day. finals2000A reaches back to 1992, but its
  // earlier days are not used, as C04 comes first.
  const int32_t first = mjd_of(1972, 1, 1), junction = mjd_of(2022, 11, 30), last = mjd_of(2027, 5, 29);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(last - first + 1));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int32_t mjd = first + static_cast<int32_t>(i);
    const imp::EopDay& expected = day_of(mjd < junction ? *c04_ : *finals_, mjd);
    // A plain comparison and not an EXPECT for each of the more than 20000 days: FAIL ends the
    // test at the first difference, so records shifted by a day do not flood the output.
    if (records[i].ut1MinusUTC != expected.ut1MinusUTC || records[i].polarX != expected.polarX) {
      FAIL() << "MJD " << mjd << ": UT1-UTC " << records[i].ut1MinusUTC << ", the series "
             << expected.ut1MinusUTC;
    }
  }
  // The rate of the last C04 day reaches the first finals2000A day (rows by
  // hand: C04 2022-11-29 -0.0192085, finals 2022-11-30 -0.0193201).
  const std::size_t lastC04 = static_cast<std::size_t>(junction - 1 - first);
  // The last day of C04 aims at a value of the other series, so UT1 runs on without a step across
  // the junction: -0.0193201 - -0.0192085 = -0.0001116 s per day.
  EXPECT_NEAR(records[lastC04].ut1Rate, -0.0193201 - -0.0192085, 1e-12);
  // The finals2000A prediction for 2026-12-24: 261224 61398.00 P ... P 0.0450225 0.0168...
  const auto& christmas = records[static_cast<std::size_t>(mjd_of(2026, 12, 24) - first)];
  EXPECT_EQ(christmas.ut1MinusUTC, 0.0450225);
  EXPECT_EQ(christmas.polarX, 0.056979);
  EXPECT_EQ(christmas.polarY, 0.326282);

  ASSERT_EQ(import.junctions.size(), 1u);
  const imp::SeriesJunction& step = import.junctions[0];
  EXPECT_EQ(step.firstMjd, junction);
  EXPECT_EQ(step.fromSeries, 0u);
  EXPECT_EQ(step.toSeries, 1u);
  EXPECT_TRUE(step.measuredOnOneDay);
  // Both hold 2022-11-29: finals -0.0192255 against C04 -0.0192085.
  EXPECT_NEAR(step.ut1Step, -0.0192255 - -0.0192085, 1e-12);

  ASSERT_EQ(import.sources.size(), 2u);
  // The days taken from both add up to the records: 18596 from C04 and 1642 from finals2000A make
  // 20238.
  EXPECT_EQ(import.sources[0].daysTaken, junction - first);
  EXPECT_EQ(import.sources[0].firstTakenMjd, first);
  EXPECT_EQ(import.sources[1].daysTaken, last - junction + 1);
  // The series' own first day, not the first one taken from it, which is the day of the junction.
  EXPECT_EQ(import.sources[1].firstMjd, mjd_of(1992, 1, 1));
  EXPECT_EQ(import.lastObservedDs50, mjd_of(2026, 5, 21) - 33281.0);
  EXPECT_EQ(import.lastPredictedDs50, last - 33281.0);
  EXPECT_EQ(import.lastEopDs50UTC, last - 33281.0);
  // Every predicted day with the error column of its line (2026-05-22 0.0001080, 2027-05-29 0.0254096).
  ASSERT_EQ(import.predictionErrors.size(), static_cast<std::size_t>(last - mjd_of(2026, 5, 22) + 1));
  EXPECT_EQ(import.predictionErrors.front().ut1Error, 0.0001080);
  EXPECT_EQ(import.predictionErrors.back().ut1Error, 0.0254096);
  // The last rate: the mean change of UT1-TAI over the last 365 days.
  EXPECT_EQ(import.extrapolationRateDays, 365);
  // No TAI-UTC in this quotient: the offset is 37 s at both ends, so the change of UT1-UTC is the
  // change of UT1-TAI.
  EXPECT_NEAR(records.back().ut1Rate,
              (day_of(*finals_, last).ut1MinusUTC - day_of(*finals_, last - 365).ut1MinusUTC) / 365.0, 1e-15);
}

// For each day the first series in the list that holds it is used. In the second case the excerpt
// stands first and takes its days out of the middle of finals2000A, which therefore takes over
// twice, on 2022-11-30 and again on 2024-07-03.
TEST_F(CombineSources, TheOrderGivenSetsThePrecedence) {
  const struct {
    const char* name;
    // Pointers to the shared series; the whole series are copied only below, into the list for the
    // case being run.
    std::vector<const imp::EopSeries*> order;
    std::vector<std::pair<int32_t, std::size_t>> junctions;  // first day, index of the series taking over
  } kCases[] = {
      {"finals first: C04 only before 1992", {finals_, c04_}, {{mjd_of(1992, 1, 1), 0}}},
      {"20 C04 excerpt first, within the finals observations",
       {c04_20_, c04_, finals_},
       {{mjd_of(2022, 11, 30), 2}, {mjd_of(2024, 6, 9), 0}, {mjd_of(2024, 7, 3), 2}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<imp::EopSeries> ordered;
    for (const auto* one : c.order) ordered.push_back(*one);
    const auto result = imp::combine_timing_constants(leapSeconds_, ordered);
    ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
    ASSERT_EQ(result.value.junctions.size(), c.junctions.size());
    for (std::size_t k = 0; k < c.junctions.size(); ++k) {
      EXPECT_EQ(result.value.junctions[k].firstMjd, c.junctions[k].first);
      EXPECT_EQ(result.value.junctions[k].toSeries, c.junctions[k].second);
      // The series agree far better than the 2 ms a junction may step.
      EXPECT_LT(std::fabs(result.value.junctions[k].ut1Step), 0.0005) << k;
    }
    // The order decides where a value comes from, not which days are covered, so the number of
    // records is the same in both cases.
    EXPECT_EQ(result.value.records.size(),
              static_cast<std::size_t>(mjd_of(2027, 5, 29) - mjd_of(1972, 1, 1) + 1));
  }
}

TEST_F(Combine, SeriesThatDoNotFitTogetherAreRejected) {
  const imp::EopSeries leap2017 = series(kC04Leap2017);  // 2016-12-20 .. 2017-01-10
  // The same days split in two series that share no day.
  imp::EopSeries early = leap2017, late = leap2017;
  // The names are changed because the parts come from one file, and the messages could not tell
  // them apart.
  early.file = "early";
  late.file = "late";
  early.days.resize(10);  // .. 2016-12-29
  late.days.erase(late.days.begin(), late.days.begin() + 10);
  {
    const imp::EopSeries halves[] = {early, late};
    const auto joined = imp::combine_timing_constants(leapSeconds_, halves);
    ASSERT_TRUE(joined.ok()) << all_diagnostics(joined.diagnostics);
    ASSERT_EQ(joined.value.junctions.size(), 1u);
    EXPECT_FALSE(joined.value.junctions[0].measuredOnOneDay);
    // Against 2016-12-29 carried on with its change from 2016-12-28 (rows by
    // hand: -0.4052887, -0.4060978, then -0.4069175 on 2016-12-30).
    EXPECT_NEAR(joined.value.junctions[0].ut1Step, -0.4069175 - (-0.4060978 + (-0.4060978 - -0.4052887)),
                1e-12);
  }
  imp::EopSeries lateShifted = late;
  // 3 ms added to the step of -0.0106 ms found above gives the 2.989 ms in the message, beyond the
  // limit of 2 ms.
  for (auto& day : lateShifted.days) day.ut1MinusUTC += 0.003;
  imp::EopSeries overlapShifted = leap2017;
  overlapShifted.file = "shifted";
  // This series also holds 2016-12-29, the last day of the early one, so the step is measured on
  // that day and is the full shift of 2.500 ms. The error names the first day taken from it, entry
  // 10.
  for (auto& day : overlapShifted.days) day.ut1MinusUTC += 0.0025;
  imp::EopSeries far = series(kFinals);  // 2015

  // clang-format off
  const struct {
    const char* name;
    std::vector<imp::EopSeries> series;
    std::string file;
    int64_t line;
    const char* message;
  } kCases[] = {
      {"step beyond 2 ms, no common day", {early, lateShifted}, "late", late.days.front().line,
       "UT1-UTC differs from early by 2.989 ms at the junction on 2016-12-30 (against its last value carried on"},
      {"step beyond 2 ms on a common day", {early, overlapShifted}, "shifted", overlapShifted.days[10].line,
       "UT1-UTC differs from early by 2.500 ms at the junction on 2016-12-30; two series that differ by more than 2 ms"},
      {"days no series holds", {far, leap2017}, kC04Leap2017, 0,
       "no series holds the days 2015-03-27 to 2016-12-19: the series given leave a gap"},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = imp::combine_timing_constants(leapSeconds_, c.series);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.value.records.empty() && result.value.junctions.empty());
    EXPECT_TRUE(has_error(result.diagnostics, c.line, c.message)) << all_diagnostics(result.diagnostics);
    // has_error does not look at the file, so the name is checked here, in any of the diagnostics.
    const bool named = std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                                   [&](const imp::Diagnostic& d) { return d.file == c.file; });
    EXPECT_TRUE(named) << all_diagnostics(result.diagnostics);
  }
}

TEST_F(Combine, PredictionsBeforeObservationsAreWarnedAbout) {
  // finals2000A predicts 2015-03-20 .. 26; a second series observed from
  // 2015-03-20 on, given after it, only fills the days after the prediction.
  const imp::EopSeries predicted = series(kFinals);
  imp::EopSeries observed;
  observed.file = "observed";
  for (const imp::EopDay& day : predicted.days) {
    if (day.mjd < mjd_of(2015, 3, 20)) continue;
    // Only day, UT1-UTC and line are set. The flags of prediction are left out, and so these days
    // count as observed though their values are copied from predictions.
    observed.days.push_back({.mjd = day.mjd, .ut1MinusUTC = day.ut1MinusUTC, .line = day.line});
  }
  for (int32_t k = 1; k <= 3; ++k) {
    // Each new day is built from the last one before it is added, so the days and line numbers go
    // on by one and UT1-UTC falls by 1.5 ms a day. They are 2015-03-27 to 29.
    observed.days.push_back({.mjd = observed.days.back().mjd + 1,
                             .ut1MinusUTC = observed.days.back().ut1MinusUTC - 0.0015,
                             .line = observed.days.back().line + 1});
  }
  const imp::EopSeries both[] = {predicted, observed};
  const auto result = imp::combine_timing_constants(leapSeconds_, both);
  // Observed values after predictions are unusual but can be used, hence a warning and not an
  // error. The order given is kept: the seven predicted days stay, though the second series has
  // observed ones for them.
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  ASSERT_EQ(result.diagnostics.size(), 1u) << all_diagnostics(result.diagnostics);
  EXPECT_EQ(result.diagnostics[0].severity, imp::Severity::warning);
  EXPECT_EQ(result.diagnostics[0].file, "observed");
  EXPECT_NE(result.diagnostics[0].message.find("observed values from 2015-03-27 on follow predictions of"),
            std::string::npos);
  // The last observed day is later than the last predicted one here, so no code may assume that
  // predictions come after the observations.
  EXPECT_EQ(result.value.lastObservedDs50, mjd_of(2015, 3, 29) - 33281.0);
  EXPECT_EQ(result.value.lastPredictedDs50, mjd_of(2015, 3, 26) - 33281.0);
}

// ---- The published files in data/sources ----

TEST(ImportSources, WholeC04SeriesWithTheLeapSecondList) {
  const auto result = imp::import_timing_constants(kSources + "leap-seconds.list", {kC04Whole});
  ASSERT_TRUE(result.ok()) << all_diagnostics(result.diagnostics);
  EXPECT_TRUE(result.diagnostics.empty()) << all_diagnostics(result.diagnostics);
  const auto& records = result.value.records;
  ASSERT_EQ(records.size(), static_cast<std::size_t>(mjd_of(2022, 11, 29) - mjd_of(1972, 1, 1) + 1));
  EXPECT_EQ(records.front().ds50UTC, mjd_of(1972, 1, 1) - 33281.0);
  EXPECT_EQ(records.back().ds50UTC, mjd_of(2022, 11, 29) - 33281.0);
  // Every day's TAI-UTC as ERFA has it, through every leap second 1972-2017.
  int mismatches = 0;
  for (const auto& record : records) {
    // The day counts are whole numbers, as the records are for 0h, so the cast cuts nothing off.
    const auto mjd = static_cast<int32_t>(record.ds50UTC) + 33281;
    // The counter goes up only where the values differ, because of the order of the two
    // conditions. It counts all mismatches, but only the first five are printed.
    if (record.taiMinusUTC != erfa_tai_minus_utc(mjd) && ++mismatches <= 5) {
      ADD_FAILURE() << "MJD " << mjd << ": " << record.taiMinusUTC << " s, ERFA " << erfa_tai_minus_utc(mjd);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The last row, read by hand: 2022  11  29  59912   0.149881   0.189736  -0.0192085
  EXPECT_EQ(records.back().polarX, 0.149881);
  EXPECT_EQ(records.back().polarY, 0.189736);
  EXPECT_EQ(records.back().ut1MinusUTC, -0.0192085);
  EXPECT_EQ(records.back().taiMinusUTC, 37.0);
  EXPECT_EQ(result.value.lastObservedDs50, records.back().ds50UTC);
}

TEST(ImportSources, FailedReadsCombineNothing) {
  TempDir dir;
  const auto result =
      imp::import_timing_constants(kSources + "leap-seconds.list", {kC04Whole, dir.file("none")});
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.value.records.empty());
  // One of the two series can be read, yet nothing is combined from it. The single diagnostic
  // shows that the combination did not run and add complaints of its own.
  ASSERT_EQ(result.diagnostics.size(), 1u) << all_diagnostics(result.diagnostics);
  EXPECT_EQ(result.diagnostics[0].file, dir.file("none"));
}

// ---- Beyond the last value: the back-test ----

TEST(Backtest, TrailingRate) {
  const double values[] = {0.0, 1.0, 3.0, 6.0, 10.0};
  const struct {
    int32_t rateDays;
    // The steps are 1, 2, 3 and 4. Over one day the rate is 10 - 6 = 4, over two (10 - 3) / 2 =
    // 3.5, over four 10 / 4 = 2.5. For 365 days there are too few values, so the whole length is
    // used, again 2.5; 0 days means no rate. All these are exact in binary, so no tolerance is
    // needed.
    double rate;
  } kCases[] = {{0, 0.0}, {1, 4.0}, {2, 3.5}, {4, 2.5}, {365, 2.5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rateDays);
    EXPECT_EQ(imp::trailing_rate(values, c.rateDays), c.rate);
  }
  // A single value has no change to measure; the rate is 0 and there is no division by 0 days.
  EXPECT_EQ(imp::trailing_rate(std::span<const double>(values, 1), 30), 0.0);
}

TEST(Backtest, ExactOnAParabola) {
  // u = c t^2: a rate over the last k days is c (2t - k), so the value
  // carried h days on misses by c h (h + k) from every day alike; with no
  // rate it misses by c (2 t h + h^2), whose median is at the median day.
  constexpr double c = 1e-6;
  std::vector<double> values(3000);
  for (std::size_t t = 0; t < values.size(); ++t) values[t] = c * static_cast<double>(t * t);
  const int32_t rates[] = {1, 30, 0};
  const int32_t horizons[] = {30, 1000};
  const auto figures = imp::backtest_extrapolation(values, rates, horizons);
  // One figure for each pair of the three rates and two horizons.
  ASSERT_EQ(figures.size(), 6u);
  for (const auto& figure : figures) {
    SCOPED_TRACE(testing::Message() << "rate " << figure.rateDays << ", " << figure.horizonDays << " days");
    const double h = figure.horizonDays;
    // A start day needs 365 days before it and the horizon after it: 3000 - 365 - 30 = 2605
    // starts, or 1635 for 1000 days. The 365 days are asked for even with a rate over 1 or 0 days,
    // so that all the rates are judged on the same days.
    const std::size_t trials = values.size() - 365 - static_cast<std::size_t>(figure.horizonDays);
    EXPECT_EQ(figure.trials, trials);
    if (figure.rateDays > 0) {
      // For a rate over 30 days and 30 days ahead this is 1e-6 x 30 x 60 = 0.0018. All the start
      // days miss by the same amount, so the 95 % figure equals the median.
      EXPECT_NEAR(figure.median, c * h * (h + figure.rateDays), 1e-12);
      EXPECT_NEAR(figure.p95, figure.median, 1e-12);
    } else {
      // Start days run from 365 on. With 2605 of them the middle one is 365 + 1302 = 1667, and 30
      // days ahead the error is 1e-6 x (2 x 1667 x 30 + 900) = 0.10092.
      const double medianDay = 365.0 + static_cast<double>(trials - 1) / 2.0;
      EXPECT_NEAR(figure.median, c * (2.0 * medianDay * h + h * h), 1e-9);
    }
  }
}

TEST(Backtest, C04FiguresAgreeWithAnIndependentComputation) {
  const auto leap = imp::read_leap_seconds_list(kLeapList);
  const auto c04 = imp::read_eop_file(kC04Whole);
  ASSERT_TRUE(leap.ok() && c04.ok());
  // The back-test needs UT1-TAI, one value a day from 1972-01-01. In UT1-UTC the leap seconds
  // would count as errors of up to a second.
  const std::vector<double> values = imp::ut1_minus_tai_days(c04.value, leap.value);
  ASSERT_EQ(values.size(), static_cast<std::size_t>(mjd_of(2022, 11, 29) - mjd_of(1972, 1, 1) + 1));
  // numpy over the same file (columns split at blanks, TAI-UTC by
  // erfa.dat), the same days (365 before, h after), nearest-rank 95 %; the
  // last row is the issue's own figure for the last day's rate.
  const struct {
    int32_t rateDays, horizon;
    double median, p95;
  } kReference[] = {
      {365, 30, 0.0082862, 0.0240962},   {365, 90, 0.0215644, 0.0611909}, {365, 365, 0.0587694, 0.1748581},
      {365, 1000, 0.2337645, 0.6761161}, {1, 30, 0.0076155, 0.0207955},   {1, 1486, 0.6443629, 1.7776450},
  };
  for (const auto& row : kReference) {
    SCOPED_TRACE(testing::Message() << "rate " << row.rateDays << ", " << row.horizon << " days");
    const int32_t rate[] = {row.rateDays};
    const int32_t horizon[] = {row.horizon};
    const auto figure = imp::backtest_extrapolation(values, rate, horizon).at(0);
    // The reference figures are written with seven decimals, which is what the tolerance allows
    // for.
    EXPECT_NEAR(figure.median, row.median, 1e-7);
    EXPECT_NEAR(figure.p95, row.p95, 1e-7);
  }
  // The importer records the figures of its own rate as the back-test gives them.
  const int32_t rate[] = {imp::kExtrapolationRateDays};
  for (const auto& recorded : imp::kExtrapolationErrors) {
    SCOPED_TRACE(testing::Message() << recorded.days << " days");
    const int32_t horizon[] = {recorded.days};
    const auto figure = imp::backtest_extrapolation(values, rate, horizon).at(0);
    // Half a unit of the fourth decimal: the recorded figures have to agree with the back-test
    // when rounded to 0.1 ms.
    EXPECT_NEAR(recorded.median, figure.median, 0.5e-4);
    EXPECT_NEAR(recorded.p95, figure.p95, 0.5e-4);
  }
}

TEST(Backtest, TheImportersRateHasTheSmallestFigures) {
  const auto leap = imp::read_leap_seconds_list(kLeapList);
  const auto c04 = imp::read_eop_file(kC04Whole);
  ASSERT_TRUE(leap.ok() && c04.ok());
  const std::vector<double> values = imp::ut1_minus_tai_days(c04.value, leap.value);
  const int32_t rates[] = {1, 30, 90, 365, 0};
  const int32_t horizons[] = {30, 90, 365, 1000};
  const auto figures = imp::backtest_extrapolation(values, rates, horizons);
  // Of the 8 figures (median and 95 % at each horizon), the importer's rate
  // has the smallest at all but 30 days, where the 30-day mean is better by
  // under 2 ms.
  int smallest = 0;
  for (std::size_t h = 0; h < std::size(horizons); ++h) {
    // Starting from infinity, the first rate is accepted in any case, so the rates found are never
    // the initial 0 unless the rate of 0 days is the best.
    double bestMedian = INFINITY, bestP95 = INFINITY;
    int32_t medianRate = 0, p95Rate = 0;
    for (std::size_t r = 0; r < std::size(rates); ++r) {
      // The figures are ordered by rate first and by horizon within it. The rate of 365 days is
      // number 3 and the horizon of 365 days number 2, so that figure is at 3 x 4 + 2 = 14.
      const auto& figure = figures[r * std::size(horizons) + h];
      // Figure and rate are replaced together. On equal figures the earlier rate in the list
      // stays.
      if (figure.median < bestMedian) std::tie(bestMedian, medianRate) = std::pair(figure.median, rates[r]);
      if (figure.p95 < bestP95) std::tie(bestP95, p95Rate) = std::pair(figure.p95, rates[r]);
    }
    // Each comparison counts as 0 or 1, so a horizon adds up to 2.
    smallest += (medianRate == imp::kExtrapolationRateDays) + (p95Rate == imp::kExtrapolationRateDays);
  }
  EXPECT_EQ(smallest, 6);
}

TEST(Diagnostics, FormatNamesFileAndLine) {
  EXPECT_EQ(imp::format_diagnostic({imp::Severity::error, "a.list", 12, "bad"}), "a.list:12: error: bad");
  EXPECT_EQ(imp::format_diagnostic({imp::Severity::warning, "a.list", 0, "old"}), "a.list: warning: old");
}

}  // namespace
