// SPDX-License-Identifier: BSD-3-Clause
// Time-scale conversion through the C exports and the C++ routines: the
// single conversions of the 34 exports given again, arrays equal to their
// elements for every pair and every kind of table, the statuses and error
// lines, the rule for the inserted second, and one table state per array
// while another thread reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vellamor/scales.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Scale;
using vellamor::Tconstrecord;

constexpr double kDay = 86400.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::array<Scale, 8> kScales = {Scale::utc, Scale::tai, Scale::tt,  Scale::ut1,
                                          Scale::tdb, Scale::tcg, Scale::tcb, Scale::gps};
constexpr double kLeapEpoch = 24473.0;  // 2017-01-01, TAI - UTC 36 -> 37 s

std::string pair_name(Scale from, Scale to) {
  return std::string(vellamor::scale_name(from)) + " to " + std::string(vellamor::scale_name(to));
}

std::string last_error() {
  char text[2100];
  VellamorLastErrorText(text, sizeof text);
  return text;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool needs_table(Scale from, Scale to) {
  return from != to && (from == Scale::utc || from == Scale::ut1 || to == Scale::utc || to == Scale::ut1);
}

class Scales : public testing::Test {
 protected:
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }

  static void load_builtin() { ASSERT_EQ(VellamorLoadBuiltin(), 0); }
};

// ---- The conversions of the 34 exports -----------------------------------

TEST_F(Scales, GivesWhatTheSingleConversionExportsGive) {
  load_builtin();
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> span(7000.0, 28000.0);  // 1969-2026, both ends beyond the table
  std::vector<double> instants(20000);
  for (double& t : instants) t = span(random);
  for (double t : instants) {
    double out = 0.0;
    ASSERT_EQ(VellamorConvert(VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_TAI, t, &out), 0);
    ASSERT_TRUE(same_bits(out, UTCToTAI(t))) << t;
    ASSERT_EQ(VellamorConvert(VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_UT1, t, &out), 0);
    ASSERT_TRUE(same_bits(out, UTCToUT1(t))) << t;
    ASSERT_EQ(VellamorConvert(VELLAMOR_SCALE_TAI, VELLAMOR_SCALE_UTC, t, &out), 0);
    ASSERT_TRUE(same_bits(out, TAIToUTC(t))) << t;
    // Summed before it is added: within an ulp of the two-step exports.
    const double ulp = std::nextafter(t, kInf) - t;
    ASSERT_EQ(VellamorConvert(VELLAMOR_SCALE_TAI, VELLAMOR_SCALE_UT1, t, &out), 0);
    ASSERT_NEAR(out, TAIToUT1(t), ulp) << t;
    ASSERT_EQ(VellamorConvert(VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_TT, t, &out), 0);
    ASSERT_NEAR(out, UTCToET(t), ulp) << t;
  }
}

// A TAI instant at a record's TAI epoch gives the record's epoch: never an
// ulp below it, which would read as the day before (a second away at a leap).
TEST_F(Scales, TaiAtARecordsTaiEpochGivesItsEpoch) {
  load_builtin();
  for (const Tconstrecord& r : vellamor::tconsnapshot()) {
    double out = 0.0;
    ASSERT_EQ(vellamor::convert(Scale::tai, Scale::utc, vellamor::totai(r), out), 0);
    ASSERT_EQ(out, r.ds50UTC);
  }
}

// ---- Arrays ------------------------------------------------------------------

// Instants of every kind an array may hold, over the table's span and a
// little beyond, in an order given by `order`.
std::vector<double> instants_for(int order, std::size_t count) {
  int32_t records = 0;
  double first = 0.0, last = 0.0;
  vellamor::gettimespan(records, first, last);
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first)) first = 7500.0, last = 27500.0;
  std::mt19937_64 random(static_cast<unsigned>(order) + 7);
  std::uniform_real_distribution<double> span(first - 100.0, last + 100.0);
  std::vector<double> values(count);
  for (double& t : values) t = span(random);
  // Record epochs and leap epochs exactly, and a second either side.
  for (std::size_t i = 0; i + 3 < count; i += 11) {
    values[i] = std::floor(values[i]);
    values[i + 1] = kLeapEpoch - 1.0 / kDay;
    values[i + 2] = kLeapEpoch + 36.5 / kDay;  // TAI inside the inserted second
  }
  // Zero of both signs: an instant on a record at epoch 0.0 (which holds no
  // constants) keeps the instant, as adding an offset of +0.0 keeps it.
  if (count >= 5) {
    values[3] = -0.0;
    values[4] = 0.0;
  }
  if (order == 1) std::sort(values.begin(), values.end());
  if (order == 2) std::sort(values.rbegin(), values.rend());
  if (order == 3) {  // ascending runs with repeats
    std::sort(values.begin(), values.end());
    for (std::size_t i = 1; i < count; i += 3) values[i] = values[i - 1];
  }
  return values;
}

// Long arrays (which prepare the record keys and walk) for the pairs that
// look records up, leaving out the series of TDB and TCB, whose cost would
// dominate and whose lookups are TT's; short ones (searched per element)
// for every pair.
bool in_long_arrays(Scale scale) { return scale != Scale::tdb && scale != Scale::tcb; }

void expect_array_equals_elements(const std::string& table) {
  for (int order = 0; order < 4; ++order) {
    // Long: more than a quarter of the table's records, so that the keys
    // are prepared.
    int32_t records = 0;
    double first = 0.0, last = 0.0;
    vellamor::gettimespan(records, first, last);
    const std::size_t longArray = std::max<std::size_t>(6000, static_cast<std::size_t>(records) / 4 + 1);
    for (std::size_t count : {std::size_t{5}, longArray}) {
      const std::vector<double> in = instants_for(order, count);
      for (Scale from : kScales) {
        for (Scale to : kScales) {
          if (count > 5 && !(needs_table(from, to) && in_long_arrays(from) && in_long_arrays(to))) continue;
          SCOPED_TRACE(table + ", " + pair_name(from, to) + ", order " + std::to_string(order) + ", " +
                       std::to_string(count) + " instants");
          std::vector<double> out(count), inPlace = in;
          const int32_t status = vellamor::convert(from, to, in, out);
          ASSERT_EQ(vellamor::convert(from, to, inPlace, inPlace), status);
          int32_t worst = 0;
          for (std::size_t i = 0; i < count; ++i) {
            double single = 0.0;
            worst = std::max(worst, vellamor::convert(from, to, in[i], single));
            ASSERT_TRUE(same_bits(out[i], single) || (std::isnan(out[i]) && std::isnan(single)))
                << "element " << i << " (" << in[i] << "): " << out[i] << " against " << single;
            ASSERT_TRUE(same_bits(inPlace[i], out[i]) || (std::isnan(out[i]) && std::isnan(inPlace[i])));
          }
          ASSERT_EQ(status, worst);
        }
      }
    }
  }
}

TEST_F(Scales, ArraysEqualTheirElementsWithTheBuiltInTable) {
  load_builtin();
  expect_array_equals_elements("built-in");
}

TEST_F(Scales, ArraysEqualTheirElementsWithALeapSecondTable) {
  // 28 unevenly spaced records: the guess from the spacing is poor.
  const double epochs[] = {8036,  8218,  8402,  8767,  9132,  9497,  9863,  10228, 10593, 11139,
                           11504, 11869, 12600, 13696, 14426, 14975, 15340, 15705, 16252, 16801,
                           17348, 17897, 20636, 21732, 22828, 23922, 24289, 24473};
  double offset = 10.0;
  for (double epoch : epochs) ASSERT_EQ(TConAddOne(epoch, offset++, 0.1, 0.5, 0.0, 0.0), 0);
  expect_array_equals_elements("leap seconds");
}

// Daily records with days missing: the guess from the spacing is off by a
// record (one missing day) or more (several) here and there.
std::vector<Tconstrecord> daily_with_gaps(int every, int days = 3000) {
  std::vector<Tconstrecord> records;
  for (int day = 0; day < days; ++day) {
    if (day % every == every / 2) continue;
    const double epoch = 15000.0 + day;
    // UT1 - UTC that the rate does not carry from one record to the next,
    // so that taking the record before gives another answer.
    records.push_back({epoch, epoch < 16500.0 ? 36.0 : 37.0, 0.01 * (day * 7 % 13), 1e-4, 0.0, 0.0});
  }
  return records;
}

TEST_F(Scales, ArraysEqualTheirElementsWithTablesOfEveryShape) {
  const struct {
    const char* name;
    std::vector<Tconstrecord> records;
  } kTables[] = {
      {"daily, one day missing", daily_with_gaps(3000)},
      // An array four times the table's length: the UT1 values are gathered apart.
      {"1000 days, one missing", daily_with_gaps(1000, 1000)},
      {"daily, a day missing every 700", daily_with_gaps(700)},
      {"one record", {{20000.0, 37.0, 0.2, 0.001}}},
      {"unsorted", {{24000.0, 36.0, 0.1}, {20000.0, 30.0, -0.3}, {26000.0, 37.0, 0.2}, {22000.0, 33.0, 0.0}}},
      {"a repeated epoch", {{20000.0, 30.0}, {24000.0, 36.0}, {24000.0, 37.0}, {26000.0, 37.0}}},
      {"a NaN epoch", {{20000.0, 30.0}, {kNaN, 33.0}, {26000.0, 37.0}}},
      {"an epoch 0.0 (no constants)", {{0.0, 10.0}, {20000.0, 30.0}, {26000.0, 37.0}}},
      // Five records: a single conversion searches them, an array of five
      // lays their keys out.
      {"an epoch 0.0 among five records",
       {{-100.0, 9.0, 0.1}, {0.0, 10.0, 0.2}, {20000.0, 30.0}, {24000.0, 36.0}, {26000.0, 37.0}}},
      // UT1 - UTC of -0.0 at -0.0: the offset an element adds to +0.0 is +0.0.
      {"constants of -0.0", {{-100.0, 9.0, -0.0, -0.0}, {20000.0, 30.0}, {26000.0, 37.0}}},
      {"constants of -0.0 among five records",
       {{-100.0, 9.0, -0.0, -0.0}, {10.0, 10.0}, {20000.0, 30.0}, {24000.0, 36.0}, {26000.0, 37.0}}},
      {"TAI keys out of order", {{20000.0, 30.0}, {20000.0 + 1e-4, 10.0}, {26000.0, 37.0}}},
      {"a rate of -86400 s/day", {{20000.0, 30.0, 0.0, -86400.0}, {26000.0, 37.0}}},
  };
  for (const auto& table : kTables) {
    vellamor::cleartcon();
    vellamor::updatetconarr(table.records);
    expect_array_equals_elements(table.name);
  }
}

// ---- Statuses and error lines -------------------------------------------------

TEST_F(Scales, BadArgumentsWriteNothingAndSayWhy) {
  load_builtin();
  std::array<double, 4> in = {25000.0, 25001.0, 25002.0, 25003.0};
  const struct {
    const char* name;
    int32_t from, to;
    const double* input;
    bool nullOutput;
    int64_t n;
    std::size_t outputOffset;  // ds50Out = in + offset (an overlap) when not 99
    const char* says;
  } kCases[] = {
      {"from scale -1", -1, 1, in.data(), false, 4, 99, "Scale number -1 is not a time scale"},
      {"to scale 8", 0, 8, in.data(), false, 4, 99, "Scale number 8 is not a time scale"},
      {"negative count", 0, 1, in.data(), false, -1, 99, "The count n is negative"},
      {"null input", 0, 1, nullptr, false, 4, 99, "null pointer"},
      {"null output", 0, 1, in.data(), true, 4, 99, "null pointer"},
      {"output overlapping the input", 0, 1, in.data(), false, 3, 1, "overlap"},
  };
  for (const auto& row : kCases) {
    std::array<double, 4> out = {-1.0, -1.0, -1.0, -1.0};
    double* output = row.nullOutput ? nullptr : out.data();
    std::array<double, 4> overlapped = in;
    const double* input = row.input;
    if (row.outputOffset != 99) {
      input = overlapped.data();
      output = overlapped.data() + row.outputOffset;
    }
    VellamorClearLastError();
    EXPECT_EQ(VellamorConvertArray(row.from, row.to, input, output, row.n), VELLAMOR_STATUS_BAD_ARGUMENT)
        << row.name;
    EXPECT_EQ(out, (std::array<double, 4>{-1.0, -1.0, -1.0, -1.0})) << row.name;
    EXPECT_EQ(overlapped, in) << row.name;
    EXPECT_NE(last_error().find(row.says), std::string::npos) << row.name << ": " << last_error();
    EXPECT_TRUE(last_error().starts_with("VellamorConvertArray: ")) << row.name;
  }
  double out = -1.0;
  EXPECT_EQ(VellamorConvert(0, 99, 25000.0, &out), VELLAMOR_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(out, -1.0);
  EXPECT_EQ(VellamorConvert(0, 1, 25000.0, nullptr), VELLAMOR_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(last_error(), "VellamorConvert: ds50Out is a null pointer.");
  // Nothing to convert: nothing read, whatever the pointers.
  EXPECT_EQ(VellamorConvertArray(0, 1, nullptr, nullptr, 0), 0);
}

TEST_F(Scales, AnEmptyTableStopsOnlyWhatNeedsIt) {
  for (Scale from : kScales) {
    for (Scale to : kScales) {
      std::array<double, 3> out = {-1.0, -1.0, -1.0};
      const std::array<double, 3> in = {25000.0, 25000.5, 25001.0};
      const int32_t status = vellamor::convert(from, to, in, out);
      if (needs_table(from, to)) {
        EXPECT_EQ(status, VELLAMOR_STATUS_NO_CONSTANTS) << pair_name(from, to);
        EXPECT_EQ(out[0], -1.0) << pair_name(from, to);
        EXPECT_EQ(last_error(), "VellamorConvertArray: No timing constants are loaded; " + pair_name(from, to) +
                                    " needs them.");
      } else {
        EXPECT_EQ(status, 0) << pair_name(from, to);
        EXPECT_NE(out[0], -1.0) << pair_name(from, to);
      }
    }
  }
}

TEST_F(Scales, InstantsThatCannotBeConvertedBecomeNaN) {
  load_builtin();
  const std::array<double, 7> in = {25000.0, kNaN, kInf, -kInf, 1.0e7 + 1.0, -1.0e7 - 1.0, 25001.0};
  for (Scale to : kScales) {
    std::array<double, 7> out{};
    ASSERT_EQ(vellamor::convert(Scale::utc, to, in, out), VELLAMOR_STATUS_NOT_FINITE)
        << pair_name(Scale::utc, to);
    for (std::size_t i = 1; i <= 5; ++i) EXPECT_TRUE(std::isnan(out[i])) << i;
    double single = 0.0;
    ASSERT_EQ(vellamor::convert(Scale::utc, to, 25000.0, single), 0);
    EXPECT_EQ(out[0], single);
  }
  EXPECT_EQ(last_error(),
            "VellamorConvertArray: 5 of 7 instants cannot be converted from UTC to GPS (the first, "
            "at index 1, is nan); NaN was written for them.");
  double out = 0.0;
  EXPECT_EQ(VellamorConvert(VELLAMOR_SCALE_TT, VELLAMOR_SCALE_TDB, -kInf, &out), VELLAMOR_STATUS_NOT_FINITE);
  EXPECT_TRUE(std::isnan(out));
  EXPECT_TRUE(last_error().starts_with("VellamorConvert: The instant -inf cannot be converted from TT to TDB"));
  // The limits themselves convert; the same scale copies (NaN stays NaN, -0.0 stays -0.0).
  EXPECT_EQ(VellamorConvert(VELLAMOR_SCALE_TAI, VELLAMOR_SCALE_TCB, 1.0e7, &out), 0);
  EXPECT_EQ(VellamorConvert(VELLAMOR_SCALE_TDB, VELLAMOR_SCALE_TDB, -0.0, &out), 0);
  EXPECT_TRUE(std::signbit(out));
  EXPECT_EQ(VellamorConvert(VELLAMOR_SCALE_UT1, VELLAMOR_SCALE_UT1, kNaN, &out), VELLAMOR_STATUS_NOT_FINITE);
}

TEST_F(Scales, LastErrorTextIsPerThreadAndCutToTheBuffer) {
  double out = 0.0;
  VellamorClearLastError();
  EXPECT_EQ(VellamorLastErrorText(nullptr, 0), 0);
  ASSERT_EQ(VellamorConvert(0, 1, 1.0, &out), VELLAMOR_STATUS_NO_CONSTANTS);
  const std::string line = "VellamorConvert: No timing constants are loaded; UTC to TAI needs them.";
  EXPECT_EQ(VellamorLastErrorText(nullptr, 0), static_cast<int32_t>(line.size()));
  char small[11];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(VellamorLastErrorText(small, 10), static_cast<int32_t>(line.size()));
  EXPECT_EQ(std::string(small), line.substr(0, 9));
  EXPECT_EQ(small[10], '#');
  // Another thread has none of it, and its own errors stay its own.
  std::thread([] {
    EXPECT_EQ(VellamorLastErrorText(nullptr, 0), 0);
    double ignored = 0.0;
    VellamorConvert(5, 9, 1.0, &ignored);
  }).join();
  EXPECT_EQ(last_error(), line);
  VellamorClearLastError();
  EXPECT_EQ(last_error(), "");
}

// ---- The inserted second -------------------------------------------------------

class InsertedSecond : public Scales {
 protected:
  void SetUp() override {
    Scales::SetUp();
    // Daily records around the 2017 leap, UT1 - UTC stepping with it.
    for (int day = -3; day < 3; ++day) {
      const double epoch = kLeapEpoch + day;
      ASSERT_EQ(TConAddOne(epoch, day < 0 ? 36.0 : 37.0, day < 0 ? -0.4 : 0.6, 0.0, 0.0, 0.0), 0);
    }
  }

  static double convert(Scale from, Scale to, double t) {
    double out = kNaN;
    EXPECT_EQ(vellamor::convert(from, to, t, out), 0);
    return out;
  }
};

TEST_F(InsertedSecond, InstantsInsideItLandInTheFirstSecondAfterTheLeap) {
  const double start = kLeapEpoch + 36.0 / kDay;  // TAI at 2016-12-31T23:59:60
  const struct {
    double intoSecond;    // s
    double utcAfterLeap;  // s after the leap epoch
  } kCases[] = {{0.0, 0.0},
                {0.25, 0.25},
                {0.5, 0.5},
                {0.999, 0.999},
                {1.0 - 2e-6, 1.0 - 2e-6},
                // A microsecond before the end is inside the second (as ERFA has it: eraTaiutc);
                {1.0 - 1e-6, 1.0 - 1e-6},
                // the last 0.75 us cannot be told from the leap epoch.
                {1.0 - 0.5e-6, 0.0},
                {1.0, 0.0},
                {1.25, 0.25}};
  for (const auto& row : kCases) {
    const double tai = start + row.intoSecond / kDay;
    EXPECT_NEAR((convert(Scale::tai, Scale::utc, tai) - kLeapEpoch) * kDay, row.utcAfterLeap, 1e-6)
        << row.intoSecond;
    // From TT and from UT1 (which names the same second) just the same.
    const double tt = tai + 32.184 / kDay;
    EXPECT_NEAR((convert(Scale::tt, Scale::utc, tt) - kLeapEpoch) * kDay, row.utcAfterLeap, 1e-6)
        << row.intoSecond;
    const double ut1 = convert(Scale::tai, Scale::ut1, tai);
    EXPECT_NEAR((convert(Scale::ut1, Scale::utc, ut1) - kLeapEpoch) * kDay, row.utcAfterLeap, 1e-6)
        << row.intoSecond;
    // UT1 and TAI name the second both: no second lost between them.
    EXPECT_NEAR(convert(Scale::ut1, Scale::tai, ut1), tai, 1e-6 / kDay) << row.intoSecond;
  }
  // UT1 runs on through the second: 23:59:60.5 TAI is 23:59:60.1 UT1.
  EXPECT_NEAR((convert(Scale::tai, Scale::ut1, start + 0.5 / kDay) - kLeapEpoch) * kDay, 0.1, 1e-6);
}

// ---- One table state per array --------------------------------------------------

TEST(ScalesConcurrency, AnArraySeesOneTableStateWhileAnotherThreadReloads) {
  vellamor::cleartcon();
  // Two states: every record of one says TAI - UTC 30 s, of the other 31 s.
  const auto table = [](double offset) {
    std::vector<Tconstrecord> records;
    for (int day = 0; day < 2000; ++day) records.push_back({20000.0 + day, offset});
    return records;
  };
  const auto thirty = table(30.0), thirtyOne = table(31.0);
  vellamor::updatetconarr(thirty);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; !stop.load(); ++round) {
      vellamor::cleartcon();
      vellamor::updatetconarr(round % 2 == 0 ? thirtyOne : thirty);
    }
  });
  std::atomic<int> mixed{0}, empty{0}, arrays{0};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&, reader] {
      std::vector<double> in(5000), out(5000);
      for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 20000.0 + 1999.0 * static_cast<double>(i) / 5000 + reader;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
      while (std::chrono::steady_clock::now() < deadline) {
        const int32_t status = vellamor::convert(Scale::utc, Scale::tai, in, out);
        if (status == VELLAMOR_STATUS_NO_CONSTANTS) {
          ++empty;  // caught between the clear and the reload: nothing written
          continue;
        }
        const double offset = std::round((out[0] - in[0]) * kDay);
        for (std::size_t i = 0; i < in.size(); ++i) {
          if (std::round((out[i] - in[i]) * kDay) != offset) {
            ++mixed;
            break;
          }
        }
        ++arrays;
      }
    });
  }
  for (auto& reader : readers) reader.join();
  stop = true;
  writer.join();
  vellamor::cleartcon();
  EXPECT_EQ(mixed.load(), 0) << "of " << arrays.load() << " arrays";
  EXPECT_GT(arrays.load(), 10);
}

}  // namespace
