// Readers converting while writers add, trim, replace and clear: every answer
// a reader gets must be one that some whole table state gives. Run under
// ThreadSanitizer in CI; the run is bounded in time, not in iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <latch>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;

constexpr double kDay = 86400.0;
constexpr int kRecords = 300;
constexpr double kFirstEpoch = 20000.0;
constexpr int kReaders = 8;
constexpr int kWriters = 2;
constexpr auto kRunTime = std::chrono::milliseconds(2500);

// Record i: daily epochs; the other fields follow from the index, so that a
// reader can tell a whole record from a mix of two. Polar motion is linear in
// the epoch, so interpolating between any two records of any table state
// gives the same line.
double tai_of(int i) { return 10.0 + i % 29; }
Tconstrecord record(int i) {
  const double epoch = kFirstEpoch + i;
  return {epoch, tai_of(i), 1e-3 * i, 1e-5 * i, 0.01 * (epoch - kFirstEpoch) + 1.0,
          -0.02 * (epoch - kFirstEpoch) + 3.0};
}
double polar_x_line(double t) { return 0.01 * (t - kFirstEpoch) + 1.0; }
double polar_y_line(double t) { return -0.02 * (t - kFirstEpoch) + 3.0; }

// The index of the record a ds50UTC belongs to, or -1.
int index_of(double epoch) {
  const double i = epoch - kFirstEpoch;
  if (!(i >= 0 && i < kRecords) || i != std::floor(i)) return -1;
  return static_cast<int>(i);
}

struct Failure {
  std::atomic<int> count{0};
  std::string first;  // written once, by the thread that counted 1
  void report(const std::string& what) {
    if (count.fetch_add(1) == 0) first = what;
  }
};

void check_record(const Tconstrecord& r, double t, Failure& failure) {
  if (r.ds50UTC == 0.0 && r.taiMinusUTC == 0.0 && r.ut1MinusUTC == 0.0 && r.ut1Rate == 0.0 &&
      r.polarX == 0.0 && r.polarY == 0.0) {
    return;  // the empty table
  }
  const int i = index_of(r.ds50UTC);
  if (i < 0) return failure.report("epoch not of any record: " + std::to_string(r.ds50UTC));
  const Tconstrecord want = record(i);
  if (r.taiMinusUTC != want.taiMinusUTC || r.ut1MinusUTC != want.ut1MinusUTC || r.ut1Rate != want.ut1Rate) {
    return failure.report("fields of two records mixed at epoch " + std::to_string(r.ds50UTC));
  }
  const bool ownPolar = r.polarX == want.polarX && r.polarY == want.polarY;
  const bool interpolated =
      std::abs(r.polarX - polar_x_line(t)) < 1e-9 && std::abs(r.polarY - polar_y_line(t)) < 1e-9;
  if (!ownPolar && !interpolated) failure.report("polar motion of no table state at " + std::to_string(t));
}

void check_tai(double t, double tai, Failure& failure) {
  if (tai == t) return;  // the empty table
  for (int offset = 10; offset < 39; ++offset) {
    if (tai == offset / kDay + t) return;
  }
  failure.report("UTCToTAI gave an offset of no record at " + std::to_string(t));
}

void check_snapshot(const std::vector<Tconstrecord>& table, Failure& failure) {
  for (std::size_t k = 0; k < table.size(); ++k) {
    const int i = index_of(table[k].ds50UTC);
    if (i < 0 || table[k].taiMinusUTC != tai_of(i) || table[k].polarY != record(i).polarY) {
      return failure.report("snapshot holds a record of no table state");
    }
    if (k > 0 && !(table[k - 1].ds50UTC < table[k].ds50UTC)) {
      return failure.report("snapshot out of order");
    }
  }
}

TEST(TconConcurrency, ReadersSeeOnlyWholeTableStates) {
  vellamor::cleartcon();
  std::vector<Tconstrecord> all;
  for (int i = 0; i < kRecords; ++i) all.push_back(record(i));

  std::atomic<bool> stop{false};
  std::atomic<long> conversions{0}, writerRounds{0};
  Failure failure;
  std::latch start(kReaders + kWriters + 1);
  std::vector<std::thread> threads;

  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      std::mt19937_64 random(100 + r);
      std::uniform_real_distribution<double> instant(kFirstEpoch - 5.0, kFirstEpoch + kRecords + 5.0);
      long done = 0;
      start.arrive_and_wait();
      while (!stop.load(std::memory_order_relaxed)) {
        const double t = instant(random);
        check_record(vellamor::gettconst(t), t, failure);
        check_tai(t, UTCToTAI(t), failure);
        const double back = TAIToUTC(t);
        if (!(std::abs(back - t) < 40.0 / kDay)) failure.report("TAIToUTC off by more than any offset");
        int32_t count = 0;
        double first = 0, last = 0;
        TConTimeSpan(&count, &first, &last);
        if (count < 0 || count > kRecords || (count == 0 ? first != 0.0 || last != 0.0 : first > last)) {
          failure.report("time span of no table state");
        }
        if (++done % 64 == 0) check_snapshot(vellamor::tconsnapshot(), failure);
      }
      conversions += done;
    });
  }

  // Writer 0: clears, then adds every record one by one in a shuffled order
  // (each addition moves the records after it), trimming as it goes.
  threads.emplace_back([&] {
    std::mt19937_64 random(1);
    std::vector<int> order(kRecords);
    for (int i = 0; i < kRecords; ++i) order[i] = i;
    start.arrive_and_wait();
    while (!stop.load(std::memory_order_relaxed)) {
      vellamor::cleartcon();
      std::shuffle(order.begin(), order.end(), random);
      for (int i : order) {
        if (stop.load(std::memory_order_relaxed)) break;
        const Tconstrecord r = record(i);
        vellamor::tconaddone(r);  // what TConAddOne does, with the rate already in s/day
      }
      ++writerRounds;
    }
  });
  // Writer 1: replaces the whole table, overwrites records, trims, clears.
  threads.emplace_back([&] {
    std::mt19937_64 random(2);
    start.arrive_and_wait();
    while (!stop.load(std::memory_order_relaxed)) {
      vellamor::updatetconarr(all);
      for (int k = 0; k < 20; ++k) vellamor::tconaddrec(record(static_cast<int>(random() % kRecords)));
      vellamor::trimtimebuf();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      vellamor::cleartcon();
      vellamor::updatetconarr(std::span<const Tconstrecord>(all).first(1 + random() % kRecords));
      ++writerRounds;
    }
  });

  start.arrive_and_wait();
  std::this_thread::sleep_for(kRunTime);
  stop = true;
  for (auto& t : threads) t.join();
  vellamor::cleartcon();

  EXPECT_EQ(failure.count.load(), 0) << failure.first;
  EXPECT_GT(conversions.load(), 0);
  EXPECT_GT(writerRounds.load(), 0);
  std::printf("%ld lookups, %ld writer rounds\n", conversions.load(), writerRounds.load());
}

}  // namespace
