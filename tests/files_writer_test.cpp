// SPDX-License-Identifier: BSD-3-Clause
// Saving the timing-constants table: the record-line layout column by
// column, the header block, the error lines for what a line cannot hold, and
// the file handling (failed writes, append, saveForm, links, permissions,
// concurrent saves, a stalled pipe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/tcon_record_line.h"
#include "test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;
using vellamor_test::TempDir;
using vellamor_test::TraceLogCapture;
using vellamor_test::read_file;
namespace dt = vellamor::detail;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1999-02-01 00:00 and the record of the layout example.
constexpr double kFeb1st1999 = 17929.0;
constexpr Tconstrecord kBase{kFeb1st1999, 32.0, 0.123456, 0.0015, 0.1, -0.05};

// The columns of a record line, each field given with its exact width.
struct Fields {
  const char* year;    // 2-3
  const char* day;     // 6-8
  const char* date;    // 12-20
  const char* tai;     // 22-24
  const char* ut1;     // 27-34
  const char* rate;    // 37-42
  const char* polarX;  // 46-52
  const char* polarY;  // 56-62
};

// Builds the expected 80-character line from ready-made field texts and does no number formatting
// itself, so it shares no arithmetic with the writer under test. Blanks and fields together take
// 62 columns, and 18 blanks fill the rest.
std::string record_line(const Fields& f) {
  const auto field = [](const char* text, std::size_t width) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A test row with a wrong width is therefore reported and the line is still built.
    EXPECT_EQ(std::string(text).size(), width) << "bad test row field \"" << text << "\"";
    return std::string(text);
  };
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a chain
  // of string additions here.
  std::string line;
  for (const std::string& piece :
       {std::string(" "), field(f.year, 2), std::string("  "), field(f.day, 3), std::string("   "),
        field(f.date, 9), std::string(" "), field(f.tai, 3), std::string("  "), field(f.ut1, 8),
        std::string("  "), field(f.rate, 6), std::string("   "), field(f.polarX, 7), std::string("   "),
        field(f.polarY, 7)}) {
    line.append(piece);
  }
  line.append(80 - line.size(), ' ');
  return line;
}

// The record is taken by value, so the shared base record stays as it is and each call gives a
// fresh copy with one member replaced.
Tconstrecord with(Tconstrecord record, double Tconstrecord::*member, double value) {
  record.*member = value;
  return record;
}

// Splits at newlines without keeping them. A newline at the very end adds no empty entry, while
// text after the last newline counts as a line: "a\n\nb" gives three entries, "a\n" gives one. The
// three newlines that open a saved file thus count as three empty lines.
std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const auto end = content.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The three empty lines and the header block of every saved file, written
// out here independently of the writer's own table.
const std::string kFileHead =
    "\n\n\n"
    "*** KORVEX Print Record Format ***\n"
    "*=================================\n"
    "* Col    Format Description\n"
    "* 1      Blank  Blank\n"
    "* 2-3    I2     Year (Broadcast Time), where;\n"
    "*               yy = 50-99 for years 1950-1999 or\n"
    "*               yy = 00-49 for years 2000-2049\n"
    "* 6-8    I3     Day of Year (Broadcast Time)\n"
    "* 22-24  D3.0   TAI-UTC (seconds)\n"
    "* 27-34  D8.0   UT1-UTC (seconds)\n"
    "* 37-42  F6.0   UT1-UTC rate (m-sec/day)\n"
    "* 46-52  D7.0   Polar motion X (arc-sec)\n"
    "* 56-62  D7.0   Polar motion Y (arc-sec)\n"
    "* 79-80  A2     Anything EXCEPT \xE2\x80\x9CTP\xE2\x80\x9D or \xE2\x80\x9CZP\"\n" +
    std::string("*") + std::string(61, '=') + "\n" +
    "*YY  DDD           TAI-UTC UT1-UTC UT1-UTC   POLAR X   POLAR Y\n" + "*" + std::string(35, ' ') + "RATE" +
    std::string(22, ' ') + "\n" + "*" + std::string(61, '=') + "\n";

// Passes the path as a 512-character field filled with blanks, the form a caller with fixed-length
// strings uses, so these tests also depend on trailing blanks being cut from the name.
int32_t save(const std::string& path, int32_t saveMode = 0, int32_t saveForm = 0) {
  std::string name(512, ' ');
  name.replace(0, path.size(), path);
  return TConSaveFile(name.c_str(), saveMode, saveForm);
}

// The table belongs to the whole process and not to a fixture. It is emptied before and after each
// test, so no test sees records that another one left, even when that one stopped at a failed
// assertion.
class TableFixture : public testing::Test {
 protected:
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }
  // Adds one record per day from 1 February 1999 on. UT1-UTC falls by 0.001 a day, which makes the
  // lines differ; even at the 2000th record it is -1.499, which still fits its column, so these
  // records cause no loss messages.
  static void fill(int count) {
    for (int i = 0; i < count; ++i) {
      vellamor::tconaddrec({kFeb1st1999 + i, 32.0, 0.5 - 0.001 * i, 0.0015, 0.1, -0.05});
    }
  }
};

// Each row changes one member of the base record and gives the full text of all eight fields, so a
// value that spills into a neighbouring field is noticed as well. Limits come in pairs, the last
// value that fits and the first that does not: 99.999994 prints as 99.99999, while 99.999996 would
// round to 100.00000, nine characters for eight columns, and becomes asterisks.
TEST(RecordLine, Layout) {
  // clang-format off
  const struct {
    const char* name;
    Tconstrecord record;
    Fields fields;
    // The kLoss bits combined with OR, compared for equality, so a bit too many fails just like a
    // missing one. The 13th-month row expects two bits at once.
    uint32_t losses;
  } kCases[] = {
      {"layout example", kBase, {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"time of day dropped", with(kBase, &Tconstrecord::ds50UTC, kFeb1st1999 + 0.5),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTimeOfDay},
      {"day with leading zeros", with(kBase, &Tconstrecord::ds50UTC, 2196.0),
       {"56", "005", "05-Jan-56", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"before 1956", with(kBase, &Tconstrecord::ds50UTC, 100.0),
       {"56", "001", "01-Jan-56", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossBefore1956},
      {"2049 fits the window", with(kBase, &Tconstrecord::ds50UTC, 36161.0),
       {"49", "001", "01-Jan-49", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"2050 does not", with(kBase, &Tconstrecord::ds50UTC, 36526.0),
       {"50", "001", "01-Jan-50", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossYearOutsideWindow},
      {"13th month", with(kBase, &Tconstrecord::ds50UTC, 55153.0),
       {"00", "366", "01-***-00", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"},
       dt::kLossYearOutsideWindow | dt::kLossMonth13},
      {"just before a New Year midnight", with(kBase, &Tconstrecord::ds50UTC, 2558.0 - 1e-9),
       {"56", "366", "31-Dec-56", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTimeOfDay},
      {"epoch NaN", with(kBase, &Tconstrecord::ds50UTC, kNaN),
       {"**", "***", "**-***-**", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossEpochNotFinite},
      {"epoch beyond the calendar", with(kBase, &Tconstrecord::ds50UTC, 1e300),
       {"**", "***", "**-***-**", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossEpochOutOfRange},
      {"TAI-UTC cut, not rounded", with(kBase, &Tconstrecord::taiMinusUTC, 32.9),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiFraction},
      {"TAI-UTC read from minutes", with(kBase, &Tconstrecord::taiMinusUTC, 36.9999999999996),
       {"99", "032", "01-Feb-99", " 37", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"TAI-UTC 1e-6 below whole", with(kBase, &Tconstrecord::taiMinusUTC, 37.0 - 0.9e-6),
       {"99", "032", "01-Feb-99", " 37", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"TAI-UTC farther below", with(kBase, &Tconstrecord::taiMinusUTC, 36.9999),
       {"99", "032", "01-Feb-99", " 36", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiFraction},
      {"TAI-UTC negative", with(kBase, &Tconstrecord::taiMinusUTC, -1.0),
       {"99", "032", "01-Feb-99", " -1", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"TAI-UTC -99", with(kBase, &Tconstrecord::taiMinusUTC, -99.0),
       {"99", "032", "01-Feb-99", "-99", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"TAI-UTC -100", with(kBase, &Tconstrecord::taiMinusUTC, -100.0),
       {"99", "032", "01-Feb-99", "***", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiAsterisks},
      {"TAI-UTC 999.9", with(kBase, &Tconstrecord::taiMinusUTC, 999.9),
       {"99", "032", "01-Feb-99", "999", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiFraction},
      {"TAI-UTC 1000", with(kBase, &Tconstrecord::taiMinusUTC, 1000.0),
       {"99", "032", "01-Feb-99", "***", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiAsterisks},
      {"TAI-UTC -0.5 cuts to 0", with(kBase, &Tconstrecord::taiMinusUTC, -0.5),
       {"99", "032", "01-Feb-99", "  0", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiFraction},
      {"TAI-UTC infinite", with(kBase, &Tconstrecord::taiMinusUTC, kInf),
       {"99", "032", "01-Feb-99", "***", " 0.12346", " 1.500", " 0.1000", "-0.0500"}, dt::kLossTaiAsterisks},
      {"UT1-UTC largest", with(kBase, &Tconstrecord::ut1MinusUTC, 99.999994),
       {"99", "032", "01-Feb-99", " 32", "99.99999", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"UT1-UTC rounds to 100", with(kBase, &Tconstrecord::ut1MinusUTC, 99.999996),
       {"99", "032", "01-Feb-99", " 32", "********", " 1.500", " 0.1000", "-0.0500"}, dt::kLossUt1Asterisks},
      {"UT1-UTC lowest", with(kBase, &Tconstrecord::ut1MinusUTC, -9.999994),
       {"99", "032", "01-Feb-99", " 32", "-9.99999", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"UT1-UTC -10", with(kBase, &Tconstrecord::ut1MinusUTC, -10.0),
       {"99", "032", "01-Feb-99", " 32", "********", " 1.500", " 0.1000", "-0.0500"}, dt::kLossUt1Asterisks},
      {"UT1-UTC negative zero", with(kBase, &Tconstrecord::ut1MinusUTC, -0.0),
       {"99", "032", "01-Feb-99", " 32", "-0.00000", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"UT1-UTC rounding to zero from below", with(kBase, &Tconstrecord::ut1MinusUTC, -0.000001),
       {"99", "032", "01-Feb-99", " 32", "-0.00000", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"UT1-UTC positive zero", with(kBase, &Tconstrecord::ut1MinusUTC, 0.0),
       {"99", "032", "01-Feb-99", " 32", " 0.00000", " 1.500", " 0.1000", "-0.0500"}, 0},
      {"UT1-UTC NaN", with(kBase, &Tconstrecord::ut1MinusUTC, kNaN),
       {"99", "032", "01-Feb-99", " 32", "********", " 1.500", " 0.1000", "-0.0500"}, dt::kLossUt1Asterisks},
      {"rate -12.5 ms/day", with(kBase, &Tconstrecord::ut1Rate, -0.0125),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", "******", " 0.1000", "-0.0500"}, dt::kLossRateAsterisks},
      {"rate -9.999 ms/day", with(kBase, &Tconstrecord::ut1Rate, -0.009999),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", "-9.999", " 0.1000", "-0.0500"}, 0},
      {"rate 99.999 ms/day", with(kBase, &Tconstrecord::ut1Rate, 0.099999),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", "99.999", " 0.1000", "-0.0500"}, 0},
      {"rate 100 ms/day", with(kBase, &Tconstrecord::ut1Rate, 0.1),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", "******", " 0.1000", "-0.0500"}, dt::kLossRateAsterisks},
      {"rate infinite", with(kBase, &Tconstrecord::ut1Rate, -kInf),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", "******", " 0.1000", "-0.0500"}, dt::kLossRateAsterisks},
      {"polar X 99.9999", with(kBase, &Tconstrecord::polarX, 99.9999),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", "99.9999", "-0.0500"}, 0},
      {"polar X 100", with(kBase, &Tconstrecord::polarX, 100.0),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", "*******", "-0.0500"}, dt::kLossPolarXAsterisks},
      {"polar Y -9.9999", with(kBase, &Tconstrecord::polarY, -9.9999),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-9.9999"}, 0},
      {"polar Y -10", with(kBase, &Tconstrecord::polarY, -10.0),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "*******"}, dt::kLossPolarYAsterisks},
      {"polar Y huge", with(kBase, &Tconstrecord::polarY, 1e300),
       {"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "*******"}, dt::kLossPolarYAsterisks},
  };
  // clang-format on
  for (const auto& c : kCases) {
    // Names the row in a failure message, since all rows share the same two checks.
    SCOPED_TRACE(c.name);
    const dt::RecordLineResult result = dt::format_record_line(c.record);
    EXPECT_EQ(std::string(result.line.data(), result.line.size()), record_line(c.fields));
    EXPECT_EQ(result.losses, c.losses);
  }
}

// The fixed-point fields against the exact decimal conversion, std::to_chars
// with the field's decimals, right-aligned; asterisks for what is wider than
// the field and for NaN and infinities. TAI-UTC against the rule of whole
// seconds: the nearest whole number within 1e-6, else the value cut toward
// zero, asterisks beyond -99..999.
std::string fixed_oracle(double value, int decimals, std::size_t width) {
  // A huge value such as 1e300 needs more than 64 characters in fixed notation. to_chars then
  // reports an error instead of writing past the end, and the value is treated like any other that
  // is too wide.
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  const std::size_t length = static_cast<std::size_t>(end - text);
  // NaN and infinities need their own test: to_chars succeeds for them with short texts such as
  // "nan", which would fit the field.
  if (!std::isfinite(value) || error != std::errc{} || length > width) return std::string(width, '*');
  std::string field(width, ' ');
  // Copies the digits to the right end of the blank field. With 4 decimals and width 7, 0.1 gives
  // "0.1000" behind one blank, and -0.05 gives "-0.0500", which fills the field.
  std::copy_n(text, length, field.end() - static_cast<std::ptrdiff_t>(length));
  return field;
}

std::string tai_oracle(double value) {
  if (!std::isfinite(value)) return "***";
  // 36.9999999999996 is within 1e-6 of 37 and counts as 37. 32.9 is not near a whole number and is
  // cut to 32, and -0.5 is cut to 0.
  const double whole = std::fabs(value - std::round(value)) <= 1e-6 ? std::round(value) : std::trunc(value);
  // The range is tested after the rounding or cutting, so 999.9 still gives 999, while a value
  // within 1e-6 below 1000 becomes 1000 and gives asterisks. It also has to come before the cast
  // to int below, which is undefined for a double outside the range of int.
  if (whole < -99.0 || whole > 999.0) return "***";
  char text[8];
  std::snprintf(text, sizeof text, "%3d", static_cast<int>(whole));
  return text;
}

// Compares 200,000 random records with the two oracles, field by field. The generator has a fixed
// seed, so a failing record comes up again on the next run.
TEST(RecordLine, NumberFieldsAreTheDecimalRounding) {
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-9, 3), kind(0, 9);
  // Values of every size, halves of the last decimal and their neighbours,
  // zeros of both signs, NaN and infinities.
  const auto value = [&](int decimals) {
    switch (kind(random)) {
      case 0: {
        // A value halfway between two neighbouring decimals, as near as a double can hold it. With
        // 5 decimals and a floor of 12345 this is 0.123455, between 0.12345 and 0.12346.
        const double half = (std::floor(uniform(random) * 1e6) + 0.5) / std::pow(10.0, decimals);
        // One third of the halves move to the next double above, one third to the next below, and
        // one third stay, because nextafter towards the value itself returns it unchanged. The
        // direction of rounding hangs on that single step.
        return std::nextafter(half, random() % 3 == 0 ? 1e9 : random() % 2 == 0 ? -1e9 : half);
      }
      case 1: return random() % 2 == 0 ? 0.0 : -0.0;
      case 2: return random() % 3 == 0 ? kNaN : random() % 2 == 0 ? kInf : -kInf;
      default: return uniform(random) * std::pow(10.0, scale(random));
    }
  };
  for (int i = 0; i < 200000; ++i) {
    Tconstrecord record = kBase;
    // Three in ten values are a whole number plus up to 2e-6 either way, so they fall on both
    // sides of the 1e-6 limit for rounding TAI-UTC to the nearest second. The others are scaled up
    // so that many of them exceed the three columns.
    record.taiMinusUTC = kind(random) < 3 ? std::round(value(0)) + uniform(random) * 2e-6 : value(0) * 1e3;
    record.ut1MinusUTC = value(5);
    // Drawn in ms/day, the unit of the column, and divided by 1000 because the record holds
    // seconds per day.
    record.ut1Rate = value(3) / 1000.0;
    record.polarX = value(4);
    record.polarY = value(4);
    const dt::RecordLineResult result = dt::format_record_line(record);
    const std::string line(result.line.data(), result.line.size());
    SCOPED_TRACE(line);
    // substr counts from 0, so 21 is column 22. ASSERT ends the test at the first difference,
    // which keeps one fault from printing thousands of messages.
    ASSERT_EQ(line.substr(21, 3), tai_oracle(record.taiMinusUTC)) << record.taiMinusUTC;
    ASSERT_EQ(line.substr(26, 8), fixed_oracle(record.ut1MinusUTC, 5, 8)) << record.ut1MinusUTC;
    // The oracle gets the product of the stored rate and 1000, not the value that was drawn.
    // Dividing and multiplying again need not return the same double, and near a half that could
    // change the last digit.
    ASSERT_EQ(line.substr(36, 6), fixed_oracle(record.ut1Rate * 1000.0, 3, 6)) << record.ut1Rate;
    ASSERT_EQ(line.substr(45, 7), fixed_oracle(record.polarX, 4, 7)) << record.polarX;
    ASSERT_EQ(line.substr(55, 7), fixed_oracle(record.polarY, 4, 7)) << record.polarY;
  }
}

// The rounding takes the sum with one half where the value's fraction of
// a unit lies farther than 1e-6 from one half, the exact conversion nearer.
// Fractions just either side of that margin, on unit counts from zero up to
// the largest each field holds (where a double's spacing is widest) and
// one beyond, of both signs.
TEST(RecordLine, NumberFieldsRoundAsTheDecimalRoundingAroundTheHalfMargin) {
  struct FixedField {
    const char* name;
    double Tconstrecord::*member;
    // 1000 for the rate, which the record holds in seconds per day and the line in ms/day, and 1
    // for the fields written in the record's own unit.
    double toField;  // the record's value times this is the written value
    int decimals;
    std::size_t column;  // 0-based
    std::size_t width;
  };
  const FixedField fields[] = {
      {"UT1-UTC", &Tconstrecord::ut1MinusUTC, 1.0, 5, 26, 8},
      {"rate", &Tconstrecord::ut1Rate, 1000.0, 3, 36, 6},
      {"polar X", &Tconstrecord::polarX, 1.0, 4, 45, 7},
      {"polar Y", &Tconstrecord::polarY, 1.0, 4, 55, 7},
  };
  // Distances from one half of 1.01e-6 and 0.99e-6 lie just outside and just inside the 1e-6
  // margin, so both ways of rounding are used for nearly the same value. The fractions near 0 and
  // 1 check that values far from a half go to the right neighbour.
  const double fractions[] = {0.0,           1e-7,          0.49,          0.5 - 2e-6,
                              0.5 - 1.01e-6, 0.5 - 0.99e-6, 0.5 + 0.99e-6, 0.5 + 1.01e-6,
                              0.5 + 2e-6,    0.51,          1.0 - 1e-7};
  for (const FixedField& field : fields) {
    const double unit = std::pow(10.0, field.decimals);
    // Two digits stand before the point. With 5 decimals the largest text is 99.99999, or
    // 9,999,999 units, so top is 10,000,000.
    const double top = std::pow(10.0, field.decimals + 2);  // first count that does not fit
    // The counts around top / 10 matter for negative values, where the minus sign takes one of the
    // two leading columns: -9.99999 is the lowest that fits. At top - 1, a fraction above one half
    // rounds up to top, so a count that fits still ends as asterisks.
    for (const double count : {0.0, 1.0, 9.0, top / 10 - 1, top / 10, top / 2 + 7, top - 2, top - 1, top}) {
      for (const double fraction : fractions) {
        for (const double sign : {1.0, -1.0}) {
          // A count of 9 and a fraction of 0.51 with 5 decimals give 0.0000951, which must print
          // as 0.00010. A count and fraction of zero with the negative sign give negative zero,
          // which must keep its minus.
          const double written = sign * (count + fraction) / unit;
          Tconstrecord record = kBase;
          record.*field.member = written / field.toField;
          const dt::RecordLineResult result = dt::format_record_line(record);
          const std::string line(result.line.data(), result.line.size());
          // The expected text starts from the stored member times toField, the same product the
          // writer rounds, and not from the intended value, which may differ from it in the last
          // bit.
          ASSERT_EQ(line.substr(field.column, field.width),
                    fixed_oracle(record.*field.member * field.toField, field.decimals, field.width))
              << field.name << ": " << sign * count << " units and " << fraction << ", value " << written;
        }
      }
    }
  }
}

// The writer takes the four number fields at once where it can and repeats
// the TAI-UTC text of the line before; written one field at a time by the
// plain routines, every line and its losses must come out the same. Values
// of every size, around the last count each field holds (and the last
// without a minus sign's column), around halves of the last decimal, and
// the special values; TAI-UTC repeating and changing from line to line.
TEST(RecordLine, NumberFieldsTogetherAreTheFieldsOneAtATime) {
  // 5e-324 is the smallest positive double: it prints as zero, and its negative as zero with a
  // minus sign. 1e308 is finite, but becomes infinite if it is multiplied by a power of ten to
  // count units.
  constexpr double kSpecial[] = {0.0, -0.0, kNaN, -kNaN, kInf, -kInf, 5e-324, -5e-324, 1e308, -1e308};
  // Returns unit counts around the two places where a field runs full. With 5 decimals these are
  // 1,000,000, the first count that has no room for a minus sign, and 10,000,000, the first that
  // does not fit at all. The steps of one half put the value on a rounding tie there.
  const auto edge_counts = [](int decimals) {
    const double lastWithSign = std::pow(10.0, decimals + 1), last = std::pow(10.0, decimals + 2);
    std::vector<double> counts{0.0, 1.0, 9.0};
    for (const double top : {lastWithSign, last}) {
      for (const double below : {-2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0}) counts.push_back(top + below);
    }
    return counts;
  };
  // Here the fractions also include one half itself and the margin at exactly 1e-6, up to the
  // precision of a double. That is where a choice made for several fields at once could differ
  // from the one made for a single field.
  const double kFractions[] = {0.0,           1e-9,        0.25, 0.5 - 2e-6,  0.5 - 1e-6,
                               0.5 - 0.99e-6, 0.5 - 1e-12, 0.5,  0.5 + 1e-12, 0.5 + 0.99e-6,
                               0.5 + 1e-6,    0.5 + 2e-6,  0.75, 1.0 - 1e-9};
  std::mt19937_64 random(15);
  std::uniform_real_distribution<double> uniform(0.0, 1.0), exponent(-12.0, 4.0);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto value = [&](int decimals) {
    const double sign = random() % 2 == 0 ? 1.0 : -1.0;
    switch (kind(random)) {
      // Returned without the random sign, because the list already holds both signs of each value.
      case 0: return kSpecial[random() % std::size(kSpecial)];
      case 1:
      case 2: {
        const std::vector<double> counts = edge_counts(decimals);
        const double count = counts[random() % counts.size()];
        const double fraction = kFractions[random() % std::size(kFractions)];
        return sign * (count + fraction) / std::pow(10.0, decimals);
      }
      case 3: {
        const double half = (std::floor(uniform(random) * 1e7) + 0.5) / std::pow(10.0, decimals);
        return sign * std::nextafter(half, random() % 3 == 0 ? 1e9 : random() % 2 == 0 ? -1e9 : half);
      }
      // The exponent is drawn evenly from -12 to 4, so small magnitudes come up as often as large
      // ones. A plain uniform draw would hardly ever give a value that rounds to zero.
      default: return sign * std::pow(10.0, exponent(random)) * uniform(random);
    }
  };
  // 32.0 is listed three times so that a new draw often gives the value already in use. The others
  // change the text, need the rounding to whole seconds, lose a fraction, or give asterisks, so
  // reuse is also tested right after such values.
  constexpr double kTais[] = {32.0, 32.0, 32.0, 33.0, 36.9999999999996, 32.9, -0.0, 0.0, kNaN, 1000.0, -100.0};
  // The writer and the record live outside the loop on purpose: the writer can only repeat text
  // from the line before if it is the same object, and the record keeps its TAI-UTC until a new
  // one is drawn.
  dt::RecordLineWriter writer;
  Tconstrecord record = kBase;
  for (int i = 0; i < 300000; ++i) {
    // Integer division keeps the day for four records and then moves on by one, so both a repeated
    // date and a step to the next day occur. The days run far past 2049, and the loss bits for the
    // year are compared as well.
    record.ds50UTC = kFeb1st1999 + i / 4;
    // A new TAI-UTC is drawn for about one record in eight, which gives runs of equal values with
    // changes in between.
    if (random() % 8 == 0) record.taiMinusUTC = kTais[random() % std::size(kTais)];
    record.ut1MinusUTC = value(5);
    record.ut1Rate = value(3) / 1000.0;
    record.polarX = value(4);
    record.polarY = value(4);
    // Cleared for each record, so a column the writer skips shows up as a zero byte instead of
    // passing with the text of the line before.
    dt::RecordLine line{};
    const uint32_t losses = writer.write(record, line.data());
    const dt::RecordLineResult alone = dt::format_record_line_one_field_at_a_time(record);
    const std::string written(line.data(), line.size()), expected(alone.line.data(), alone.line.size());
    ASSERT_EQ(written, expected) << "record " << i << ": TAI-UTC " << record.taiMinusUTC << ", UT1-UTC "
                                 << record.ut1MinusUTC << ", rate " << record.ut1Rate << ", polar "
                                 << record.polarX << " " << record.polarY;
    // The losses need a check of their own, since different losses can leave the same text: a
    // TAI-UTC of 32.9 and one of 32.0 both print as 32.
    ASSERT_EQ(losses, alone.losses) << "record " << i << ": " << expected;
  }
}

TEST(RecordLine, LinesWrittenInARowAreThoseOfEachRecordAlone) {
  // The save writes a table's lines one after another and carries the date
  // from a line to the next day's; each line must be the one its record
  // gives alone. Every day from late 1955 to early 2101 (2100 has a day 366
  // that no month holds), some at a time of day, some twice, some days
  // left out, and epochs without a date in between.
  std::vector<Tconstrecord> records;
  for (double day = 2180.0; day <= 55160.0; day += 1.0) {
    // The special days come back every 97 days. As that is not the length of a month or a year,
    // they fall on ever different days of the month, including those around a change of month or
    // year.
    const int pattern = static_cast<int>(day) % 97;
    // Leaves a gap, so the next record is two days after the last one and a date simply moved on
    // by one day would be wrong.
    if (pattern == 5) continue;
    records.push_back(with(kBase, &Tconstrecord::ds50UTC, pattern == 7 ? day + 0.75 : day));
    // The same day a second time, now at noon: the date must stay, and only the time-of-day loss
    // is added.
    if (pattern == 11) records.push_back(with(kBase, &Tconstrecord::ds50UTC, day + 0.5));
    // A record without a date puts asterisks in the date columns. The line after it must show a
    // full date again and not build on the asterisks.
    if (pattern == 13) records.push_back(with(kBase, &Tconstrecord::ds50UTC, kNaN));
    if (pattern == 17) records.push_back(with(kBase, &Tconstrecord::ds50UTC, 1e300));
  }
  // The table steps back in time here, and then come two days in a row that are both before 1956.
  // Each is written as 01-Jan-56, so moving the date on to the 2nd for the second one would be
  // wrong.
  records.push_back(with(kBase, &Tconstrecord::ds50UTC, 100.0));
  records.push_back(with(kBase, &Tconstrecord::ds50UTC, 101.0));
  // One writer for the whole sequence, since what it carries over from line to line is what is
  // being tested. format_record_line gives the line for each record alone.
  dt::RecordLineWriter writer;
  dt::RecordLine line{};
  for (const Tconstrecord& record : records) {
    const uint32_t losses = writer.write(record, line.data());
    const dt::RecordLineResult alone = dt::format_record_line(record);
    ASSERT_EQ(std::string(line.data(), line.size()), std::string(alone.line.data(), alone.line.size()))
        << "epoch " << record.ds50UTC;
    ASSERT_EQ(losses, alone.losses) << "epoch " << record.ds50UTC;
    // The line holds only two digits of the year and cannot tell 2050 from 1950, so the full year
    // and the day are compared separately. The loss messages name that full year.
    ASSERT_EQ(writer.year(), alone.year);
    ASSERT_EQ(writer.day_of_year(), alone.dayOfYear);
  }
}

// Several losses of one record are joined by "; ", as in the row for day 366 of 2100. The rate
// appears in ms/day like its column, so the stored -0.0125 reads as -12.5.
TEST(RecordLine, LossesAreDescribed) {
  const struct {
    Tconstrecord record;
    const char* text;
  } kCases[] = {
      {with(kBase, &Tconstrecord::ds50UTC, kFeb1st1999 + 0.5), "time of day dropped"},
      {with(kBase, &Tconstrecord::ds50UTC, 100.0), "epoch before 1956 written as 01-Jan-56"},
      {with(kBase, &Tconstrecord::ds50UTC, 36526.0), "year 2050 written as 50, which reads back as 1950"},
      {with(kBase, &Tconstrecord::ds50UTC, 55153.0),
       "year 2100 written as 00, which reads back as 2000; day 366 of 2100 has no month, month written as "
       "asterisks"},
      {with(kBase, &Tconstrecord::ds50UTC, kNaN), "epoch is not a finite number, date written as asterisks"},
      {with(kBase, &Tconstrecord::taiMinusUTC, 32.9), "TAI-UTC 32.9 cut to 32"},
      {with(kBase, &Tconstrecord::taiMinusUTC, 1000.0), "TAI-UTC 1000 written as asterisks"},
      {with(kBase, &Tconstrecord::ut1MinusUTC, kNaN), "UT1-UTC nan written as asterisks"},
      {with(kBase, &Tconstrecord::ut1Rate, -0.0125), "UT1-UTC rate -12.5 ms/day written as asterisks"},
      {with(kBase, &Tconstrecord::polarX, kInf), "polar motion X inf written as asterisks"},
      {with(kBase, &Tconstrecord::polarY, -10.0), "polar motion Y -10 written as asterisks"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The description needs the record as well as the result, because the line no longer holds
    // what was lost: 32.9 stands only in the record, the line has 32.
    EXPECT_EQ(dt::describe_record_losses(c.record, dt::format_record_line(c.record)), c.text);
  }
}

class SaveFile : public TableFixture {
 protected:
  // googletest makes a new fixture object for each test, so each one starts with its own directory
  // and the same file names can be used again.
  TempDir dir_;
};

TEST_F(SaveFile, EmptyTableWritesHeaderAndTheEmptyTableLine) {
  TraceLogCapture log;
  const std::string path = dir_.file("empty.txt");
  ASSERT_EQ(save(path), 0);
  EXPECT_EQ(read_file(path), kFileHead + "*** No timing constants file/record was loaded ***\n");
  // Saving an empty table is not an error: the status is 0 and nothing is logged.
  EXPECT_TRUE(log.texts().empty());
}

// The later day is added first, so the file can only be in order if the table sorts its records by
// epoch.
TEST_F(SaveFile, RecordsFollowTheHeaderInEpochOrder) {
  vellamor::tconaddrec(with(kBase, &Tconstrecord::ds50UTC, kFeb1st1999 + 1.0));
  vellamor::tconaddrec(kBase);
  const std::string path = dir_.file("two.txt");
  ASSERT_EQ(save(path), 0);
  EXPECT_EQ(
      read_file(path),
      kFileHead + record_line({"99", "032", "01-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}) +
          "\n" + record_line({"99", "033", "02-Feb-99", " 32", " 0.12346", " 1.500", " 0.1000", "-0.0500"}) +
          "\n");
}

TEST_F(SaveFile, FilesOfEverySizeAreTheHeadAndEachRecordsLine) {
  // The text goes to the file in one piece of up to 8 MiB (103,563 lines),
  // or in several: one line, just over a 256 KiB piece, over 8 MiB. Daily
  // records from 1956 on; past 2049 the lines lose their century, which is
  // logged and does not matter here.
  const struct {
    const char* name;
    // A record takes 81 bytes with its newline: 3,300 records are 267,300 bytes, just above 256
    // KiB (262,144), and 110,000 are 8,910,000 bytes, above 8 MiB (8,388,608).
    int records;
  } kCases[] = {{"one record", 1}, {"over 256 KiB", 3300}, {"over 8 MiB", 110000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(static_cast<uint64_t>(c.records));
    std::uniform_real_distribution<double> ut1(-0.9, 0.9), rate(-0.003, 0.003), polar(-0.6, 0.6);
    std::vector<Tconstrecord> records;
    std::string expected = kFileHead;
    for (int i = 0; i < c.records; ++i) {
      // The integer division raises TAI-UTC by one second every 800 records, so it stays equal
      // over long runs and changes now and then. The last value is 147, which fits three columns.
      records.push_back({2192.0 + i, 10.0 + i / 800, ut1(random), rate(random), polar(random), polar(random)});
      // The expected line is formatted for the record alone, so the saved file has to match even
      // where the save writes lines in a row or starts a new piece.
      const dt::RecordLine line = dt::format_record_line(records.back()).line;
      expected.append(line.data(), line.size()).push_back('\n');
    }
    vellamor::updatetconarr(records);
    const std::string path = dir_.file("sizes.txt");
    {
      // Takes in the many messages about years past 2049 during the save and ends with this block.
      TraceLogCapture log;
      ASSERT_EQ(save(path), 0);
    }
    const std::string saved = read_file(path);
    // Must stop the test when the sizes differ: std::mismatch below gets only one end and would
    // read past the shorter text.
    ASSERT_EQ(saved.size(), expected.size());
    // Compared with == inside EXPECT_TRUE, so a failure prints the offset of the first difference
    // and not two texts of several megabytes.
    EXPECT_TRUE(saved == expected) << "first difference at byte "
                                   << std::mismatch(saved.begin(), saved.end(), expected.begin()).first -
                                          saved.begin();
  }
}

TEST_F(SaveFile, NameWithLeadingBlanksAndNullName) {
  const std::string path = dir_.file("blanks.txt");
  // This name ends at its terminator well before 512 characters, so the test covers a short C
  // string as well as blanks in front of the path.
  const std::string padded = "   " + path;
  ASSERT_EQ(TConSaveFile(padded.c_str(), 0, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_GE(TConSaveFile(nullptr, 0, 0), 100);
}

TEST_F(SaveFile, EachLossGetsAnErrorLineTheStatusStaysZero) {
  vellamor::tconaddrec(kBase);
  // This record has two losses, the half day and the fraction of TAI-UTC, yet only one message is
  // expected for it. The first record has none and gets no message.
  vellamor::tconaddrec({kFeb1st1999 + 1.5, 32.9, 0.1, 0.0, 0.0, 0.0});
  vellamor::tconaddrec({kFeb1st1999 + 2.0, 33.0, 0.1, -0.0125, 0.0, 0.0});
  TraceLogCapture log;
  ASSERT_EQ(save(dir_.file("losses.txt")), 0);
  const std::vector<std::string> expected{
      "writetcontofile: Record at ds50 17930.5 not written exactly: time of day dropped; TAI-UTC 32.9 cut to "
      "32.",
      "writetcontofile: Record at ds50 17931 not written exactly: UT1-UTC rate -12.5 ms/day written as "
      "asterisks.",
  };
  EXPECT_EQ(log.texts(), expected);
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, "ERROR");
}

TEST_F(SaveFile, FailedWriteReturnsTheStatusAndLogs) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fill(3);
  TraceLogCapture log;
  const int32_t status = save("/dev/full");
  // The device opens normally and then refuses each write with ENOSPC, so this reaches the write
  // error and not the open error. ENOSPC is 28 on Linux, hence the 128 in the message.
  EXPECT_EQ(status, 100 + ENOSPC);
  EXPECT_EQ(log.texts(),
            std::vector<std::string>{"TConSaveFile: Error writing timing constants file \"/dev/full\" "
                                     "(status 128)."});
  // Appending to it fails the same way.
  EXPECT_EQ(save("/dev/full", 1), 100 + ENOSPC);
}

TEST_F(SaveFile, DeviceIsWrittenInPlace) {
  fill(3);
  ASSERT_EQ(save("/dev/null"), 0);
  // Replacing a target by renaming a new file over it would leave a regular file here when run as
  // root, so the save has to write to a device directly.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// An open error is reported by the status alone, unlike a write error, which is also logged. A
// missing directory gives ENOENT, and a directory given as the file gives EISDIR.
TEST_F(SaveFile, OpenFailureReturnsTheStatusWithoutMessage) {
  TraceLogCapture log;
  EXPECT_EQ(save(dir_.file("no-such-dir/x.txt")), 100 + ENOENT);
  EXPECT_EQ(save(dir_.path().string()), 100 + EISDIR);
  EXPECT_TRUE(log.texts().empty());
}

// Writes beyond limitBytes fail with EFBIG for the life of the object, so a
// regular file fills up like a full disk, also for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limitBytes) {
    getrlimit(RLIMIT_FSIZE, &former_);
    // Has to come before the limit is set: the default action of SIGXFSZ ends the process, and
    // only with the signal ignored does write return EFBIG.
    formerHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = former_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = limitBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the former signal handler returns, so no write can run into the
  // limit with the signal active again. Both settings apply to the whole process, so the object
  // should live only around the call being tested.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &former_);
    signal(SIGXFSZ, formerHandler_);
  }

 private:
  rlimit former_{};
  sighandler_t formerHandler_{};
};

TEST_F(SaveFile, FullTargetLeavesTheFileAsItWas) {
  fill(200);  // about 16 KB
  const std::string former = "former content\n";
  // Mode 0 must leave the old file in place when its replacement cannot be written, and mode 1
  // must leave nothing of a partly appended table behind.
  for (int32_t saveMode : {0, 1}) {
    SCOPED_TRACE(saveMode == 0 ? "replace" : "append");
    const std::string path = dir_.write(saveMode == 0 ? "full-replace.txt" : "full-append.txt", former);
    TraceLogCapture log;  // opened before the limit: its lines stay short
    int32_t status = 0;
    {
      // The 200 record lines alone take 16,200 bytes, so the write fails partway, after some of
      // the text may already be out. The block ends the limit before the file is read and the
      // checks can print.
      FileSizeLimit limit(8192);
      status = save(path, saveMode);
    }
    EXPECT_EQ(status, 100 + EFBIG);
    EXPECT_EQ(read_file(path), former);
    ASSERT_EQ(log.texts().size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this tests a prefix.
    EXPECT_EQ(log.texts()[0].rfind("TConSaveFile: Error ", 0), 0u) << log.texts()[0];
    EXPECT_NE(log.texts()[0].find(path), std::string::npos);
    // No temporary file is left beside the target.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
    // Both rounds use the same directory: the first leaves one file, the second adds its own, so
    // two are expected then. One more would be a leftover temporary file.
    EXPECT_EQ(entries, saveMode == 0 ? 1 : 2);
  }
}

TEST_F(SaveFile, AppendAddsAfterTheFormerContent) {
  fill(1);
  const std::string path = dir_.write("append.txt", "kept\n");
  ASSERT_EQ(save(path, 7), 0);  // any saveMode other than 0 appends
  const std::string content = read_file(path);
  EXPECT_EQ(content.rfind("kept\n" + kFileHead, 0), 0u);
  // The old line, then three empty lines and 18 header lines, then one record.
  EXPECT_EQ(lines_of(content).size(), 1u + 21u + 1u);
}

TEST_F(SaveFile, SaveFormOtherThanZeroTouchesNothing) {
  fill(2);
  const std::string existing = dir_.write("existing.txt", "precious\n");
  for (int32_t saveMode : {0, 1}) {
    for (int32_t saveForm : {1, -1, 2}) {
      SCOPED_TRACE(testing::Message() << "saveMode " << saveMode << " saveForm " << saveForm);
      EXPECT_EQ(save(existing, saveMode, saveForm), 0);
      EXPECT_EQ(read_file(existing), "precious\n");
      // Opening a file for writing would normally create it. This checks that a save that writes
      // nothing does not leave an empty file behind either.
      const std::string missing = dir_.file("missing.txt");
      EXPECT_EQ(save(missing, saveMode, saveForm), 0);
      EXPECT_FALSE(std::filesystem::exists(missing));
    }
  }
  // The opening status is still reported.
  EXPECT_EQ(save(dir_.file("no-such-dir/x.txt"), 0, 1), 100 + ENOENT);
}

TEST_F(SaveFile, SymbolicLinkTargetIsWrittenAndPermissionsKept) {
  fill(2);
  const std::string target = dir_.write("target.txt", "old\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string link = dir_.file("link.txt");
  // The link holds a relative name, which is resolved from the directory of the link and not from
  // the working directory of the test.
  std::filesystem::create_symlink("target.txt", link);
  ASSERT_EQ(save(link), 0);
  // Replacing the path itself would turn the link into a regular file and leave the target with
  // its old text, so the save must follow the link first.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(target).rfind(kFileHead, 0), 0u);
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
  // new file put in place of the old one would not have 0640 by itself; the mode has to be carried
  // over.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Root may write any file, so as root the save runs in a child process that
// has given up root for an unprivileged user.
TEST_F(SaveFile, ReadOnlyTargetIsRefused) {
  fill(1);
  const std::string path = dir_.write("readonly.txt", "locked\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(save(path), 100 + EACCES);
  } else {
    // With a writable directory the file could be replaced by a rename despite its own mode, so a
    // refusal can only come from looking at the file's permissions.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);  // the directory itself stays writable
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // The group has to change first, because once the user id is no longer root the process may
      // not change its group.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      // _exit and not exit or return: the child must not run the cleanup of the test program it
      // was copied from. The result goes back to the parent as the exit code.
      _exit(save(path) == 100 + EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused with EACCES, 2: could not drop root";
  }
  EXPECT_EQ(read_file(path), "locked\n");
}

TEST_F(SaveFile, ConcurrentSavesBothComplete) {
  // All threads save the same unchanged table, each to its own file, so each file must equal the
  // reference saved beforehand by a single thread.
  fill(300);
  const std::string expected = [&] {
    const std::string path = dir_.file("reference.txt");
    EXPECT_EQ(save(path), 0);
    return read_file(path);
  }();
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop changes it while the threads run; the rest is
    // captured by reference and outlives them because they are joined below.
    threads.emplace_back([&, t] {
      const std::string path = dir_.file("concurrent-" + std::to_string(t) + ".txt");
      for (int round = 0; round < kRounds; ++round) {
        if (save(path) != 0 || read_file(path) != expected) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// A save into a pipe nobody reads blocks in its writes. Table writers must
// not wait for it: the records were copied before the writing began.
TEST_F(SaveFile, StalledPipeDoesNotHoldTableWriters) {
  fill(2000);  // about 160 KB, more than a pipe holds
  const std::string fifo = dir_.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the save starts, because opening a pipe for writing waits until there is a
  // reader. With O_NONBLOCK this open returns at once although nobody writes yet.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto saving = std::async(std::launch::async, [&] { return save(fifo); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pipe fills up
  auto adding = std::async(std::launch::async, [] {
    // Added while the save is stuck. The record must not appear in the piped text, which the line
    // count at the end confirms.
    vellamor::tconaddrec({1.0, 1.0, 0.0, 0.0, 0.0, 0.0});
    return true;
  });
  // The time limit turns a writer that hangs into a failed check. The check below is not fatal,
  // because leaving here would destroy the futures, and a future from std::async waits for its
  // task, which cannot finish before the pipe is drained.
  const bool added = adding.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(added) << "a table writer waited for the stalled save";
  // Drain the pipe so the save can finish.
  std::string content;
  char buffer[65536];
  // Clears O_NONBLOCK, so that read waits for more data. Otherwise it would return -1 whenever the
  // pipe is empty for a moment, and the loop would stop too early.
  fcntl(reader, F_SETFL, 0);
  for (;;) {
    const ssize_t count = read(reader, buffer, sizeof buffer);
    // A count of 0 means the save has closed its end of the pipe, so all of the text has been
    // read.
    if (count <= 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  close(reader);
  // Only after the draining: get waits for the save, which needs the pipe emptied to complete.
  EXPECT_EQ(saving.get(), 0);
  EXPECT_EQ(lines_of(content).size(), 21u + 2000u);
}

}  // namespace
