// SPDX-License-Identifier: BSD-3-Clause
// Records derived from a leap-second pair: MakeTConstRecs and the export
// TConAddARec with the table it fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstarray;
using vellamor::Tconstrecord;
using vellamor_test::TraceLogCapture;

// Checks the records made from a reference time and a leap-second time, first by calling
// MakeTConstRecs directly and then through TConAddARec, which also decides whether they replace
// the shared table. The direct tests go through synthesise, which gathers status, records and log
// lines for comparison. The table tests start from a cleared table, fill it where needed, call the
// export and read the result back with tconsnapshot.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const std::string kSameTimeLine = "MakeTConstRecs: Reference time and leap second time can not be the same.";
const std::string kNotFiniteLine =
    "MakeTConstRecs: Reference time and leap second time must be finite numbers.";
const std::string kNoStorageLine = "MakeTConstRecs: Unable to allocate memory for tConst records.";

// TAI-UTC 37 s, UT1-UTC 0.5 s, rate 10 ms/day, polar motion 0.1 and 0.2.
constexpr Tconstrecord kReference{12345.0, 37.0, 0.5, 0.01, 0.1, 0.2};

void expect_records(const std::vector<Tconstrecord>& got, const std::vector<Tconstrecord>& want) {
  // A fatal assertion, because the loop indexes got by want's size; it leaves only this helper,
  // and the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "record " << i + 1);
    EXPECT_DOUBLE_EQ(got[i].ds50UTC, want[i].ds50UTC);
    EXPECT_DOUBLE_EQ(got[i].taiMinusUTC, want[i].taiMinusUTC);
    // UT1-UTC gets an absolute tolerance because the expected values come from sums such as 0.5 -
    // 0.1 - 0.01 - 1, whose rounding need not match the literal.
    EXPECT_NEAR(got[i].ut1MinusUTC, want[i].ut1MinusUTC, 1e-12);
    EXPECT_DOUBLE_EQ(got[i].ut1Rate, want[i].ut1Rate);
    EXPECT_DOUBLE_EQ(got[i].polarX, want[i].polarX);
    EXPECT_DOUBLE_EQ(got[i].polarY, want[i].polarY);
  }
}

struct Synthesis {
  // Starts at -1, which is neither the success value 0 nor the refusal value 2, so a status that
  // was never written fails both kinds of test.
  int32_t status = -1;
  Tconstarray records;
  std::vector<vellamor_test::LogLine> log;
};

Synthesis synthesise(double reference, double leap) {
  // The capture must exist before the call to see its messages, and the lines are copied out
  // before it goes out of scope. The records start empty, since an array that already holds some
  // is refused.
  TraceLogCapture log;
  Synthesis result;
  vellamor::MakeTConstRecs(reference, leap, kReference, result.records, result.status);
  result.log = log.lines();
  return result;
}

TEST(MakeTConstRecs, DerivesBothSidesOfTheLeapSecond) {
  // clang-format off
  const struct {
    const char* name;
    double reference;
    double leap;
    // UT1-UTC is carried from the reference at 0.01 s/day, with a 1 s step at the leap. For
    // reference 20 and leap 10 it is 0.5 - 10 * 0.01 = 0.4 at the leap, and one day before it 0.4
    // - 0.01 - 1 = -0.61 with TAI-UTC 36. For a leap at 30 it is 0.5 + 0.1 + 1 = 1.6 with TAI-UTC
    // 38, and no day-before record is made.
    std::vector<Tconstrecord> records;
  } kCases[] = {
      {"leap second already past",
       20.0,
       10.0,
       {{9.0, 36.0, -0.61, 0.01, 0.1, 0.2}, {10.0, 37.0, 0.4, 0.01, 0.1, 0.2}, {20.0, 37.0, 0.5, 0.01, 0.1, 0.2}}},
      {"leap second to come", 20.0, 30.0, {{20.0, 37.0, 0.5, 0.01, 0.1, 0.2}, {30.0, 38.0, 1.6, 0.01, 0.1, 0.2}}},
      {"a fraction of a day apart", 27029.0, 27029.25,
       {{27029.0, 37.0, 0.5, 0.01, 0.1, 0.2}, {27029.25, 38.0, 1.5025, 0.01, 0.1, 0.2}}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The reference record's own epoch plays no part.
    const Synthesis made = synthesise(c.reference, c.leap);
    EXPECT_EQ(made.status, 0);
    expect_records(made.records, c.records);
    EXPECT_TRUE(made.log.empty());
  }
}

TEST(MakeTConstRecs, RefusedPairsMakeNoRecord) {
  const struct {
    const char* name;
    double reference;
    double leap;
    // Two infinities of the same sign also compare equal, yet that row expects the not-finite
    // line, so this message wins over the same-time one.
    const std::string& line;
  } kCases[] = {
      {"equal instants", 20.0, 20.0, kSameTimeLine},
      {"reference NaN", kNaN, 20.0, kNotFiniteLine},
      {"leap second NaN", 20.0, kNaN, kNotFiniteLine},
      {"reference infinite", kInf, 20.0, kNotFiniteLine},
      {"leap second minus infinity", 20.0, -kInf, kNotFiniteLine},
      {"both infinite", kInf, kInf, kNotFiniteLine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Synthesis made = synthesise(c.reference, c.leap);
    EXPECT_EQ(made.status, 2);
    EXPECT_TRUE(made.records.empty());
    // Must be fatal, as log[0] is read next; it also pins a refusal to a single message.
    ASSERT_EQ(made.log.size(), 1u);
    EXPECT_EQ(made.log[0].text, c.line);
    EXPECT_EQ(made.log[0].level, "ERROR");
  }
}

TEST(MakeTConstRecs, ArrayThatAlreadyHoldsRecordsIsLeftAsItWas) {
  TraceLogCapture log;
  // One record is enough to be refused: the call reports the storage message with status 2 and
  // neither appends to nor clears the array.
  Tconstarray records{{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}};
  int32_t status = -1;
  vellamor::MakeTConstRecs(20.0, 30.0, kReference, records, status);
  EXPECT_EQ(status, 2);
  expect_records(records, {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}});
  EXPECT_EQ(log.texts(), std::vector<std::string>{kNoStorageLine});
}

class AddARec : public testing::Test {
 protected:
  // The table outlives a single test, so it is emptied on both sides to keep records from leaking
  // between tests.
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }
};

TEST_F(AddARec, EmptyTableTakesTheDerivedRecords) {
  // The rate is given in ms/day and stored in s/day.
  EXPECT_EQ(TConAddARec(20.0, 10.0, 37.0, 0.5, 10.0, 0.1, 0.2), 0);
  int32_t count = 0;
  double first = 0.0, last = 0.0;
  TConTimeSpan(&count, &first, &last);
  EXPECT_EQ(count, 3);
  // The span starts at 9, the day-before record, and not at the leap second itself.
  EXPECT_EQ(first, 9.0);
  EXPECT_EQ(last, 20.0);
  expect_records(vellamor::tconsnapshot(), {{9.0, 36.0, -0.61, 0.01, 0.1, 0.2},
                                            {10.0, 37.0, 0.4, 0.01, 0.1, 0.2},
                                            {20.0, 37.0, 0.5, 0.01, 0.1, 0.2}});
}

TEST_F(AddARec, ReplacesOnlyATableThatEndsEarlier) {
  const struct {
    const char* name;
    // Compared with the leap at 30, the last derived epoch: 25 is replaced, while a tie at 30
    // keeps the old table.
    double tableLastEpoch;
    bool replaced;
  } kCases[] = {{"table ends earlier", 25.0, true},
                {"table ends at the leap", 30.0, false},
                {"table ends later", 40.0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test and not per row, so each row has to clear what the previous one
    // left.
    vellamor::cleartcon();
    vellamor::tconaddrec({5.0, 30.0, 0.0, 0.0, 0.0, 0.0});
    vellamor::tconaddrec({c.tableLastEpoch, 30.0, 0.0, 0.0, 0.0, 0.0});
    // Keeping the existing table still counts as success, so the status alone does not tell
    // whether the records were taken.
    EXPECT_EQ(TConAddARec(20.0, 30.0, 37.0, 0.5, 10.0, 0.1, 0.2), 0);
    const auto records = vellamor::tconsnapshot();
    // Old and derived tables both hold two records here, so the epochs below are what tell them
    // apart.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ds50UTC, c.replaced ? 20.0 : 5.0);
    EXPECT_EQ(records[1].ds50UTC, c.replaced ? 30.0 : c.tableLastEpoch);
  }
}

TEST_F(AddARec, RefusedPairLeavesTheTable) {
  vellamor::tconaddrec({5.0, 30.0, 0.0, 0.0, 0.0, 0.0});
  TraceLogCapture log;
  EXPECT_EQ(TConAddARec(20.0, 20.0, 37.0, 0.5, 10.0, 0.1, 0.2), 2);
  EXPECT_EQ(TConAddARec(kNaN, 20.0, 37.0, 0.5, 10.0, 0.1, 0.2), 2);
  EXPECT_EQ(TConAddARec(20.0, kInf, 37.0, 0.5, 10.0, 0.1, 0.2), 2);
  // One line per refused call, in call order: equal times first, then the NaN reference and the
  // infinite leap.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{kSameTimeLine, kNotFiniteLine, kNotFiniteLine}));
  expect_records(vellamor::tconsnapshot(), {{5.0, 30.0, 0.0, 0.0, 0.0, 0.0}});
}

}  // namespace
