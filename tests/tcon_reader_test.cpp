// SPDX-License-Identifier: BSD-3-Clause
// Reading timing-constants files: card types, the three record layouts, the
// number-field grammar, every failure row of a load, references, unsafe
// inputs (special files, long lines, NUL bytes, CRLF, binary), the fixed
// channels, and the trace-log lines of each path, checked verbatim.
#include <erfa.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/card6p_lock.h"
#include "files/file_channels.h"
#include "files/reader_text.h"
#include "files/tcon_record_line.h"
#include "load_fixture.h"
#include "orvinta/orvinta.h"
#include "test_support.h"
#include "vellamor/calendar.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;
using vellamor_test::TempDir;
using vellamor_test::TraceLogCapture;
using Texts = std::vector<std::string>;

// File failures come back as an errno added to a base. ENOENT by itself is 2 on Linux, the same
// number a load returns for an unreadable record.
constexpr int32_t kNotFound = orvinta::kFileStatusBase + ENOENT;
// Expected where the name leads to something other than a regular file: a FIFO, a directory or a
// device such as /dev/zero.
constexpr int32_t kNotRegular = orvinta::kFileStatusBase + EINVAL;

// The log texts are compared whole and in order, so a change of wording, or one extra line in a
// load, fails the tests that use them.
const std::string kOpening = "ReadTConstFrFile: Timing constant file opened successfully.";
const std::string kLoaded = "ReadTConstFrFile: Timing constant file loaded successfully.";
const std::string kFailedOpen = "ReadTConstFrFile: Failed to open timing constant file.";
const std::string kRecordError = "ReadTConstRec: Error reading timing constant record.";
const std::string kCutRecordError =
    "ReadTConstFrFile: The last line is a record line without its line feed: the file is cut short.";

// A load by name logs this line before it tries to open the file, so it comes first even when the
// open fails. A load from a channel or from a text in memory does not log it.
std::string timing_file_line(const std::string& name) { return "ReadTConstFrFile: Timing File = " + name; }

// ds50 = MJD - 33281 (1950-01-01 00:00 is MJD 33282), from ERFA's calendar.
double ds50_of(int year, int month, int day, double dayFraction = 0.0) {
  // eraCal2jd splits the date in two: mjd0 receives the fixed offset of the MJD scale and mjd the
  // day number, so mjd alone is used. For 1 February 1999 mjd is 51210, which gives 17929.0.
  double mjd0 = 0.0, mjd = 0.0;
  EXPECT_EQ(eraCal2jd(year, month, day, &mjd0, &mjd), 0);
  return mjd - 33281.0 + dayFraction;
}

// A type-4 line in the writer's columns (80 characters).
std::string type4(int year, int dayOfYear, int taiMinusUTC, double ut1MinusUTC, double rateMsPerDay, double x,
                  double y, const char* dayMonth = "01-Jan") {
  // The format puts the year in columns 2-3, the day of year in 6-8, TAI-UTC in 22-24, UT1-UTC in
  // 27-34, the rate in 37-42, polar X in 46-52 and polar Y in 56-62. Tests overwrite or cut the
  // line at these columns, so a change here must be carried over to them.
  char text[128];
  std::snprintf(text, sizeof text, " %02d  %03d   %s-%02d %3d  %8.5f  %6.3f   %7.4f   %7.4f", year % 100,
                dayOfYear, dayMonth, year % 100, taiMinusUTC, ut1MinusUTC, rateMsPerDay, x, y);
  std::string line = text;
  // The 62 characters written are padded with blanks to a full 80-column card.
  line.resize(80, ' ');
  return line;
}

// Text placed right-aligned in columns first..last of a line of blanks.
std::string& place(std::string& line, std::size_t first, std::size_t last, const std::string& text) {
  // Columns count from 1. The text must not be wider than its columns, or it spills over those to
  // the left. Columns it does not fill keep what they held: "32" in columns 2-16 has width 15 and
  // starts at index 1 + 15 - 2 = 14, so it changes columns 15-16 alone.
  if (line.size() < last) line.resize(last, ' ');
  const std::size_t width = last - first + 1;
  line.replace(first - 1 + width - text.size(), text.size(), text);
  return line;
}

// Fields of a type-2 line as text, so that a test can also give unreadable ones. An empty string
// leaves its columns blank.
struct Type2 {
  std::string tai, ut1, rate, year, day, hour, minute, second, letters;
};
// The letters in columns 79-80 make the line type 2 and choose its units: with TP seconds and
// ms/day, with ZP minutes and a plain ratio.
std::string type2(const Type2& f) {
  std::string line(80, ' ');
  place(line, 2, 16, f.tai);
  place(line, 17, 31, f.ut1);
  place(line, 32, 46, f.rate);
  place(line, 62, 63, f.year);
  place(line, 64, 66, f.day);
  place(line, 67, 68, f.hour);
  place(line, 69, 70, f.minute);
  place(line, 71, 76, f.second);
  return place(line, 79, 80, f.letters);
}

// Fields of a type-3 line as text. The layout has no time of day and no polar motion, so its
// records begin at 0h with both polar values zero.
struct Type3 {
  std::string year, day, ut1, rate, tai;
};
std::string type3(const Type3& f) {
  std::string line(80, ' ');
  place(line, 12, 13, f.year);
  place(line, 15, 17, f.day);
  place(line, 23, 32, f.ut1);
  place(line, 37, 46, f.rate);
  place(line, 51, 60, f.tai);
  // Without this point the line counts as no record at all, although its number fields are in
  // place.
  line[68] = '.';  // column 69, which the card-type test asks for
  return line;
}

void expect_record(const Tconstrecord& got, const Tconstrecord& want) {
  EXPECT_NEAR(got.ds50UTC, want.ds50UTC, 1e-9);
  EXPECT_NEAR(got.taiMinusUTC, want.taiMinusUTC, 1e-9);
  EXPECT_NEAR(got.ut1MinusUTC, want.ut1MinusUTC, 1e-9);
  EXPECT_NEAR(got.ut1Rate, want.ut1Rate, 1e-12);
  EXPECT_NEAR(got.polarX, want.polarX, 1e-9);
  EXPECT_NEAR(got.polarY, want.polarY, 1e-9);
}

// Every test starts from an empty table and the default card.
class Reader : public vellamor_test::EmptyTableAndCard {
 protected:
  // A snapshot of the shared table, taken anew at each call.
  static std::vector<Tconstrecord> table() { return vellamor::tconsnapshot(); }

  TempDir dir_;
};

// ---- Card types ---------------------------------------------------------------

TEST(CardType, EachTestInItsOrder) {
  std::string type3Line = type3({"99", "32", "0.12345", "1.50000", "32.00000"});
  std::string type3NoColumn69 = type3Line;
  // Blanking column 69 alone turns the type-3 line into one that is passed over.
  type3NoColumn69[68] = ' ';
  std::string type2WithType3Points = type3Line;
  // This line meets both the type-2 and the type-3 test. The letters are looked at first, so it
  // must come out as type 2.
  place(type2WithType3Points, 79, 80, "TP");
  std::string fixed6p(80, ' ');
  // "6P" counts in columns 79-80. The same two letters at the start of a short line, the last case
  // below, mean nothing.
  place(fixed6p, 79, 80, "6P");
  const struct {
    // Keywords must start in column 1: one leading blank makes START_DATE an unknown line. "STEP
    // MODE:" with its colon is also passed over, while "STEP MODE 5" is a 6P keyword line.
    std::string line;
    int32_t type;
  } kCases[] = {
      {"TIMCON ref.dat", vellamor::kCardFileReference},
      {"TIMFILref.dat", vellamor::kCardFileReference},
      {"timfil ref.dat", vellamor::kCardOther},  // compared as given
      {type2({"32", "0.1", "1.5", "99", "32", "12", "0", "0", "TP"}), vellamor::kCardRecordType2},
      {type2({"32", "0.1", "1.5", "99", "32", "12", "0", "0", "ZP"}), vellamor::kCardRecordType2},
      {type2WithType3Points, vellamor::kCardRecordType2},
      {type3Line, vellamor::kCardRecordType3},
      {type3NoColumn69, vellamor::kCardOther},
      {type4(99, 32, 32, 0.12346, 1.5, 0.1, -0.05), vellamor::kCardRecordType4},
      {fixed6p, vellamor::kCard6pFixed},
      {"START_DATE 95123", vellamor::kCard6pKeyword},
      {"START_DTG 95123", vellamor::kCard6pKeyword},
      {"START_SINCE_EPOCH 1", vellamor::kCard6pKeyword},
      {"STOP_DATE 95123", vellamor::kCard6pKeyword},
      {"STOP_DTG 95123", vellamor::kCard6pKeyword},
      {"STOP_SINCE_EPOCH 1", vellamor::kCard6pKeyword},
      {"INTERVAL 5", vellamor::kCard6pKeyword},
      {"STEPSIZE 5", vellamor::kCard6pKeyword},
      {"STEP MODE: fixed", vellamor::kCardOther},
      {"STEP_MODE: fixed", vellamor::kCardOther},
      {"STEP MODE 5", vellamor::kCard6pKeyword},
      {" START_DATE 95123", vellamor::kCardOther},
      {"", vellamor::kCardOther},
      {"6P", vellamor::kCardOther},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    EXPECT_EQ(vellamor::tconstcardtype(c.line), c.type);
  }
}

// ---- Number fields ------------------------------------------------------------

// A type-2 "TP" line whose TAI-UTC field (columns 2-16, stored as read)
// holds text; the record's value, or nullopt when the line is unreadable.
std::optional<double> read_through_record(const std::string& text) {
  // The other fields hold plain readable numbers, so the field under test alone decides whether
  // the line can be read. TP keeps the value in seconds, without a factor that could round it.
  std::string line = type2({"", "0", "0", "99", "32", "0", "0", "0", "TP"});
  // The field is blanked first and the text then written from its left end. The text may have at
  // most 15 characters, since a longer one would run into the UT1-UTC field.
  line.replace(1, 15, std::string(15, ' '));
  line.replace(1, text.size(), text);
  Tconstrecord rec;
  // Starting from -1 makes a call that leaves the status untouched count as unreadable.
  int32_t status = -1;
  vellamor::ReadTConstRec(line, rec, status);
  if (status != 0) return std::nullopt;
  return rec.taiMinusUTC;
}

TEST(RecordField, RealGrammar) {
  // clang-format off
  const struct {
    // The rules are those of Fortran number fields: blanks are skipped even between digits, a
    // blank field is 0, D serves as an exponent letter, and a signed exponent may follow without a
    // letter, so "1.5-3" is 0.0015. A zero with a huge exponent stays 0, but a nonzero value
    // beyond the range of a double is unreadable.
    const char* field;
    bool readable;
    double value;
  } kCases[] = {
      {"", true, 0.0},          {"     ", true, 0.0},      {"42", true, 42.0},        {" 4 2 ", true, 42.0},
      {"-1.5", true, -1.5},     {"+1.5", true, 1.5},       {".5", true, 0.5},         {"5.", true, 5.0},
      {"1.5E3", true, 1500.0},  {"1.5e-3", true, 0.0015},  {"1.5D3", true, 1500.0},   {"1.5d+3", true, 1500.0},
      {"1.5-3", true, 0.0015},  {"1.5+3", true, 1500.0},   {"-2E-2", true, -0.02},    {"0E999999999", true, 0.0},
      {"1E400", false, 0.0},    {"9E99999999999", false, 0.0}, {"+", false, 0.0},    {"-", false, 0.0},
      {".", false, 0.0},        {"-.", false, 0.0},        {"E5", false, 0.0},        {"1E", false, 0.0},
      {"1E+", false, 0.0},      {"1.2.3", false, 0.0},     {"1,5", false, 0.0},       {"1.5E3.0", false, 0.0},
      {"++1", false, 0.0},      {"1-", false, 0.0},        {"abc", false, 0.0},       {"inf", false, 0.0},
      {"nan", false, 0.0},      {"0x10", false, 0.0},      {"1\t", false, 0.0},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\"");
    const auto value = read_through_record(c.field);
    // This must be an ASSERT, because the value is dereferenced below and an empty optional has
    // none.
    ASSERT_EQ(value.has_value(), c.readable);
    if (c.readable) {
      EXPECT_DOUBLE_EQ(*value, c.value);
    }
  }
  // -0.0 compares equal to 0.0, so the kept minus sign shows in the sign bit alone.
  EXPECT_TRUE(std::signbit(*read_through_record("-0.0000")));
  // The explicit length 2 keeps the NUL byte in the string. Built from the literal alone, the text
  // would end at "1" and be readable.
  EXPECT_FALSE(read_through_record(std::string("1\0", 2)).has_value());
}

TEST(RecordField, SameValueAsStrtod) {
  // Short decimals take a shortcut, long ones and exponents the general
  // conversion; both must give the correctly rounded double.
  std::mt19937_64 random(42);
  // The exponents go past both ends of the range of a double. A point position at or beyond the
  // number of digits leaves the text without a point: 3 digits with the point at 5 gives a whole
  // number.
  std::uniform_int_distribution<int> digitCount(1, 12), pointAt(0, 12), exponent(-330, 330), coin(0, 3);
  for (int i = 0; i < 20000; ++i) {
    std::string text = coin(random) == 0 ? "-" : "";
    const int digits = digitCount(random), point = pointAt(random);
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (coin(random) == 0) {
      text += 'E';
      // Dividing by 1 to 4 brings many exponents back into range, such as 300 / 3 = 100, so that
      // enough values are left to compare.
      text += std::to_string(exponent(random) / (coin(random) + 1));
    }
    // The field has 15 columns, while a sign, 12 digits, a point and an exponent can take 19
    // characters.
    if (text.size() > 15) continue;
    SCOPED_TRACE("field \"" + text + "\"");
    // strtod sets errno on a range error but does not clear it on success, so a value left from an
    // earlier round would make later ones be skipped.
    errno = 0;
    const double want = std::strtod(text.c_str(), nullptr);
    const auto got = read_through_record(text);
    if (errno == ERANGE) continue;  // beyond the range of a double either way
    ASSERT_TRUE(got.has_value());
    // Exact equality is wanted: a shortcut that is off by one in the last bit must fail.
    EXPECT_EQ(*got, want);
    EXPECT_EQ(std::signbit(*got), std::signbit(want));
  }
}

TEST(RecordField, YearGrammar) {
  const struct {
    // Two-digit years from 00 to 49 belong to 2000 and later: " 7" is 2007, and 49 is read as 2049
    // in the layout test below. 99 is 1999. A blank year reads as 0 and so gives 2000, but a sign
    // without a digit is unreadable.
    const char* field;
    bool readable;
    int32_t year;
  } kCases[] = {
      {"99", true, 1999}, {" 7", true, 2007}, {"+5", true, 2005}, {"  ", true, 2000}, {"-5", false, 0},
      {"+ ", false, 0},   {"9.", false, 0},   {"a1", false, 0},   {"1E", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("year field \"") + c.field + "\"");
    std::string line = type4(17, 1, 37, 0.5, 0, 0, 0);
    // The year stands in columns 2-3, and each field above has exactly two characters, so the
    // columns after it do not shift.
    line.replace(1, 2, c.field);
    Tconstrecord rec;
    int32_t status = -1;
    vellamor::ReadTConstRec(line, rec, status);
    ASSERT_EQ(status == 0, c.readable);
    if (c.readable) {
      // Exact comparison works because the epoch is a whole number of days.
      EXPECT_EQ(rec.ds50UTC, ds50_of(c.year, 1, 1));
    }
  }
}

// ---- Record lines -------------------------------------------------------------

TEST(RecordLine, EachLayout) {
  // Day 32 of the year is 1 February, so the type-2 lines with "32" and hour 12 give 17929.5.
  const double feb1Noon1999 = ds50_of(1999, 2, 1, 0.5);
  std::string lowerTp = type2({"32", "0.25", "1.5", "99", "32", "12", "0", "0", "tp"});
  // printf writes the sign of a negative zero, so the fields read "-0.00000", "-0.000" and
  // "-0.0000".
  std::string negativeZero = type4(17, 1, 37, -0.0, -0.0, -0.0, -0.0);
  // clang-format off
  const struct {
    const char* name;
    std::string line;
    // Records hold seconds and seconds per day whatever the line's units. For ZP, 0.5 min becomes
    // 30 s, 0.01 min becomes 0.6 s, and the ratio 1E-8 times 86400 gives 0.000864 s/day. For TP,
    // 1.5 ms/day becomes 0.0015. The time 6:30:15.5 is 23415.5 s, or about 0.27101 day.
    Tconstrecord want;
  } kCases[] = {
      {"type 2 TP: seconds and ms/day", type2({"32", "0.25", "1.5", "99", "32", "12", "0", "0", "TP"}),
       {feb1Noon1999, 32.0, 0.25, 0.0015, 0.0, 0.0}},
      {"type 2 ZP: minutes and a ratio", type2({"0.5", "0.01", "1E-8", "99", "32", "12", "0", "0", "ZP"}),
       {feb1Noon1999, 30.0, 0.6, 0.000864, 0.0, 0.0}},
      {"type 2, letters in lower case", lowerTp, {feb1Noon1999, 32.0, 0.25, 0.0015, 0.0, 0.0}},
      {"type 2, hour minute second", type2({"32", "0", "0", "99", "32", "6", "30", "15.5", "TP"}),
       {ds50_of(1999, 2, 1, (6 * 3600 + 30 * 60 + 15.5) / 86400.0), 32.0, 0.0, 0.0, 0.0, 0.0}},
      {"type 3", type3({"99", "32", "0.12345", "1.50000", "32.00000"}),
       {ds50_of(1999, 2, 1), 32.0, 0.12345, 0.0015, 0.0, 0.0}},
      {"type 4, the writer's example", type4(99, 32, 32, 0.12346, 1.5, 0.1, -0.05, "01-Feb"),
       {ds50_of(1999, 2, 1), 32.0, 0.12346, 0.0015, 0.1, -0.05}},
      {"type 4, year 2049 day 365", type4(49, 365, 37, -0.1, -2.5, 0.2, 0.3), {ds50_of(2049, 12, 31), 37.0, -0.1,
                                                                                 -0.0025, 0.2, 0.3}},
      {"type 4, 2000 day 366", type4(0, 366, 32, 0.1, 0.0, 0.0, 0.0), {ds50_of(2000, 12, 31), 32.0, 0.1, 0.0, 0.0,
                                                                         0.0}},
      {"type 4, polar motion blank", type4(17, 1, 37, 0.5927, -0.123, 0.03, 0.28).substr(0, 45),
       {ds50_of(2017, 1, 1), 37.0, 0.5927, -0.000123, 0.0, 0.0}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + c.line + "\"");
    TraceLogCapture log;
    Tconstrecord rec;
    int32_t status = -1;
    vellamor::ReadTConstRec(c.line, rec, status);
    EXPECT_EQ(status, 0);
    expect_record(rec, c.want);
    // A record that can be read leaves no trace in the log.
    EXPECT_TRUE(log.texts().empty());
  }
  Tconstrecord rec;
  int32_t status = -1;
  vellamor::ReadTConstRec(negativeZero, rec, status);
  // The comparison with tolerances above cannot tell -0.0 from 0.0, so the signs are checked bit
  // by bit.
  EXPECT_TRUE(std::signbit(rec.ut1MinusUTC) && std::signbit(rec.ut1Rate) && std::signbit(rec.polarX) &&
              std::signbit(rec.polarY));
}

TEST(RecordLine, UnreadableLinesGiveStatus2) {
  // The type-4 cases each spoil one field of this readable line, so a failure points to the rule
  // for that field.
  const std::string good = type4(17, 1, 37, 0.5927, -0.123, 0.03, 0.28);
  // Each replacement fills its field to the full width. A shorter text would leave digits of the
  // good value to its left, and the two would be read together.
  const auto with = [&](std::size_t first, std::size_t last, const std::string& text) {
    std::string line = good;
    return place(line, first, last, text);
  };
  std::string nul = good;
  // Column 28 holds the 0 before the decimal point. The NUL must make the field unreadable: it may
  // neither end the line nor be skipped like a blank.
  nul[28 - 1] = '\0';  // inside UT1-UTC
  // clang-format off
  const struct {
    const char* name;
    // A field can be a valid number and the line still be refused. Day 366 fails for 2017, yet is
    // read for the leap year 2000 in the layout test. 1E307 fits a double as minutes, but times 60
    // it passes the largest double, about 1.8E308, and becomes infinite.
    std::string line;
  } kCases[] = {
      {"letter in TAI-UTC", with(22, 24, " 3x")},
      {"asterisks in TAI-UTC (as written for 1000 s)", with(22, 24, "***")},
      {"day 0", with(6, 8, "000")},
      {"day blank", with(6, 8, "   ")},
      {"day 999", with(6, 8, "999")},
      {"day negative", with(6, 8, " -5")},
      {"day 366 of a common year", with(6, 8, "366")},
      {"year with a point", with(2, 3, "9.")},
      {"no digit in polar X", with(46, 52, "      .")},
      {"sign only in polar Y", with(56, 62, "      -")},
      {"overflowing exponent", with(27, 34, "  1.E999")},
      {"two points", with(46, 52, " 0.1.20")},
      {"NUL byte in a field", nul},
      {"type 2, day 367", type2({"32", "0.1", "1.5", "00", "367", "0", "0", "0", "TP"})},
      {"type 2, ZP minutes overflowing to infinity", type2({"1E307", "0", "0", "99", "32", "0", "0", "0", "ZP"})},
      {"type 2, blank day", type2({"32", "0.1", "1.5", "99", "", "0", "0", "0", "TP"})},
      {"type 3, letter in the rate", type3({"99", "32", "0.12345", "1.5000x", "32.00000"})},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + c.line + "\"");
    TraceLogCapture log;
    // The record starts with nonzero values in all six fields, so the check below proves that a
    // failed read clears it and leaves no half-filled record.
    Tconstrecord rec{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    int32_t status = 0;
    vellamor::ReadTConstRec(c.line, rec, status);
    EXPECT_EQ(status, vellamor::kUnreadableRecord);
    expect_record(rec, Tconstrecord{});
    EXPECT_EQ(log.texts(), Texts{kRecordError});
  }
}

// ---- Loads --------------------------------------------------------------------

TEST_F(Reader, CommentsAndBlankLinesOnly) {
  const std::string name =
      dir_.write("empty.tcon", "* comment\n\n          \n*" + type4(17, 1, 37, 0, 0, 0, 0) + "\n");
  TraceLogCapture log;
  EXPECT_EQ(vellamor::ReadTConstFrFile(name), 0);
  EXPECT_EQ(log.texts(), (Texts{timing_file_line(name), kOpening, kLoaded}));
  EXPECT_TRUE(table().empty());
  // The 6P card is shared by the whole process, so it is read under its mutex.
  std::lock_guard lock(vellamor::detail::card6p_mutex());
  EXPECT_EQ(vellamor::gcard6p.cardRead, 0);
}

TEST_F(Reader, ExportsLogTheNameAndLoad) {
  const std::string name = dir_.write("one.tcon", type4(17, 1, 37, 0.5, 0, 0, 0) + "\n");
  const struct {
    int32_t (*load)(const char*);
    std::string announcement;
  } kCases[] = {
      {TConLoadFile, "TConLoadFile: Reading timing constants records from file \"" + name + "\"."},
      {VellamorLoadFile,
       "VellamorLoadFile: Reading timing constants/6P-Card records from file \"" + name + "\"."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.announcement);
    // Both exports load the same file, so the table is emptied to prove that the second one adds
    // the record itself.
    vellamor::cleartcon();
    TraceLogCapture log;
    // The blanks around the name must be gone both in the log and in the open.
    const std::string withBlanks = "   " + name + "   ";
    EXPECT_EQ(c.load(withBlanks.c_str()), 0);
    EXPECT_EQ(log.texts(), (Texts{c.announcement, timing_file_line(name), kOpening, kLoaded}));
    ASSERT_EQ(table().size(), 1u);
    EXPECT_DOUBLE_EQ(table()[0].ut1MinusUTC, 0.5);
  }
  // A null name reads as an empty one; a 512-character array needs no NUL.
  EXPECT_EQ(TConLoadFile(nullptr), kNotFound);
  // The name sits in an array of 512 blanks with no NUL anywhere. The export must stop reading at
  // character 512 and then drop the trailing blanks.
  std::vector<char> unterminated(512, ' ');
  std::copy(name.begin(), name.end(), unterminated.begin());
  EXPECT_EQ(TConLoadFile(unterminated.data()), 0);
}

TEST_F(Reader, ReferencesLoadFirstAndTheNamedFileWins) {
  // The last line names a file that does not exist. The load still succeeds, because reference
  // lines inside a referenced file are not followed.
  dir_.write("Ref.TCON", type4(17, 1, 37, 0.1, 0, 0, 0) + "\n" + type4(16, 1, 36, 0.2, 0, 0, 0) + "\n" +
                             "TIMCON missing-file-passed-over.tcon\n");
  dir_.write("second.tcon", type4(15, 1, 35, 0.3, 0, 0, 0) + "\n");
  const std::string refPath = dir_.file("Ref.TCON");
  // The record for 2017 day 1 comes before both reference lines here, and Ref.TCON holds the same
  // epoch with 0.1. References are loaded before the file's own records wherever they stand, so
  // 0.9 goes in last and replaces 0.1.
  const std::string main =
      dir_.write("main.tcon", type4(17, 1, 37, 0.9, 0, 0, 0) + "\n" + "timfil " + refPath + "\n" +
                                  "TimCon = \"" + dir_.file("second.tcon") + "\"\n");
  TraceLogCapture log;
  EXPECT_EQ(vellamor::ReadTConstFrFile(main), 0);
  const auto recs = table();
  ASSERT_EQ(recs.size(), 3u);
  // The table is in epoch order, not load order: 2015 from second.tcon, 2016 from Ref.TCON, then
  // 2017.
  EXPECT_DOUBLE_EQ(recs[0].ut1MinusUTC, 0.3);
  EXPECT_DOUBLE_EQ(recs[1].ut1MinusUTC, 0.2);
  EXPECT_DOUBLE_EQ(recs[2].ut1MinusUTC, 0.9);  // the named file's record replaced the referenced one
  // The referenced files add no lines of their own to the log when they load well.
  EXPECT_EQ(log.texts(), (Texts{timing_file_line(main), kOpening, kLoaded}));
}

TEST_F(Reader, ReferenceValueForms) {
  dir_.write("r e f.tcon", type4(17, 1, 37, 0.1, 0, 0, 0) + "\n");
  dir_.write("ref.tcon", type4(17, 1, 37, 0.1, 0, 0, 0) + "\n");
  const std::string dir = dir_.path().string();
  // The name may follow a blank, a tab, "=" or ":". Blanks after it are dropped, and quotes of
  // either kind keep the blanks inside it.
  const std::string kForms[] = {
      "TIMFIL " + dir + "/ref.tcon",         "TIMFIL=" + dir + "/ref.tcon",
      "TIMFIL: " + dir + "/ref.tcon   ",     "TIMCON '" + dir + "/r e f.tcon'",
      "Timfil = \"" + dir + "/r e f.tcon\"", "TIMCON\t" + dir + "/ref.tcon",
  };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form);
    // Every form loads the same epoch. Without the clearing, the record of the form before would
    // keep the count at 1 and hide a form that loads nothing.
    vellamor::cleartcon();
    const std::string main = dir_.write("main.tcon", form + "\n");
    EXPECT_EQ(vellamor::ReadTConstFrFile(main), 0);
    EXPECT_EQ(table().size(), 1u);
  }
}

TEST_F(Reader, ReferencedNameRelativeToWorkingDirectory) {
  dir_.write("rel.tcon", type4(17, 1, 37, 0.1, 0, 0, 0) + "\n");
  const std::string main = dir_.write("main.tcon", "TIMFIL rel.tcon\n");
  const auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before the checks, and
  // the status is kept in a variable until then.
  std::filesystem::current_path(dir_.path());
  const int32_t status = vellamor::ReadTConstFrFile(main);
  std::filesystem::current_path(previous);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(table().size(), 1u);
}

TEST_F(Reader, CarriageReturnBeforeLineFeedIsNoPartOfTheLine) {
  // Lines ending in CR LF: the CR belongs neither to a referenced file's
  // name nor to the value of a 6P keyword line.
  dir_.write("ref.tcon", type4(16, 1, 36, 0.2, 0, 0, 0) + "\r\n");
  const std::string ref = dir_.file("ref.tcon");
  // clang-format off
  const struct {
    const char* name;
    std::string content;
    std::size_t records;
    // Number keywords set their SinceEpoch flag and store the number as given. Date keywords leave
    // the flag 0 and store days: 95123 is day 123 of 1995, 3 May, which is 16559.0, and noon of
    // that day is 16559.5. The interval keyword is accepted in lower case as "step".
    vellamor::Inputcard6p card;
  } kCases[] = {
      {"reference line", "TIMCON " + ref + "\r\n", 1, {}},
      {"reference line in lower case, last in the file", "timfil " + ref + "\r\n", 1, {}},
      {"number keyword lines", "START_SINCE_EPOCH 100\r\nINTERVAL 30\r\nSTOP_SINCE_EPOCH 2880\r\n", 0,
       {1, 1, 1, 100.0, 30.0, 2880.0}},
      {"date keyword lines", "START_DATE 95123\r\nSTOP_DTG 1995May03120000.000\r\nstep 15\r\n", 0,
       {1, 0, 0, 16559.0, 15.0, 16559.5}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Card values stay set from one load to the next, so both the table and the card must be fresh
    // for each case.
    reset();
    const std::string named = dir_.write("main.tcon", c.content);
    TraceLogCapture log;
    EXPECT_EQ(vellamor::ReadTConstFrFile(named), 0);
    EXPECT_EQ(log.texts(), (Texts{timing_file_line(named), kOpening, kLoaded}));
    EXPECT_EQ(table().size(), c.records);
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    const vellamor::Inputcard6p& card = vellamor::gcard6p;
    EXPECT_EQ(card.cardRead, c.card.cardRead);
    EXPECT_EQ(card.startSinceEpoch, c.card.startSinceEpoch);
    EXPECT_EQ(card.stopSinceEpoch, c.card.stopSinceEpoch);
    EXPECT_EQ(card.startTime, c.card.startTime);
    EXPECT_EQ(card.interval, c.card.interval);
    EXPECT_EQ(card.stopTime, c.card.stopTime);
  }
}

TEST_F(Reader, FailureRows) {
  const std::string good = type4(16, 1, 36, 0.2, 0, 0, 0);
  // Index 22 is column 23, inside TAI-UTC. " 37" becomes " x7", so the line still counts as a
  // type-4 record but cannot be read.
  const std::string bad = type4(17, 1, 37, 0.1, 0, 0, 0).replace(22, 1, "x");
  dir_.write("ref.tcon", good + "\n");
  const std::string fifo = dir_.file("fifo");
  // Opening a FIFO for reading normally waits until somebody opens it for writing. The reader has
  // to refuse it instead of hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir_.file("missing.tcon");
  std::string manyGood;
  // One record for each of the first 300 days of 2016, so the epochs all differ and the count in
  // the table equals the number of lines read.
  for (int day = 1; day <= 300; ++day) manyGood += type4(16, day, 36, 0.2, 0, 0, 0) + "\n";
  // clang-format off
  const struct {
    const char* name;
    std::string content;  // of the named file; empty: the name itself is the case
    std::string named;
    int32_t status;
    // A failed load is not undone: what was added before the failure stays. With a readable, a bad
    // and a readable record, 1 is left, as reading stops at the bad one. When a reference fails,
    // the references before it stay loaded, but the named file's own records are not reached.
    std::size_t recordsLeft;
    Texts log;  // after the "Timing File" line
  } kCases[] = {
      {"named file missing", "", missing, kNotFound, 0, {kFailedOpen}},
      {"named FIFO", "", fifo, kNotRegular, 0, {kFailedOpen}},
      {"named directory", "", dir_.path().string(), kNotRegular, 0, {kFailedOpen}},
      {"named endless device", "", "/dev/zero", kNotRegular, 0, {kFailedOpen}},
      {"unreadable record keeps the records before it", good + "\n" + bad + "\n" + good + "\n", "", 2, 1,
       {kOpening, kRecordError}},
      {"unreadable record after more records than the reader holds back", manyGood + bad + "\n", "", 2, 300,
       {kOpening, kRecordError}},
      {"referenced file missing: own lines unread",
       "TIMFIL " + dir_.file("ref.tcon") + "\nTIMFIL " + missing + "\n" + good + "\n", "", kNotFound, 1,
       {kOpening, "ReadTConstFrFile: Failed to open referenced timing constant file \"" + missing + "\"."}},
      {"referenced FIFO", "TIMCON " + fifo + "\n", "", kNotRegular, 0,
       {kOpening, "ReadTConstFrFile: Failed to open referenced timing constant file \"" + fifo + "\"."}},
      {"reference without a name", "TIMFIL   \n", "", kNotFound, 0,
       {kOpening, "ReadTConstFrFile: No file name on reference line \"TIMFIL\"."}},
      {"the file ends in a record line cut short (a killed append): polar motion 0.26 of 0.2631",
       good + "\n" + type4(17, 1, 37, 0.1, 0, 0.08, 0.2631).substr(0, 60), "", 2, 1, {kOpening, kCutRecordError}},
      {"a referenced file ends in a record line without its line feed",
       "TIMFIL " + dir_.write("cutref.tcon", good) + "\n" + good + "\n", "", 2, 0, {kOpening, kCutRecordError}},
      {"unreadable record in a referenced file",
       "TIMFIL " + dir_.write("badref.tcon", bad + "\n") + "\n" + good + "\n", "", 2, 0, {kOpening, kRecordError}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vellamor::cleartcon();
    // The content goes to a file for the cases that have one. The others test the name itself and
    // leave the content empty.
    const std::string named = c.named.empty() ? dir_.write("case.tcon", c.content) : c.named;
    TraceLogCapture log;
    EXPECT_EQ(vellamor::ReadTConstFrFile(named), c.status);
    EXPECT_EQ(table().size(), c.recordsLeft);
    Texts want{timing_file_line(named)};
    want.insert(want.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(log.texts(), want);
  }
}

TEST_F(Reader, ReadErrorIsAFailure) {
  // A channel that is not open for reading fails on the first read.
  TraceLogCapture log;
  // No test opens a channel of this number.
  const int32_t unopened = 4711;
  // The status is kept because the expected log text quotes it.
  const int32_t status = vellamor::readonlytconstrecs(unopened);
  EXPECT_GE(status, orvinta::kFileStatusBase);
  // The second call fails in the same way and logs the same line, which is why two equal lines are
  // expected.
  EXPECT_NE(vellamor::readtconstfrfileunit(unopened), 0);
  const Texts want(
      2, "ReadTConstFrFile: Error reading timing constant file (status " + std::to_string(status) + ").");
  EXPECT_EQ(log.texts(), want);
}

TEST_F(Reader, UnsafeContentNeverCrashesNorAddsRecords) {
  const std::string record = type4(17, 1, 37, 0.5, 0, 0, 0);
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::string binary(4096, '\0');
  std::mt19937 random(12345);
  for (char& byte : binary) byte = static_cast<char>(random());
  // clang-format off
  const struct {
    const char* name;
    // Reading stops at column 512 but goes on to the line feed. A record followed by 5000 more
    // characters is thus one good line, and a record behind 512 blanks is not seen. A missing last
    // line feed is an error after a record, but not after a comment.
    std::string content;
    // -1 stands for either 0 or 2: random bytes may or may not contain something that looks like a
    // record line.
    int32_t status;
    std::size_t records;
  } kCases[] = {
      {"CRLF line ends", "* header\r\n" + record + "\r\n\r\n", 0, 1},
      {"no final line feed after a comment", record + "\n* trailer", 0, 1},
      {"a record line without its line feed ends the file", "* header\n" + record, 2, 0},
      {"a record line ends the file in CR without LF", "* header\n" + record + "\r", 2, 0},
      {"a record line longer than 512 characters", record + std::string(5000, 'x') + "\n", 0, 1},
      {"junk that would be a record only beyond column 512",
       std::string(512, ' ') + record + "\n", 0, 0},
      {"NUL bytes in a comment and an unread column",
       std::string("*\0\0\n", 4) + record.substr(0, 70) + std::string(1, '\0') + "\n", 0, 1},
      {"a lone carriage return", "\r", 0, 0},
      {"binary content", binary, -1, 0},
      {"a line of 100000 digits", std::string(100000, '7') + "\n", 0, 0},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vellamor::cleartcon();
    const std::string named = dir_.write("case.tcon", c.content);
    const int32_t status = vellamor::ReadTConstFrFile(named);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
    } else {
      EXPECT_TRUE(status == 0 || status == 2) << status;
    }
    EXPECT_EQ(table().size(), c.records);
  }
}

TEST_F(Reader, WriterOutputReadsBack) {
  // Three empty lines, the header block and record lines exactly as the
  // writer makes them; a rate too wide for its columns (asterisks) is no
  // longer a type-4 line and is passed over.
  std::string file = "\n\n\n";
  for (std::string_view line : vellamor::detail::kHeaderLines) file += std::string(line) + "\n";
  const std::string header = file;
  // The line format has no time of day and rounds UT1-UTC to five decimals, so the first record
  // returns at 0h with 0.12346. The second has -0.0125 s/day, which is "-12.500" in ms/day, seven
  // characters for six columns. The third checks that negative zeros survive writing and reading.
  const Tconstrecord kSaved[] = {
      {ds50_of(1999, 2, 1, 0.5), 32.0, 0.123456, 0.0015, 0.1, -0.05},
      {ds50_of(1999, 2, 2), 32.0, 0.1, -0.0125, 0.0, 0.0},
      {ds50_of(2000, 12, 31), 32.0, -0.0, -0.0, -0.0, -0.0},
  };
  for (const auto& record : kSaved) {
    const auto written = vellamor::detail::format_record_line(record);
    file += std::string(written.line.data(), written.line.size()) + "\n";
  }
  EXPECT_EQ(vellamor::ReadTConstFrFile(dir_.write("saved.tcon", file)), 0);
  const auto recs = table();
  // Two of the three come back, and the status is still 0: the line with asterisks is passed over
  // like any unknown line, not reported as unreadable.
  ASSERT_EQ(recs.size(), 2u);
  expect_record(recs[0], {ds50_of(1999, 2, 1), 32.0, 0.12346, 0.0015, 0.1, -0.05});
  EXPECT_DOUBLE_EQ(recs[1].ds50UTC, ds50_of(2000, 12, 31));
  EXPECT_TRUE(std::signbit(recs[1].ut1MinusUTC) && std::signbit(recs[1].ut1Rate) &&
              std::signbit(recs[1].polarX) && std::signbit(recs[1].polarY));

  vellamor::cleartcon();
  // The line the writer puts in for an empty table must be passed over like the header lines, not
  // taken for a record.
  const std::string empty = header + std::string(vellamor::detail::kEmptyTableLine) + "\n";
  EXPECT_EQ(vellamor::ReadTConstFrFile(dir_.write("empty.tcon", empty)), 0);
  EXPECT_TRUE(table().empty());
}

TEST_F(Reader, TextInMemoryEndingInARecordWithoutItsLineFeedStops) {
  // The built-in timing constants go through the reader as a text: the same
  // rule as for a file, the records before the cut line kept, and the 6P
  // line between them applied in its place.
  const std::string first = type4(17, 1, 37, 0.1, 0, 0.08, 0.2631);
  // The next day's epoch, so that it would add a second record instead of replacing the first.
  const std::string second = type4(17, 2, 37, 0.2, 0, 0.08, 0.2631);
  const struct {
    const char* name;
    std::string text;
    int32_t status;
    std::size_t records;
    Texts log;
  } kCases[] = {
      {"cut within the record", first + "\nINTERVAL 7\n" + second.substr(0, 60), 2, 1, {kCutRecordError}},
      {"whole record, no line feed", first + "\nINTERVAL 7\n" + second, 2, 1, {kCutRecordError}},
      {"carriage return, no line feed", first + "\nINTERVAL 7\n" + second + "\r", 2, 1, {kCutRecordError}},
      {"with its line feed", first + "\nINTERVAL 7\n" + second + "\n", 0, 2, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case sets the interval to the same 7, so a value left from the case before would hide a
    // line that was not applied.
    reset();
    TraceLogCapture log;
    EXPECT_EQ(vellamor::detail::read_tcon_text(c.text), c.status);
    EXPECT_EQ(table().size(), c.records);
    // A text in memory logs no lines about opening or loading, just the error if there is one.
    EXPECT_EQ(log.texts(), c.log);
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    // The 6P line stands before the cut record, so it takes effect even when the load then fails.
    EXPECT_EQ(vellamor::gcard6p.interval, 7.0);
  }
}

TEST_F(Reader, ChannelHandedInIsNotReused) {
  dir_.write("ref.tcon", type4(16, 1, 36, 0.2, 0, 0, 0) + "\n");
  const std::string main =
      dir_.write("main.tcon", "TIMFIL " + dir_.file("ref.tcon") + "\n" + type4(17, 1, 37, 0.1, 0, 0, 0) + "\n");
  // The caller opens its file on the very channel number the reader has for referenced files. The
  // reader must see this and open the reference elsewhere, or it would close the file it is still
  // reading.
  const int32_t channel = vellamor::detail::kReferenceChannel;
  ASSERT_EQ(orvinta::fileopen(channel, main, orvinta::kModeRead, 1), 0);
  EXPECT_EQ(vellamor::readtconstfrfileunit(channel), 0);
  EXPECT_EQ(table().size(), 2u);
  // Rewinding works on an open channel, and the content read next must begin with main.tcon's own
  // first line, not that of the referenced file.
  EXPECT_EQ(orvinta::filerewind(channel), 0) << "the caller's channel was closed";
  std::string content;
  EXPECT_EQ(orvinta::filereadall(channel, content), 0);
  EXPECT_EQ(content.substr(0, 6), "TIMFIL");
  // The channel belongs to the caller, who opened it and so has to close it.
  orvinta::fileclose(channel);
}

TEST_F(Reader, ConcurrentLoadsAndConversions) {
  // Two threads load different files at once (the fixed channels are
  // serialised), while others convert; every record ends in the table.
  std::string first, second;
  for (int day = 1; day <= 300; ++day) {
    // The files cover 2010 and 2011, so no epoch occurs in both and neither load can replace a
    // record of the other. All of them carry 34 s, so a conversion gives the same answer whichever
    // records are in already.
    first += type4(10, day, 34, 0.1, 0, 0, 0) + "\n";
    second += type4(11, day, 34, 0.2, 0, 0, 0) + "\n";
  }
  const std::string files[] = {dir_.write("a.tcon", first), dir_.write("b.tcon", second)};
  std::atomic<bool> loading{true};
  std::atomic<int> badConversions{0};
  std::vector<std::thread> converters;
  for (int i = 0; i < 4; ++i) {
    converters.emplace_back([&] {
      while (loading) {
        const double tai = vellamor::utc2tai(ds50_of(2011, 6, 1));
        const double offset = (tai - ds50_of(2011, 6, 1)) * 86400.0;
        // An offset of exactly 0 means the table was still empty. Otherwise it must be 34 s.
        // Doubles near day 22432 are about 3E-7 s apart, so the limit of 1e-6 leaves room for
        // rounding but not for a half-written record.
        if (offset != 0.0 && std::abs(offset - 34.0) > 1e-6) ++badConversions;
      }
    });
  }
  int32_t statuses[2] = {-1, -1};
  {
    // Both jthreads join at the end of this block, so the loads are over and their statuses
    // written before the converters are told to stop.
    std::jthread a([&] { statuses[0] = vellamor::ReadTConstFrFile(files[0]); });
    std::jthread b([&] { statuses[1] = vellamor::ReadTConstFrFile(files[1]); });
  }
  loading = false;
  // The converters refer to local variables of this test and must have ended before the counter is
  // checked and those variables go away.
  for (auto& t : converters) t.join();
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], 0);
  // 300 records from each file: a smaller count would mean that one load overwrote what the other
  // had added.
  EXPECT_EQ(table().size(), 600u);
  EXPECT_EQ(badConversions.load(), 0);
}

}  // namespace
