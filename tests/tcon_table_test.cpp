// SPDX-License-Identifier: BSD-3-Clause
// The shared timing-constants table: ordering and overwriting on addition,
// a batch against the same records added one by one, the repeat mark,
// storage growth and trimming, replacement, clearing with its log line, the
// queries and the C exports of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tcon/tcon_access.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr const char* kClearedLine = "TConRemoveAll: Deallocate TCon array successfully.";

// A record whose TAI - UTC tags it, so that a test can tell which survived.
Tconstrecord tagged(double epoch, double tag) { return {epoch, tag, 0.1 * tag, 0.001, 0.2, 0.3}; }

std::vector<double> epochs(const std::vector<Tconstrecord>& records) {
  std::vector<double> result;
  for (const auto& r : records) result.push_back(r.ds50UTC);
  return result;
}

std::vector<double> tags(const std::vector<Tconstrecord>& records) {
  std::vector<double> result;
  for (const auto& r : records) result.push_back(r.taiMinusUTC);
  return result;
}

class TconTable : public testing::Test {
 protected:
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }
};

TEST_F(TconTable, AdditionsKeepEpochOrderAndOverwriteWithinTolerance) {
  const double nearOne = 1.0 + 0.99e-7;  // differs from 1.0 by less than 1e-7
  const double belowFive = 5.0 - 0.5e-7;
  const double apartFromTwo = 2.0 + 1.5e-7;
  ASSERT_GE(apartFromTwo - 2.0, 1e-7);
  const struct {
    const char* name;
    std::vector<double> added;  // the i-th addition is tagged i
    std::vector<double> wantEpochs;
    std::vector<double> wantTags;
  } kCases[] = {
      {"out of order", {3.0, 1.0, 2.0}, {1.0, 2.0, 3.0}, {1, 2, 0}},
      {"same epoch replaces", {1.0, 2.0, 1.0}, {1.0, 2.0}, {2, 1}},
      {"within tolerance replaces, epoch included", {1.0, 2.0, nearOne}, {nearOne, 2.0}, {2, 1}},
      {"stored record just after the new epoch is replaced", {5.0, belowFive}, {belowFive}, {1}},
      {"1e-7 apart or more inserts", {2.0, apartFromTwo}, {2.0, apartFromTwo}, {0, 1}},
      {"front, middle and back", {10.0, 30.0, 5.0, 20.0, 40.0}, {5.0, 10.0, 20.0, 30.0, 40.0}, {2, 0, 3, 1, 4}},
      {"infinite epochs sort to the ends", {1.0, kInf, -kInf}, {-kInf, 1.0, kInf}, {2, 0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vellamor::cleartcon();
    for (std::size_t i = 0; i < c.added.size(); ++i)
      vellamor::tconaddrec(tagged(c.added[i], static_cast<double>(i)));
    const auto table = vellamor::tconsnapshot();
    EXPECT_EQ(epochs(table), c.wantEpochs);
    EXPECT_EQ(tags(table), c.wantTags);
  }
}

// The position search may be a binary search only while the epochs are known
// to be ascending; on records handed over unsorted, an addition must land
// where a scan from the first record puts it.
TEST_F(TconTable, AdditionToUnsortedRecordsFollowsTheScanFromTheStart) {
  const struct {
    std::vector<double> given;
    double added;
    std::vector<double> want;
  } kCases[] = {
      {{5.0, 1.0, 3.0}, 2.0, {2.0, 5.0, 1.0, 3.0}},  // 5 is the first later epoch
      {{5.0, 1.0, 3.0}, 6.0, {5.0, 1.0, 3.0, 6.0}},
      {{5.0, 1.0, 3.0}, 3.0, {3.0, 5.0, 1.0, 3.0}},  // 5 comes before the equal 3
      {{1.0, 3.0, 2.0}, 3.0, {1.0, 3.0, 2.0}},       // overwrites the first 3
      {{1.0, kNaN, 3.0}, 2.0, {1.0, kNaN, 2.0, 3.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "adding " << c.added);
    vellamor::cleartcon();
    std::vector<Tconstrecord> given;
    for (double e : c.given) given.push_back(tagged(e, 0));
    vellamor::updatetconarr(given);
    vellamor::tconaddrec(tagged(c.added, 1));
    const auto got = epochs(vellamor::tconsnapshot());
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        EXPECT_EQ(got[i], c.want[i]) << i;
      }
    }
  }
}

TEST_F(TconTable, OverwriteThatMovesAnEpochPastItsNeighbourKeepsTheOrder) {
  // Records handed over whole may lie closer than 1e-7 day; an overwrite of
  // the first with an epoch beyond the second must not leave them reversed.
  const double close = 1.0 + 0.5e-7, moved = 1.0 + 0.8e-7;
  vellamor::updatetconarr(std::vector<Tconstrecord>{tagged(1.0, 1), tagged(close, 2), tagged(2.0, 3)});
  vellamor::tconaddrec(tagged(moved, 9));
  const auto table = vellamor::tconsnapshot();
  EXPECT_EQ(epochs(table), (std::vector<double>{close, moved, 2.0}));
  EXPECT_EQ(tags(table), (std::vector<double>{2, 9, 3}));
  EXPECT_EQ(vellamor::gettconst(moved).taiMinusUTC, 9.0);
  EXPECT_EQ(vellamor::gettconst(moved - 1e-9).taiMinusUTC, 2.0);
}

// ---- A batch against the same records added one by one ----

// The whole table as the tests compare it: every record bit for bit, and the
// storage the additions leave.
struct TableState {
  std::vector<Tconstrecord> records;
  vellamor::detail::TconStorageState storage;
};

TableState table_state() { return {vellamor::tconsnapshot(), vellamor::detail::tcon_storage_state()}; }

// The first difference between two table states, or "".
std::string difference(const TableState& want, const TableState& got) {
  std::ostringstream text;
  if (want.records.size() != got.records.size()) {
    text << want.records.size() << " records wanted, " << got.records.size() << " got";
    return text.str();
  }
  for (std::size_t i = 0; i < want.records.size(); ++i) {
    if (std::memcmp(&want.records[i], &got.records[i], sizeof(Tconstrecord)) != 0) {
      text << "record " << i << ": want epoch " << want.records[i].ds50UTC << " tag "
           << want.records[i].taiMinusUTC << ", got epoch " << got.records[i].ds50UTC << " tag "
           << got.records[i].taiMinusUTC;
      return text.str();
    }
  }
  const auto& w = want.storage;
  const auto& g = got.storage;
  if (w.hasStorage != g.hasStorage || w.numRecs != g.numRecs || w.capacity != g.capacity ||
      w.ascending != g.ascending) {
    text << "storage: want capacity " << w.capacity << " ascending " << w.ascending << ", got capacity "
         << g.capacity << " ascending " << g.ascending;
  }
  return text.str();
}

// What the table held before the batch, built again the same way for each
// side of the comparison.
struct Start {
  std::vector<Tconstrecord> handedOver;  // updatetconarr: any order, NaN, close pairs
  std::vector<Tconstrecord> added;       // then tconaddrec one by one
  bool trimmed = false;
  void build() const {
    vellamor::cleartcon();
    if (!handedOver.empty()) vellamor::updatetconarr(handedOver);
    for (const auto& r : added) vellamor::tconaddrec(r);
    if (trimmed) vellamor::trimtimebuf();
  }
};

// Epochs that meet: a few days, each with exact repeats, neighbours within
// 1e-7 day and chains of them, -0.0, the infinities and, rarely, NaN.
class EpochSource {
 public:
  explicit EpochSource(uint64_t seed) : random_(seed) {}
  double next(bool allowNaN) {
    const int kind = pick(0, 99);
    if (kind < 2) return pick(0, 1) == 0 ? kInf : -kInf;
    if (kind < 3 && allowNaN) return kNaN;
    if (kind < 4) return -0.0;
    const double day = static_cast<double>(pick(0, 6));
    if (kind < 40) return day;
    // Offsets in steps of 0.3e-7 day: 0.3, 0.6, 0.9 within 1e-7, 1.2 not.
    return day + 0.3e-7 * static_cast<double>(pick(-5, 5));
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  std::mt19937_64 random_;
};

TEST_F(TconTable, BatchEndsExactlyAsTheRecordsAddedOneByOne) {
  int marked = 0;
  for (uint64_t trial = 0; trial < 3000; ++trial) {
    EpochSource epochs(trial);
    Start start;
    double tag = 0.0;
    const auto record = [&](double epoch) { return tagged(epoch, ++tag); };
    const int setup = epochs.pick(0, 3);  // empty, handed over, added, handed over then added
    if (setup == 1 || setup == 3) {
      for (int i = epochs.pick(0, 12); i > 0; --i) start.handedOver.push_back(record(epochs.next(true)));
    }
    if (setup >= 2) {
      for (int i = epochs.pick(0, 120); i > 0; --i) start.added.push_back(record(epochs.next(false)));
    }
    start.trimmed = epochs.pick(0, 1) == 1;
    std::vector<Tconstrecord> batch;
    for (int i = epochs.pick(1, 150); i > 0; --i) batch.push_back(record(epochs.next(trial % 7 == 0)));
    const int order = epochs.pick(0, 2);  // as drawn, ascending, descending
    const auto earlier = [](const Tconstrecord& a, const Tconstrecord& b) { return a.ds50UTC < b.ds50UTC; };
    if (order == 1) std::stable_sort(batch.begin(), batch.end(), earlier);
    if (order == 2) std::stable_sort(batch.rbegin(), batch.rend(), earlier);

    start.build();
    for (const auto& r : batch) vellamor::tconaddrec(r);
    const TableState oneByOne = table_state();
    start.build();
    vellamor::tconaddrecs(batch);
    const TableState together = table_state();
    ASSERT_EQ(difference(oneByOne, together), "")
        << "trial " << trial << ", setup " << setup << ", order " << order;
    // Where the repeat mark holds, adding the batch again changes no record.
    if (vellamor::tconrepeatmark(batch).repeatChangesNothing) {
      ++marked;
      for (const auto& r : batch) vellamor::tconaddrec(r);
      const TableState repeated = table_state();
      ASSERT_EQ(difference({together.records, repeated.storage}, repeated), "") << "repeat of trial " << trial;
    }
  }
  // Batches drawn from seven days are mostly near epochs: a few pass.
  EXPECT_GT(marked, 30);
}

TEST_F(TconTable, BatchOfManyRecordsInAnyOrderEndsAsOneByOne) {
  // Large enough that the storage doubles several times within the batch;
  // every third epoch repeats one, every seventh lies 0.5e-7 day after one.
  std::vector<Tconstrecord> batch;
  for (int i = 0; i < 5000; ++i) {
    const double day = 10000.0 + (i % 3 == 2 ? i - 1 : i) + (i % 7 == 6 ? 0.5e-7 : 0.0);
    batch.push_back(tagged(day, i));
  }
  std::mt19937_64 random(7);
  for (const char* order : {"ascending", "descending", "shuffled"}) {
    SCOPED_TRACE(order);
    if (std::string(order) == "descending") std::reverse(batch.begin(), batch.end());
    if (std::string(order) == "shuffled") std::shuffle(batch.begin(), batch.end(), random);
    for (const bool onStored : {false, true}) {
      const auto build = [&] {
        vellamor::cleartcon();
        if (onStored) {
          for (int i = 0; i < 3000; i += 2) vellamor::tconaddrec(tagged(11000.0 + i, -i));
        }
      };
      build();
      for (const auto& r : batch) vellamor::tconaddrec(r);
      const TableState oneByOne = table_state();
      build();
      vellamor::tconaddrecs(batch);
      EXPECT_EQ(difference(oneByOne, table_state()), "")
          << (onStored ? "onto stored records" : "into an empty table");
    }
  }
}

TEST_F(TconTable, RepeatMarkHoldsOnlyWhileARepeatChangesNothing) {
  const auto records_at = [](std::vector<double> epochs) {
    std::vector<Tconstrecord> records;
    for (std::size_t i = 0; i < epochs.size(); ++i)
      records.push_back(tagged(epochs[i], static_cast<double>(i)));
    return records;
  };
  // The mark may be withheld where a repeat would in fact change nothing;
  // it must never be given where a repeat changes the table.
  const struct {
    const char* name;
    std::vector<double> stored;
    std::vector<double> added;
    bool marked;
    bool repeatChanges;
  } kCases[] = {
      {"distinct days", {}, {3.0, 1.0, 2.0}, true, false},
      {"a day twice: the later record stays", {}, {1.0, 2.0, 1.0}, true, false},
      {"onto other records", {0.5, 1.5, 9.0}, {1.0, 2.0}, true, false},
      // 0, 0.9e-7 and 1.8e-7 each replace the one before; a repeat makes
      // the first a record of its own again.
      {"a chain of near epochs", {}, {0.0, 0.9e-7, 1.8e-7}, false, true},
      // 1.0 replaces the first of two stored records before it; a repeat
      // replaces the second.
      {"stored records within 1e-7 day stay beside", {1.0 - 0.6e-7, 1.0 - 0.3e-7}, {1.0}, false, true},
      {"two near epochs that replace each other", {}, {1.0 - 0.3e-7, 1.0 + 0.6e-7}, false, false},
      {"an infinite epoch is inserted again", {}, {1.0, kInf}, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tconstrecord> added = records_at(c.added);
    const auto build = [&] {
      vellamor::cleartcon();
      if (!c.stored.empty()) vellamor::updatetconarr(records_at(c.stored));
      vellamor::tconaddrecs(added);
      vellamor::trimtimebuf();
    };
    build();
    const TableState once = table_state();
    EXPECT_EQ(vellamor::tconrepeatmark(added).repeatChangesNothing, c.marked);
    for (const auto& r : added) vellamor::tconaddrec(r);
    const TableState repeated = table_state();
    // Records only: a repeat on a table trimmed to its count grows storage.
    const TableState onceWithRepeatedStorage{once.records, repeated.storage};
    EXPECT_EQ(difference(onceWithRepeatedStorage, repeated) != "", c.repeatChanges);
    // Repeating through the mark gives what the repeat gave, storage included.
    build();
    const vellamor::TconRepeatMark mark = vellamor::tconrepeatmark(added);
    EXPECT_EQ(vellamor::tconaddrecsagain(mark), c.marked);
    if (c.marked) {
      EXPECT_EQ(difference(repeated, table_state()), "");
    }
  }
  // Any change after the mark withdraws it.
  const std::vector<Tconstrecord> days = records_at({1.0, 2.0});
  for (const char* change : {"addition", "replacement", "clearing"}) {
    SCOPED_TRACE(change);
    vellamor::cleartcon();
    vellamor::tconaddrecs(days);
    const vellamor::TconRepeatMark mark = vellamor::tconrepeatmark(days);
    ASSERT_TRUE(mark.repeatChangesNothing);
    if (std::string(change) == "addition") vellamor::tconaddrec(tagged(5.0, 9));
    if (std::string(change) == "replacement") vellamor::updatetconarr(records_at({7.0, 8.0}));
    if (std::string(change) == "clearing") vellamor::cleartcon();
    EXPECT_FALSE(vellamor::tconaddrecsagain(mark));
  }
}

TEST_F(TconTable, StorageGrowsFromOneHundredAndTrimsOnlyWhenMostlySpare) {
  using vellamor::detail::tcon_storage_state;
  EXPECT_FALSE(tcon_storage_state().hasStorage);
  vellamor::tconaddrec(tagged(1.0, 0));
  EXPECT_TRUE(tcon_storage_state().hasStorage);
  EXPECT_EQ(tcon_storage_state().capacity, 100u);
  for (int i = 1; i < 100; ++i) vellamor::tconaddrec(tagged(1.0 + i, i));
  EXPECT_EQ(tcon_storage_state().capacity, 100u);
  vellamor::tconaddrec(tagged(101.0, 100));
  EXPECT_EQ(tcon_storage_state().capacity, 200u);
  const auto table = vellamor::tconsnapshot();
  ASSERT_EQ(table.size(), 101u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].ds50UTC, 1.0 + static_cast<double>(i));
    EXPECT_EQ(table[i].taiMinusUTC, static_cast<double>(i));
  }
  vellamor::trimtimebuf();  // 200 slots for 101 records: kept
  EXPECT_EQ(tcon_storage_state().capacity, 200u);

  vellamor::cleartcon();
  EXPECT_EQ(TConAddOne(5.0, 37.0, 0.0, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(tcon_storage_state().capacity, 1u);
  EXPECT_EQ(tcon_storage_state().numRecs, 1);
  // One by one through the export, growth stays geometric.
  for (int i = 1; i < 1000; ++i) ASSERT_EQ(TConAddOne(5.0 + i, 37.0, 0.0, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(tcon_storage_state().numRecs, 1000);
  EXPECT_LE(tcon_storage_state().capacity, 2000u);
}

TEST_F(TconTable, ReplacementTakesRecordsReachingLater) {
  const struct {
    const char* name;
    std::vector<double> before;  // added with tconaddrec; empty: no storage
    std::vector<double> given;
    std::vector<double> want;
  } kCases[] = {
      {"empty table takes them unsorted", {}, {3.0, 1.0, 2.0}, {3.0, 1.0, 2.0}},
      {"equal last epoch changes nothing", {1.0, 2.0, 5.0}, {4.0, 5.0}, {1.0, 2.0, 5.0}},
      {"earlier last epoch changes nothing", {1.0, 2.0, 5.0}, {7.0, 4.0}, {1.0, 2.0, 5.0}},
      {"later last epoch replaces all", {1.0, 2.0, 3.0, 4.0, 5.0}, {2.5, 6.0}, {2.5, 6.0}},
      {"zero records never replace records", {1.0}, {}, {1.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vellamor::cleartcon();
    for (double e : c.before) vellamor::tconaddrec(tagged(e, 0));
    std::vector<Tconstrecord> given;
    for (double e : c.given) given.push_back(tagged(e, 1));
    vellamor::updatetconarr(given);
    EXPECT_EQ(epochs(vellamor::tconsnapshot()), c.want);
  }
}

TEST_F(TconTable, ClearingLogsOnlyWhenThereWasStorage) {
  vellamor_test::TraceLogCapture log;
  EXPECT_EQ(TConRemoveAll(), 0);  // never had storage
  EXPECT_TRUE(log.texts().empty());

  EXPECT_EQ(TConAddOne(100.0, 37.0, 0.0, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(IsTConFileLoaded(), 1);  // a single record counts as loaded
  EXPECT_EQ(TConRemoveAll(), 0);
  EXPECT_EQ(IsTConFileLoaded(), 0);
  EXPECT_EQ(TConRemoveAll(), 0);  // already cleared
  EXPECT_EQ(log.texts(), (std::vector<std::string>{kClearedLine}));

  // Zero records handed over leave storage without records: not loaded, but
  // clearing it is a release and is logged.
  vellamor::updatetconarr({});
  EXPECT_EQ(IsTConFileLoaded(), 0);
  EXPECT_TRUE(vellamor::detail::tcon_storage_state().hasStorage);
  EXPECT_EQ(TConRemoveAll(), 0);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{kClearedLine, kClearedLine}));
  EXPECT_EQ(log.lines().back().level, "INFO");
}

TEST_F(TconTable, TimeSpanReportsCountAndEndEpochs) {
  const struct {
    std::vector<double> added;
    int32_t count;
    double first, last;
  } kCases[] = {{{}, 0, 0.0, 0.0}, {{250.5}, 1, 250.5, 250.5}, {{30.0, 10.0, 20.0}, 3, 10.0, 30.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.count << " records");
    vellamor::cleartcon();
    for (double e : c.added) TConAddOne(e, 37.0, 0.0, 0.0, 0.0, 0.0);
    int32_t count = -1;
    double first = -1.0, last = -1.0;
    TConTimeSpan(&count, &first, &last);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    TConTimeSpan(nullptr, nullptr, nullptr);  // skipped, no crash
  }
}

TEST_F(TconTable, AddOneConvertsTheRateAndRefusesNonFiniteEpochs) {
  vellamor_test::TraceLogCapture log;
  ASSERT_EQ(TConAddOne(1000.0, 37.0, -0.2, 1.5, 0.1, 0.25), 0);
  EXPECT_EQ(vellamor::tconsnapshot().at(0).ut1Rate, 1.5 * 0.001);
  double tai = 0, ut1 = 0, rate = 0, x = 0, y = 0;
  UTCToTConRec(1000.0, &tai, &ut1, &rate, &x, &y);
  EXPECT_EQ(tai, 37.0);
  EXPECT_EQ(ut1, -0.2);
  EXPECT_DOUBLE_EQ(rate, 1.5);
  EXPECT_EQ(x, 0.1);
  EXPECT_EQ(y, 0.25);

  for (double epoch : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(testing::Message() << "epoch " << epoch);
    EXPECT_EQ(TConAddOne(epoch, 36.0, 0.0, 0.0, 0.0, 0.0), 2);
    EXPECT_EQ(epochs(vellamor::tconsnapshot()), std::vector<double>{1000.0});
  }
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.text.rfind("TConAddOne: ", 0), 0u) << line.text;
  }
  // Other values are stored unchecked.
  EXPECT_EQ(TConAddOne(2000.0, kNaN, kInf, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(vellamor::tconsnapshot().size(), 2u);
}

TEST(TconTableDeathTest, AllocationFailureStopsWithTheByteCount) {
  testing::GTEST_FLAG(death_test_style) = "fast";
  vellamor_test::TraceLogCapture log;
  EXPECT_DEATH(vellamor::detail::stop_allocation_failed(4800), "Error allocating 4800 bytes");
  EXPECT_EQ(log.texts(), std::vector<std::string>{"tconaddrec: Error allocating 4800 bytes"});
}

TEST_F(TconTable, WriterWaitsForTheReadersInTheTable) {
  // Also after an endread without a beginread, which must not open the
  // next access to writers.
  const struct {
    const char* name;
    bool unbalancedEndFirst;
  } kCases[] = {{"a reader in the table", false}, {"after an unbalanced endread", true}};
  for (const auto& c : kCases) {
    vellamor::cleartcon();
    vellamor::tconaddrec(tagged(1.0, 0));
    if (c.unbalancedEndFirst) vellamor::endread();
    std::atomic<bool> added{false};
    std::thread writer;
    {
      const vellamor::TconReader reader;
      writer = std::thread([&] {
        vellamor::tconaddrec(tagged(2.0, 1));
        added = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(added.load()) << c.name << ": the writer changed the table under a reader";
    }
    writer.join();
    EXPECT_TRUE(added.load()) << c.name;
    EXPECT_EQ(vellamor::tconsnapshot().size(), 2u) << c.name;
  }
}

TEST_F(TconTable, FreeingATableLeavesItWithoutStorage) {
  vellamor::Tconstdata table;
  table.recs.assign(3, Tconstrecord{});
  table.hasStorage = true;
  table.ascending = false;
  vellamor::freetconstdata(table);
  EXPECT_EQ(table.numRecs(), 0);
  EXPECT_EQ(table.recs.capacity(), 0u);
  EXPECT_FALSE(table.hasStorage);
  EXPECT_TRUE(table.ascending);
}

}  // namespace
