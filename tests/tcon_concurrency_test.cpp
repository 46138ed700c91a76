// SPDX-License-Identifier: BSD-3-Clause
// Readers converting while writers add, trim, replace and clear: every answer
// a reader gets must be one that some whole table state gives. Each test runs
// with both ways of reader entry (announced, where the system call for the
// writer's heavy fence exists, and counted, the fallback). A writer that does
// not wait for its readers, deliberately broken, shows that the checks catch
// a broken protocol. Run under ThreadSanitizer in CI (all but the broken
// writer, which races on purpose); the runs are bounded in time, not in
// iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tcon/tcon_access.h"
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
// Within the run, writers keep writing for kBusyTime, then pause kQuietTime.
constexpr auto kBusyTime = std::chrono::milliseconds(80);
constexpr auto kQuietTime = std::chrono::milliseconds(20);

// Record i: daily epochs; the other fields follow from the index, so that a
// reader can tell a whole record from a mix of two. Polar motion is linear in
// the epoch, so interpolating between any two records of any table state
// gives the same line.
double tai_of(int i) { return 10.0 + i % 29; }
Tconstrecord record(int i) {
  const double epoch = kFirstEpoch + i;
  return {epoch,
          tai_of(i),
          1e-3 * i,
          1e-5 * i,
          0.01 * (epoch - kFirstEpoch) + 1.0,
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
  if (r.ds50UTC == 0.0 && r.taiMinusUTC == 0.0 && r.ut1MinusUTC == 0.0 && r.ut1Rate == 0.0 && r.polarX == 0.0 &&
      r.polarY == 0.0) {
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

// Which way readers enter: announced where the system call for the writer's
// heavy fence exists, counted only (as the library behaves without it), or
// in a process where the system call really fails (see below).
enum class Entry { kAnnouncedWherePossible, kCountedOnly, kWithoutMembarrier };

void PrintTo(Entry entry, std::ostream* out) {
  *out << (entry == Entry::kCountedOnly         ? "counted only"
           : entry == Entry::kWithoutMembarrier ? "without membarrier"
                                                : "announced where possible");
}

std::string entry_name(const testing::TestParamInfo<Entry>& info) {
  return info.param == Entry::kCountedOnly         ? "CountedOnly"
         : info.param == Entry::kWithoutMembarrier ? "WithoutMembarrier"
                                                   : "AnnouncedWherePossible";
}

// The process without membarrier: the test runs again in a fresh process of
// its own (nothing there has asked for the system call yet), which installs
// a seccomp filter failing membarrier with ENOSYS before the test starts.
constexpr const char* kWithoutMembarrierVariable = "VELLAMOR_TEST_WITHOUT_MEMBARRIER";
constexpr int kNoSeccompExit = 77;

bool install_membarrier_filter() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_membarrier, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 && syscall(__NR_membarrier, 0, 0, 0) == -1 &&
         errno == ENOSYS;
}

// In the test process for kWithoutMembarrier: runs this test in the child
// process and reports its outcome; true when the caller is that child (or
// the entry is another one) and should run the test itself.
bool runs_here(Entry entry) {
  if (entry != Entry::kWithoutMembarrier || std::getenv(kWithoutMembarrierVariable) != nullptr) return true;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv(kWithoutMembarrierVariable, "1", 1);
    execl("/proc/self/exe", "tcon_concurrency_test", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoSeccompExit) {
    ADD_FAILURE() << "no seccomp filter could be installed here";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run without membarrier failed, status " << status;
  }
  return false;
}

// Sets the way of entry for the life of the object.
class ReaderEntry {
 public:
  explicit ReaderEntry(Entry entry) {
    if (entry == Entry::kWithoutMembarrier && !install_membarrier_filter()) _exit(kNoSeccompExit);
    vellamor::detail::use_counted_readers_only(entry == Entry::kCountedOnly);
  }
  ~ReaderEntry() { vellamor::detail::use_counted_readers_only(false); }
  ReaderEntry(const ReaderEntry&) = delete;
  ReaderEntry& operator=(const ReaderEntry&) = delete;
};

// Samples, while the object lives, whether readers entered the announced way
// and the counted way: a run meant to cover both must have seen both.
class EntrySampler {
 public:
  EntrySampler()
      : thread_([this] {
          while (!stop_.load()) {
            (vellamor::detail::reader_protocol_state().announcing ? announced_ : counted_) = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  ~EntrySampler() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Both ways seen, where both exist; never the announced way without the
  // system call (or with readers kept counted).
  void expect_both(Entry entry) {
    finish();
    const bool fence = vellamor::detail::reader_protocol_state().heavyFenceAvailable;
    EXPECT_TRUE(counted_.load());
    if (entry == Entry::kWithoutMembarrier) {
      EXPECT_FALSE(fence) << "the heavy fence works without membarrier";
    }
    if (entry == Entry::kAnnouncedWherePossible && fence) {
      EXPECT_TRUE(announced_.load()) << "readers never went back to the announced way";
    } else {
      EXPECT_FALSE(announced_.load()) << "readers announced without a heavy fence to order them";
    }
  }

 private:
  std::atomic<bool> stop_{false}, announced_{false}, counted_{false};
  std::thread thread_;
};

class TconConcurrency : public testing::TestWithParam<Entry> {};

TEST_P(TconConcurrency, ReadersSeeOnlyWholeTableStates) {
  if (!runs_here(GetParam())) return;
  const ReaderEntry entry(GetParam());
  vellamor::cleartcon();
  std::vector<Tconstrecord> all;
  for (int i = 0; i < kRecords; ++i) all.push_back(record(i));

  std::atomic<bool> stop{false}, pause{false};
  std::atomic<long> conversions{0}, writerRounds{0};
  const auto pause_while_quiet = [&] {
    while (pause.load() && !stop.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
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
        pause_while_quiet();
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
      pause_while_quiet();
      vellamor::cleartcon();
      vellamor::updatetconarr(std::span<const Tconstrecord>(all).first(1 + random() % kRecords));
      ++writerRounds;
    }
  });

  start.arrive_and_wait();
  EntrySampler sampler;
  // Now and then both writers pause long enough (also under a sanitizer)
  // for the readers to go back to the announced way.
  for (const auto end = std::chrono::steady_clock::now() + kRunTime; std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(kBusyTime);
    pause = true;
    std::this_thread::sleep_for(kQuietTime);
    pause = false;
  }
  stop = true;
  for (auto& t : threads) t.join();
  sampler.expect_both(GetParam());
  vellamor::cleartcon();

  EXPECT_EQ(failure.count.load(), 0) << failure.first;
  EXPECT_GT(conversions.load(), 0);
  EXPECT_GT(writerRounds.load(), 0);
  std::printf("%ld lookups, %ld writer rounds\n", conversions.load(), writerRounds.load());
}

// ---- Overwrites in place, and the broken writer ----

// A table whose records are overwritten in place, one record per writer
// access, in a fixed shuffled order: the m-th access (m = 1, 2, ...) writes
// record order[(m - 1) % kRecords] with the stamp m in ut1MinusUTC. A whole
// table state after M accesses is then fully determined by M, and a snapshot
// that mixes states shows it: its largest stamp M must give every other
// record's stamp. The storage never moves (the table has room to spare and
// nothing trims it), so readers of a broken protocol read records being
// written but never freed memory.
class StampedTable {
 public:
  StampedTable() : order_(kRecords) {
    for (int i = 0; i < kRecords; ++i) order_[i] = i;
    std::shuffle(order_.begin(), order_.end(), std::mt19937_64(7));
    position_.resize(kRecords);
    for (int k = 0; k < kRecords; ++k) position_[order_[k]] = k;
    vellamor::cleartcon();
    // Adding one by one leaves room beyond the last record, so overwrites
    // never grow the storage.
    for (int i = 0; i < kRecords; ++i) vellamor::tconaddrec(stamped(i, 0));
  }
  ~StampedTable() { vellamor::cleartcon(); }

  Tconstrecord stamped(int i, long stamp) const {
    const double epoch = kFirstEpoch + i;
    return {epoch, 37.0, static_cast<double>(stamp), 0.0, static_cast<double>(stamp), 0.0};
  }
  // The writer's access number m.
  void write(long m) const { vellamor::tconaddrec(stamped(order_[(m - 1) % kRecords], m)); }

  // The stamp record i holds once the table has taken M accesses: the last
  // m <= M that wrote it, 0 if none did.
  long stamp_after(int i, long M) const {
    const long k = position_[i];  // written by m = k + 1, k + 1 + kRecords, ...
    if (M < k + 1) return 0;
    return k + 1 + (M - k - 1) / kRecords * kRecords;
  }

  void check(const std::vector<Tconstrecord>& snapshot, Failure& failure) const {
    if (snapshot.size() != static_cast<std::size_t>(kRecords)) {
      return failure.report("snapshot of " + std::to_string(snapshot.size()) + " records");
    }
    long M = 0;
    for (const Tconstrecord& r : snapshot) M = std::max(M, static_cast<long>(r.ut1MinusUTC));
    for (int i = 0; i < kRecords; ++i) {
      const Tconstrecord& r = snapshot[i];
      const auto stamp = static_cast<long>(r.ut1MinusUTC);
      if (r.polarX != r.ut1MinusUTC) {
        return failure.report("record " + std::to_string(i) + " torn: stamp " + std::to_string(stamp) +
                              ", polar motion of stamp " + std::to_string(static_cast<long>(r.polarX)));
      }
      if (stamp != stamp_after(i, M)) {
        return failure.report("snapshot of no table state: record " + std::to_string(i) + " has stamp " +
                              std::to_string(stamp) + ", state " + std::to_string(M) + " gives " +
                              std::to_string(stamp_after(i, M)));
      }
    }
  }

 private:
  std::vector<int> order_;
  std::vector<long> position_;
};

// Readers take snapshots while one writer overwrites; stops at the first
// failure or after runTime. Returns the number of failures.
int snapshots_during_overwrites(Entry entry, std::chrono::milliseconds runTime, std::string& firstFailure) {
  const StampedTable table;
  std::atomic<bool> stop{false};
  std::atomic<long> snapshots{0};
  Failure failure;
  std::latch start(kReaders + 2);
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      long done = 0;
      while (!stop.load(std::memory_order_relaxed) && failure.count.load() == 0) {
        table.check(vellamor::tconsnapshot(), failure);
        ++done;
        // Quick reads in between, so that readers soon find the table quiet
        // while the writer pauses, also under a sanitizer.
        for (int k = 0; k < 16; ++k) static_cast<void>(IsTConFileLoaded());
      }
      snapshots += done;
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // Pauses by the clock, as the writers above: a count of writes between
    // pauses takes far longer under a sanitizer on a busy machine, and the
    // readers might then never find the table quiet.
    auto busySince = std::chrono::steady_clock::now();
    for (long m = 1; !stop.load(std::memory_order_relaxed) && failure.count.load() == 0; ++m) {
      table.write(m);
      if (std::chrono::steady_clock::now() - busySince >= kBusyTime) {
        std::this_thread::sleep_for(kQuietTime);
        busySince = std::chrono::steady_clock::now();
      }
    }
  });
  start.arrive_and_wait();
  EntrySampler sampler;
  const auto deadline = std::chrono::steady_clock::now() + runTime;
  while (std::chrono::steady_clock::now() < deadline && failure.count.load() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  for (auto& t : threads) t.join();
  if (failure.count.load() == 0) sampler.expect_both(entry);
  EXPECT_GT(snapshots.load(), 0);
  firstFailure = failure.first;
  return failure.count.load();
}

TEST_P(TconConcurrency, SnapshotsDuringOverwritesAreWholeTableStates) {
  if (!runs_here(GetParam())) return;
  const ReaderEntry entry(GetParam());
  std::string first;
  EXPECT_EQ(snapshots_during_overwrites(GetParam(), std::chrono::milliseconds(1500), first), 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Entries, TconConcurrency,
                         testing::Values(Entry::kAnnouncedWherePossible, Entry::kCountedOnly,
                                         Entry::kWithoutMembarrier),
                         entry_name);

// The same readers against a writer that changes records without waiting
// for the readers inside the table must find a snapshot of no table state:
// the checks above would catch a protocol that let this happen.
class TconBrokenWriter : public testing::TestWithParam<Entry> {};

TEST_P(TconBrokenWriter, IsCaught) {
  const ReaderEntry entry(GetParam());
  vellamor::detail::break_writer_wait(true);
  std::string first;
  const int failures = snapshots_during_overwrites(GetParam(), std::chrono::seconds(20), first);
  vellamor::detail::break_writer_wait(false);
  EXPECT_GT(failures, 0) << "a writer that ignores its readers went unnoticed";
  std::printf("caught: %s\n", first.c_str());
}

INSTANTIATE_TEST_SUITE_P(Entries, TconBrokenWriter,
                         testing::Values(Entry::kAnnouncedWherePossible, Entry::kCountedOnly), entry_name);

}  // namespace
