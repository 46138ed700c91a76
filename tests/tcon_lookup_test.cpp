// SPDX-License-Identifier: BSD-3-Clause
// Lookup of the record in force, polar-motion interpolation, the time-scale
// conversions, the leap-second epoch and the conversion exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tcon/tcon_access.h"
#include "vellamor/calendar.h"
#include "vellamor/parsing.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDay = 86400.0;
constexpr double kMicrosecond = 1e-6 / kDay;

std::vector<Tconstrecord> with_keys(const std::vector<double>& keys) {
  std::vector<Tconstrecord> records;
  for (double k : keys) records.push_back({k, 0.0, 0.0, 0.0, 0.0, 0.0});
  return records;
}

// The index walk as a scan written straight from its definition, for keys in
// ascending order with the instant inside (k(1), k(n)).
std::size_t reference_walk(const std::vector<double>& k1based, double t) {
  const auto k = [&](std::size_t i) { return k1based[i - 1]; };
  const std::size_t n = k1based.size();
  if (t <= k(1)) return 1;
  if (k(n) != 0.0 && t >= k(n)) return n;
  std::size_t j = static_cast<std::size_t>((t - k(1)) / ((k(n) - k(1)) / static_cast<double>(n - 1)) + 1);
  while (t < k(j)) {
    if (t == k(j - 1)) return j - 1;
    --j;
  }
  while (t >= k(j + 1)) {
    if (t == k(j + 1)) return j + 1;
    ++j;
  }
  return j;
}

class TconLookup : public testing::Test {
 protected:
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }
};

TEST(TconSearch, IndexStaysInRangeOnAnyKeys) {
  const struct {
    const char* name;
    std::vector<double> keys;
    double t;
    std::size_t utc, tai;  // expected by UTC key and by TAI key (TAI - UTC 0)
  } kCases[] = {
      {"before the first", {1, 2, 3}, 0.5, 1, 1},
      {"at the first", {1, 2, 3}, 1.0, 1, 1},
      {"at a key", {1, 2, 3}, 2.0, 2, 2},
      {"just before a key", {1, 2, 3}, 2.0 - kMicrosecond, 1, 1},
      {"between", {1, 2, 3}, 2.5, 2, 2},
      {"after the last", {1, 2, 3}, 10.0, 3, 3},
      {"single key", {7}, 9.0, 1, 1},
      {"single key 0.0", {0.0}, 5.0, 1, 1},
      {"last key 0.0, past every key", {100, 200, 0.0}, 300.0, 3, 3},
      {"last key 0.0, between", {100, 200, 0.0}, 150.0, 1, 3},
      {"equal keys from a guess below", {1, 2, 3, 3, 9}, 3.0, 3, 3},
      {"equal keys from a guess above", {1, 5, 5, 5, 5.5, 5.6, 5.7, 5.8, 6}, 5.0, 4, 4},
      {"all keys equal", {4, 4, 4}, 5.0, 3, 3},
      {"NaN instant", {1, 2, 3}, kNaN, 1, 1},
      {"infinite instant", {1, 2, 3}, kInf, 3, 3},
      {"minus infinite instant", {1, 2, 3}, -kInf, 1, 1},
      {"infinite last key", {1, 2, kInf}, 5.0, 2, 2},
      {"NaN key", {1, kNaN, 3, 4}, 3.5, 3, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto records = with_keys(c.keys);
    EXPECT_EQ(vellamor::findrecidxtcons(records, c.t), c.utc);
    EXPECT_EQ(vellamor::findrecidxtconstai(records, c.t), c.tai);
  }
  EXPECT_EQ(vellamor::findrecidxtcons({}, 1.0), 0u);

  // Keys out of order: any index in range will do, but one there must be.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-100.0, 100.0);
  for (int round = 0; round < 2000; ++round) {
    std::vector<double> keys(1 + round % 40);
    for (double& k : keys) k = uniform(random);
    const auto records = with_keys(keys);
    const double t = uniform(random) * 1.5;
    const std::size_t utc = vellamor::findrecidxtcons(records, t);
    const std::size_t tai = vellamor::findrecidxtconstai(records, t);
    ASSERT_TRUE(utc >= 1 && utc <= keys.size() && tai >= 1 && tai <= keys.size()) << round;
  }
}

// On ascending keys the search must give what the plain walk gives, ties
// included, also where it switches to a binary search (uneven spacing).
TEST(TconSearch, MatchesThePlainWalkOnAscendingKeys) {
  std::mt19937_64 random(11);
  // Small tables are searched whole, larger ones from the interpolated guess.
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = 2 + round % 150;
    std::vector<double> keys(n);
    double key = 1000.0;
    for (double& k : keys) {
      switch (random() % 6) {
        case 0: break;                                                      // duplicate
        case 1: key += 1000.0 * static_cast<double>(random() % 50); break;  // far jump
        default: key += 1.0;
      }
      k = key;
    }
    const auto records = with_keys(keys);
    std::uniform_real_distribution<double> inside(keys.front(), keys.back());
    for (int probe = 0; probe < 20; ++probe) {
      const double t = probe % 2 == 0 ? keys[random() % n] : inside(random);
      if (!(t > keys.front() && t < keys.back())) continue;
      ASSERT_EQ(vellamor::findrecidxtcons(records, t), reference_walk(keys, t))
          << "round " << round << " t " << t;
    }
  }
  // Daily records with one far ahead: the answer is the day in force.
  std::vector<double> keys;
  for (int d = 0; d < 20000; ++d) keys.push_back(20000.0 + d);
  keys.push_back(55000.0);
  const auto records = with_keys(keys);
  for (double t : {20000.5, 20001.0, 25000.25, 39999.0, 39999.75}) {
    const auto it = std::upper_bound(keys.begin(), keys.end(), t);
    EXPECT_EQ(vellamor::findrecidxtcons(records, t), static_cast<std::size_t>(it - keys.begin())) << t;
  }
}

TEST_F(TconLookup, EmptyTableReturnsInputsUnchanged) {
  for (double t : {0.0, 18263.25, -5.0, kInf}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(UTCToTAI(t), t);
    EXPECT_EQ(UTCToUT1(t), t);
    EXPECT_EQ(UTCToET(t), t);
    EXPECT_EQ(TAIToUTC(t), t);
    EXPECT_EQ(TAIToUT1(t), t);
  }
  EXPECT_TRUE(std::isnan(UTCToTAI(kNaN)));
  double out[5] = {9, 9, 9, 9, 9};
  UTCToTConRec(18263.0, &out[0], &out[1], &out[2], &out[3], &out[4]);
  for (double v : out) EXPECT_EQ(v, 0.0);
  UTCToTConRec(18263.0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(TconLookup, ConversionsApplyTheRecordInForce) {
  const double e = 24000.0;                 // epoch of the only record
  TConAddOne(e, 37.0, 0.1, 1.0, 0.0, 0.0);  // rate 1 ms/day
  const struct {
    double t;
    double tai, ut1, et;  // seconds added to t
  } kCases[] = {
      {e, 37.0, 0.1, 37.0 + 32.184},
      {e + 10.0, 37.0, 0.11, 37.0 + 32.184},
      {e - 10.0, 37.0, 0.09, 37.0 + 32.184},  // before the epoch the record applies too
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t);
    EXPECT_DOUBLE_EQ(UTCToTAI(c.t), c.t + c.tai / kDay);
    EXPECT_DOUBLE_EQ(UTCToUT1(c.t), c.t + c.ut1 / kDay);
    EXPECT_NEAR(UTCToET(c.t), c.t + c.et / kDay, 1e-11);
    EXPECT_NEAR(UTCToET(c.t) - UTCToTAI(c.t), 32.184 / kDay, 1e-11);
    EXPECT_NEAR(TAIToUTC(UTCToTAI(c.t)), c.t, 1e-11);
    EXPECT_NEAR(TAIToUT1(UTCToTAI(c.t)), UTCToUT1(c.t), 1e-12);
    const auto types = vellamor::utc2types(c.t);
    EXPECT_EQ(types.ds50UTC, c.t);
    EXPECT_EQ(types.ds50TAI, UTCToTAI(c.t));
    EXPECT_EQ(types.ds50UT1, UTCToUT1(c.t));
    EXPECT_EQ(types.ds50ET, UTCToET(c.t));
    const auto fromTai = vellamor::tai2types(types.ds50TAI);
    EXPECT_EQ(fromTai.ds50UTC, TAIToUTC(types.ds50TAI));
    EXPECT_EQ(fromTai.ds50UT1, TAIToUT1(types.ds50TAI));
    EXPECT_EQ(fromTai.ds50ET, types.ds50TAI + 32.184 / kDay);
  }
  // The record's value is returned as stored, not advanced by the rate.
  double tai = 0, ut1 = 0, rate = 0;
  UTCToTConRec(e + 10.0, &tai, &ut1, &rate, nullptr, nullptr);
  EXPECT_EQ(ut1, 0.1);
  EXPECT_DOUBLE_EQ(rate, 1.0);
}

TEST_F(TconLookup, InstantsAtAndJustBeforeEpochsSelectTheRightRecord) {
  const double e1 = 1000.0, e2 = 2000.0, e3 = 3000.0;
  TConAddOne(e1, 10.0, 0, 0, 0, 0);
  TConAddOne(e2, 11.0, 0, 0, 0, 0);
  TConAddOne(e3, 12.0, 0, 0, 0, 0);
  const struct {
    double t;
    double offset;
  } kCases[] = {{e1 - 500.0, 10.0},        {e1, 10.0}, {e2 - kMicrosecond, 10.0}, {e2, 11.0},
                {e3 - kMicrosecond, 11.0}, {e3, 12.0}, {e3 + 1e6, 12.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t);
    EXPECT_EQ(vellamor::gettconst(c.t).taiMinusUTC, c.offset);
    EXPECT_EQ(UTCToTAI(c.t), c.t + c.offset / kDay);
  }
  // By TAI: the TAI second inserted before e2 still converts with 10 s and
  // lands in the first UTC second after e2, which the next TAI second maps to
  // as well.
  const double leapStartTai = e2 + 10.0 / kDay;
  EXPECT_DOUBLE_EQ(TAIToUTC(leapStartTai + 0.5 / kDay), e2 + 0.5 / kDay);
  EXPECT_DOUBLE_EQ(TAIToUTC(leapStartTai + 1.5 / kDay), e2 + 0.5 / kDay);
  EXPECT_EQ(vellamor::gettconsttai(e2 + 11.0 / kDay).taiMinusUTC, 11.0);
}

TEST_F(TconLookup, PolarMotionIsInterpolatedBetweenInnerRecords) {
  const std::vector<Tconstrecord> records = {
      {100.0, 30.0, 0.0, 0.0, 0.10, 0.20},
      {200.0, 31.0, 0.0, 0.0, 0.30, 0.40},
      {300.0, 32.0, 0.0, 0.0, 0.50, 0.80},
      {400.0, 33.0, 0.0, 0.0, 0.70, 1.60},
  };
  vellamor::updatetconarr(records);
  // clang-format off
  const struct {
    double t;
    double x, y;
  } kCases[] = {
      {50.0, 0.10, 0.20},    // before the first: record 1 as is
      {150.0, 0.10, 0.20},   // between records 1 and 2: record 1 as is
      {200.0, 0.30, 0.40},   // at record 2
      {250.0, 0.40, 0.60},   // halfway between 2 and 3: the mean
      {375.0, 0.65, 1.40},
      {400.0, 0.70, 1.60},   // the last: as is
      {900.0, 0.70, 1.60},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t);
    const Tconstrecord got = vellamor::gettconst(c.t);
    EXPECT_NEAR(got.polarX, c.x, 1e-15);
    EXPECT_NEAR(got.polarY, c.y, 1e-15);
    double x = 0, y = 0;
    UTCToTConRec(c.t, nullptr, nullptr, nullptr, &x, &y);
    EXPECT_EQ(x, got.polarX);
    EXPECT_EQ(y, got.polarY);
  }
  // By TAI, the fraction uses the TAI keys: halfway between records 2 and 3.
  const double midTai = (vellamor::totai(records[1]) + vellamor::totai(records[2])) / 2;
  EXPECT_NEAR(vellamor::gettconsttai(midTai).polarX, 0.40, 1e-12);
}

TEST(TconLookupArrays, EqualOrInfiniteNeighbourKeysLeaveTheRecordsOwnPolarMotion) {
  const struct {
    const char* name;
    std::vector<double> keys;
    double t;
    double wantX;  // polar X of record j (records carry X = 10 * index)
  } kCases[] = {
      {"next key equal", {1, 2, 3, 3, 9}, 3.0, 30.0},
      {"keys minus infinite", {-kInf, -kInf, 5, 9}, 0.0, 20.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto records = with_keys(c.keys);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].polarX = 10.0 * static_cast<double>(i + 1);
    EXPECT_EQ(vellamor::gettconst(c.t, records).polarX, c.wantX);
  }
}

TEST_F(TconLookup, CallerArraysStandInForTheSharedTable) {
  TConAddOne(1000.0, 37.0, 0, 0, 0, 0);
  const std::vector<Tconstrecord> own = {{1000.0, 10.0, 0, 0, 0, 0}};
  const Tconstrecord none[1] = {};
  const double t = 1500.0;
  const struct {
    const char* name;
    vellamor::OptionalRecords tconArr;
    double tai;  // seconds
  } kCases[] = {
      {"absent", std::nullopt, 37.0},
      {"without data", std::span<const Tconstrecord>{}, 37.0},
      {"caller's records", std::span<const Tconstrecord>(own), 10.0},
      {"caller's storage of zero records", std::span<const Tconstrecord>(none, 0), 0.0},
      {"a record at epoch 0.0 means no constants", std::span<const Tconstrecord>(none, 1), 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vellamor::utc2tai(t, c.tconArr), t + c.tai / kDay);
    EXPECT_NEAR(vellamor::tai2utc(t + c.tai / kDay, c.tconArr), t, 1e-11);
    const auto types = vellamor::utc2types(t, c.tconArr);
    EXPECT_EQ(types.ds50TAI, t + c.tai / kDay);
    if (c.tai == 0.0) {
      EXPECT_EQ(types.ds50ET, t);  // no constants: not even 32.184 s
      EXPECT_EQ(vellamor::utc2et(t, c.tconArr), t);
      EXPECT_EQ(vellamor::utc2ut1(t, c.tconArr), t);
      EXPECT_EQ(vellamor::tai2ut1(t, c.tconArr), t);
    }
  }
}

// The shared table answers as the same records handed over by the caller,
// whatever the table's size, order and epochs, and after each way a writer
// changes it (the shared table keeps its small tables' epochs side by side
// for the lookup, which must follow every change).
TEST_F(TconLookup, SharedTableAnswersAsTheSameRecordsGivenByTheCaller) {
  const auto numbered = [](std::size_t n, double first, double step) {
    std::vector<double> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back(first + step * static_cast<double>(i));
    return keys;
  };
  const struct {
    const char* name;
    std::vector<double> keys;
  } cases[] = {
      {"one record", {5000.0}},
      {"two records", {5000.0, 5001.0}},
      {"28 uneven records",
       {0.5,  1.0,  3.0,  3.5,  9.0,  9.25, 9.5,  20.0,  21.0,  22.0,  40.0,  41.0,  41.5,  60.0,
        61.0, 62.0, 80.0, 81.0, 90.0, 91.0, 99.0, 100.0, 120.0, 121.0, 150.0, 151.0, 175.0, 200.0}},
      {"32 records", numbered(32, 100.0, 1.5)},
      {"33 records", numbered(33, 100.0, 1.5)},
      {"64 records", numbered(64, -50.0, 2.0)},
      {"65 records", numbered(65, -50.0, 2.0)},
      {"equal epochs inside", {1.0, 2.0, 2.0, 2.0, 3.0, 4.0, 4.0, 5.0}},
      {"equal first and last epochs", {1.0, 1.0, 2.0, 3.0, 3.0}},
      {"all epochs equal", {7.0, 7.0, 7.0}},
      {"last epoch zero", {-3.0, -2.0, -1.0, 0.0}},
      {"infinite ends", {-kInf, 1.0, 2.0, kInf}},
      {"unsorted", {1.0, 5.0, 2.0, 8.0, 3.0, 9.0}},
      {"NaN epoch", {1.0, 2.0, kNaN, 4.0, 5.0}},
  };
  for (const auto& c : cases) {
    std::vector<Tconstrecord> records;
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      records.push_back({c.keys[i], 10.0 + static_cast<double>(i), 0.1 * static_cast<double>(i), 0.001,
                         0.2 * static_cast<double>(i), -0.3 * static_cast<double>(i)});
    std::vector<double> instants = {kNaN, kInf, -kInf, 0.0, -0.0};
    for (double k : c.keys) {
      if (std::isnan(k)) continue;
      instants.insert(instants.end(),
                      {k, std::nextafter(k, -kInf), std::nextafter(k, kInf), k - 0.25, k + 0.25});
    }
    // The records as the table holds them (in place, additions keep epoch
    // order and replace records of the same epoch).
    const auto compare = [&](const char* change) {
      const std::vector<Tconstrecord> held = vellamor::tconsnapshot();
      for (double t : instants) {
        const Tconstrecord shared = vellamor::gettconst(t);
        const Tconstrecord given = vellamor::gettconst(t, held);
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        ASSERT_TRUE(same(shared.ds50UTC, given.ds50UTC) && same(shared.taiMinusUTC, given.taiMinusUTC) &&
                    same(shared.polarX, given.polarX) && same(shared.polarY, given.polarY))
            << c.name << ", " << change << ", t " << t;
        ASSERT_TRUE(same(vellamor::utc2tai(t), vellamor::utc2tai(t, held)))
            << c.name << ", " << change << ", t " << t;
        ASSERT_TRUE(same(vellamor::utc2ut1(t), vellamor::utc2ut1(t, held)))
            << c.name << ", " << change << ", t " << t;
      }
    };
    vellamor::cleartcon();
    vellamor::updatetconarr(records);
    compare("table replaced");
    // The same records again in place, over a table that held others.
    vellamor::cleartcon();
    vellamor::updatetconarr(with_keys({-1e6}));
    vellamor::cleartcon();
    vellamor::tconaddrecs(records);
    compare("records added in place");
  }
  // An epoch moved in place by a record of the same epoch, the count
  // unchanged: 3.0 is then before it.
  vellamor::cleartcon();
  vellamor::updatetconarr(with_keys({1.0, 2.0, 3.0, 4.0}));
  vellamor::tconaddrec({3.0 + 5e-8, 1.0, 0.0, 0.0, 0.0, 0.0});
  ASSERT_EQ(vellamor::tconsnapshot().size(), 4u);
  for (double t : {3.0, 3.0 + 2e-8, 3.0 + 5e-8, 3.5}) {
    ASSERT_EQ(vellamor::utc2tai(t), vellamor::utc2tai(t, vellamor::tconsnapshot())) << "moved epoch, t " << t;
  }
}

// A small table of strictly ascending epochs spread enough that no two
// share a bucket carries a bucket index; a lookup through it must find the
// record the search over the same records given by the caller finds, above
// all at the buckets' edges, where rounding decides an instant's bucket.
TEST_F(TconLookup, BucketIndexOfSmallTablesFindsTheSearchesRecord) {
  struct Table {
    std::string name;
    std::vector<double> epochs;
  };
  std::vector<Table> tables = {
      {"leap seconds 1972-2017",
       {8036,  8218,  8402,  8767,  9132,  9497,  9863,  10228, 10593, 10958, 11505, 11870, 12235, 12966,
        13880, 14611, 14976, 15523, 15888, 16253, 16802, 17349, 17898, 20455, 21551, 22828, 23923, 24473}},
      {"two epochs", {-0.5, 0.5}},
      {"epochs one ulp apart", {1.0, std::nextafter(1.0, kInf), 2.0}},
  };
  std::mt19937_64 random(20261225);
  for (const std::size_t n : {2, 3, 5, 17, 40, 63, 64}) {
    for (int k = 0; k < 12; ++k) {
      // Spacings of one size, or spread over six orders of magnitude: both
      // tables that get the index and tables that do not.
      std::uniform_real_distribution<double> first(-3e4, 3e4), exponent(-3.0, k % 2 == 0 ? -2.9 : 3.0);
      Table table{"random " + std::to_string(n) + "/" + std::to_string(k), {first(random)}};
      while (table.epochs.size() < n)
        table.epochs.push_back(table.epochs.back() + std::pow(10.0, exponent(random)));
      tables.push_back(table);
    }
  }
  int indexed = 0;
  for (const Table& table : tables) {
    std::vector<Tconstrecord> records;
    for (std::size_t i = 0; i < table.epochs.size(); ++i)
      records.push_back(
          {table.epochs[i], 10.0 + static_cast<double>(i), 0.01 * static_cast<double>(i), 0.0, 0.0, 0.0});
    vellamor::Tconstdata probe;
    probe.recs = records;
    vellamor::detail::set_small_epochs(probe);
    if (table.name.starts_with("leap")) {
      EXPECT_GT(probe.smallBucketScale, 0.0) << table.name;
    }
    if (table.name.starts_with("epochs one ulp")) {
      EXPECT_EQ(probe.smallBucketScale, 0.0) << table.name;
    }
    indexed += probe.smallBucketScale > 0.0 ? 1 : 0;

    std::vector<double> instants = {kNaN, kInf, -kInf, 0.0, -1e300, 1e300};
    for (double e : table.epochs) {
      instants.insert(instants.end(), {e, std::nextafter(e, -kInf), std::nextafter(e, kInf), e - 0.3, e + 0.3});
    }
    for (std::size_t b = 0; probe.smallBucketScale > 0.0 && b <= vellamor::Tconstdata::kSmallBuckets; ++b) {
      double edge = probe.smallFirstEpoch + static_cast<double>(b) / probe.smallBucketScale;
      for (int step = 0; step < 3; ++step) edge = std::nextafter(edge, -kInf);
      for (int step = 0; step < 7; ++step, edge = std::nextafter(edge, kInf)) instants.push_back(edge);
    }
    std::uniform_real_distribution<double> inside(table.epochs.front() - 1.0, table.epochs.back() + 1.0);
    for (int i = 0; i < 200; ++i) instants.push_back(inside(random));

    vellamor::cleartcon();
    vellamor::updatetconarr(records);
    for (double t : instants) {
      const Tconstrecord shared = vellamor::gettconst(t);
      const Tconstrecord given = vellamor::gettconst(t, records);
      ASSERT_EQ(shared.ds50UTC, given.ds50UTC) << table.name << ", t " << t;
      ASSERT_EQ(shared.taiMinusUTC, given.taiMinusUTC) << table.name << ", t " << t;
      if (!std::isnan(t)) {
        ASSERT_EQ(vellamor::utc2tai(t), vellamor::utc2tai(t, records)) << table.name << ", t " << t;
      }
    }
  }
  // Both ways were taken.
  EXPECT_GT(indexed, 10);
  EXPECT_LT(indexed, static_cast<int>(tables.size()) - 10);
}

TEST_F(TconLookup, NonFiniteInstantsComeBackNonFinite) {
  TConAddOne(1000.0, 37.0, 0.1, 1.0, 0.0, 0.0);
  TConAddOne(2000.0, 38.0, 0.2, 1.0, 0.0, 0.0);
  for (double (*convert)(double) : {UTCToTAI, UTCToUT1, UTCToET, TAIToUTC, TAIToUT1}) {
    EXPECT_TRUE(std::isnan(convert(kNaN)));
    EXPECT_EQ(convert(kInf), kInf);
    EXPECT_EQ(convert(-kInf), -kInf);
  }
}

TEST_F(TconLookup, LeapSecondEpochNearestTheReference) {
  // Without a matching record: the instant of the date text
  // "2049365235959.999", to the last bit, which is 2049 day 365 23:59:59.999.
  const double fallback = vellamor::datestr2ds50("2049365235959.999");
  EXPECT_EQ(vellamor::getleapsecondtime(20000.0, 36.0), fallback);  // empty table
  EXPECT_NEAR(fallback, vellamor::tcomps2utc(365, 23, 59, 59.999, 2049), 1e-9);
  const double e1 = 1000.0, e2 = 2000.0, e3 = 3000.0;
  TConAddOne(e1, 35.0, 0, 0, 0, 0);
  TConAddOne(e2, 36.0, 0, 0, 0, 0);
  TConAddOne(e3, 37.0, 0, 0, 0, 0);
  // clang-format off
  const struct {
    double ref, offset, want;
  } kCases[] = {
      {2100.0, 36.0, e2},    // nearer the epoch at which 36 began
      {2900.0, 36.0, e3},    // nearer the epoch at which 37 began
      {2500.0, 36.0, e2},    // midway: the earlier
      {500.0, 37.0, e3},     // only the start of 37 is known
      {500.0, 35.0, e2},     // 35 began before the table: the start of 36
      {500.0, 34.0, e1},     // 34 is unknown: the start of 35
      {500.0, 40.0, fallback},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ref " << c.ref << " offset " << c.offset);
    EXPECT_EQ(vellamor::getleapsecondtime(c.ref, c.offset), c.want);
  }
}

TEST(TconExports, TimeConvFrToOnlyZeroes) {
  double times[3] = {1.0, 2.0, 3.0};
  TimeConvFrTo(1, 2, times);
  EXPECT_EQ(times[0], 0.0);
  EXPECT_EQ(times[1], 0.0);
  EXPECT_EQ(times[2], 0.0);
  TimeConvFrTo(0, 0, nullptr);
}

}  // namespace
