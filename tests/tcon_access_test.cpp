// SPDX-License-Identifier: BSD-3-Clause
// The table's access protocol where a mistake would hang a program rather
// than give a wrong answer: reader access nested on one thread while a writer
// waits, a thread that ends inside reader access, slots handed back at thread
// exit, and fork() while other threads read, write, load, log, use the 6P
// card and read through a file channel. Scenarios that hung before run in a child process with a deadline,
// so that a hang fails the test instead of stopping the run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <latch>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"
#include "tcon/tcon_access.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;
using namespace std::chrono_literals;

constexpr double kDay = 86400.0;

using vellamor_test::in_child;
using vellamor_test::Outcome;
using vellamor_test::outcome_name;
using vellamor_test::reap;

Tconstrecord leap(double epoch, double taiMinusUTC) { return {epoch, taiMinusUTC, 0, 0, 0, 0}; }

TEST(TconAccess, NestedReaderAccessDoesNotWaitForAWaitingWriter) {
  // The writer waits for this thread's outer access; the inner lookups join
  // it instead of waiting for the writer (which would wait for ever).
  const Outcome outcome = in_child(10s, [] {
    vellamor::cleartcon();
    vellamor::tconaddrec(leap(100.0, 10.0));
    std::atomic<bool> writing{false}, added{false};
    std::thread writer;
    bool inner = false;
    {
      const vellamor::TconReader reader;
      writer = std::thread([&] {
        writing = true;
        vellamor::tconaddrec(leap(200.0, 11.0));
        added = true;
      });
      while (!writing) std::this_thread::yield();
      std::this_thread::sleep_for(50ms);  // the writer is waiting for this reader now
      inner = UTCToTAI(150.0) == 150.0 + 10.0 / kDay && vellamor::tconsnapshot().size() == 1 && !added;
    }
    writer.join();
    return inner && added && UTCToTAI(250.0) == 250.0 + 11.0 / kDay;
  });
  EXPECT_EQ(outcome, Outcome::kPassed) << outcome_name(outcome);
}

TEST(TconAccess, AThreadEndingInsideReaderAccessDoesNotHoldWritersUp) {
  const Outcome outcome = in_child(10s, [] {
    std::thread([] { vellamor::beginread(); }).join();  // no endread: a caller's mistake
    vellamor::tconaddrec(leap(100.0, 10.0));
    return UTCToTAI(150.0) == 150.0 + 10.0 / kDay;
  });
  EXPECT_EQ(outcome, Outcome::kPassed) << outcome_name(outcome);
}

TEST(TconAccess, SlotsOfEndedThreadsAreReused) {
  using vellamor::detail::reader_protocol_state;
  vellamor::cleartcon();
  vellamor::tconaddrec(leap(100.0, 10.0));
  static_cast<void>(UTCToTAI(150.0));  // this thread's own slot
  const auto before = reader_protocol_state();

  // Many threads one after another: one slot, handed back each time.
  for (int i = 0; i < 2000; ++i) {
    std::thread([] { static_cast<void>(UTCToTAI(150.0)); }).join();
  }
  EXPECT_EQ(reader_protocol_state().slotBlocks, before.slotBlocks);
  EXPECT_EQ(reader_protocol_state().ownedSlots, before.ownedSlots);

  // Many at once: more blocks, each thread its own slot; all handed back.
  constexpr int kAtOnce = 3 * static_cast<int>(vellamor::detail::kSlotsPerBlock);
  std::latch inside(kAtOnce + 1), leave(kAtOnce + 1);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAtOnce; ++i) {
    threads.emplace_back([&] {
      {
        const vellamor::TconReader reader;
        if (UTCToTAI(150.0) != 150.0 + 10.0 / kDay) ++wrong;
        inside.arrive_and_wait();
      }
      leave.arrive_and_wait();
    });
  }
  inside.arrive_and_wait();
  const auto during = reader_protocol_state();
  EXPECT_GE(during.slotBlocks, 3u);
  EXPECT_EQ(during.ownedSlots, before.ownedSlots + kAtOnce);
  leave.arrive_and_wait();
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(reader_protocol_state().ownedSlots, before.ownedSlots);
  vellamor::cleartcon();
}

// ---- fork() ----

// A process as busy as one can be with the library: readers converting, a
// writer clearing, loading a file (records and a 6P line), replacing and
// overwriting, threads setting and reading the 6P card, looking up named
// mutexes and logging, and reading a file through a channel. Every table state it goes through is a set of the
// file's records in ascending order.
class BusyProcess {
 public:
  static constexpr int32_t kBusyChannel = 61;

  BusyProcess() {
    Set6P(0, 1, 27154.0, 1440.0, 60.0);
    std::array<char, 513> line{};
    Get6PCardLine(line.data());
    std::string text(line.data(), 80);
    text += "\n";
    std::ifstream excerpt(VELLAMOR_TEST_DATA_DIR "/c04_excerpt.tcon");
    text += std::string(std::istreambuf_iterator<char>(excerpt), {});
    file_ = dir_.write("busy.tcon", text);
    bulk_ = dir_.write("bulk.txt", std::string(std::size_t{1} << 20, 'b'));
    vellamor::cleartcon();
    if (VellamorLoadFile(file_.c_str()) != 0) std::abort();
    records_ = vellamor::tconsnapshot();
    if (records_.size() < 100) std::abort();
    for (const Tconstrecord& r : records_) byEpoch_[r.ds50UTC] = r;
  }
  ~BusyProcess() { stop(); }

  void start() {
    const double from = records_.front().ds50UTC, to = records_.back().ds50UTC;
    for (int r = 0; r < 4; ++r) {
      threads_.emplace_back([this, r, from, to] {
        std::mt19937_64 random(r);
        std::uniform_real_distribution<double> instant(from - 5.0, to + 5.0);
        double sum = 0.0;
        while (!stop_.load(std::memory_order_relaxed)) sum += UTCToUT1(instant(random));
        sink_ += sum;
      });
    }
    threads_.emplace_back([this] {
      std::mt19937_64 random(9);
      while (!stop_.load(std::memory_order_relaxed)) {
        TConRemoveAll();
        VellamorLoadFile(file_.c_str());
        vellamor::tconaddrec(records_[random() % records_.size()]);
        TConRemoveAll();
        vellamor::updatetconarr(std::span<const Tconstrecord>(records_).first(1 + random() % records_.size()));
        vellamor::trimtimebuf();
      }
    });
    threads_.emplace_back([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        Set6P(0, 1, 27154.0, 1440.0, 60.0);
        int32_t a = 0, b = 0;
        double c = 0, d = 0, e = 0;
        Get6P(&a, &b, &c, &d, &e);
      }
    });
    threads_.emplace_back([this] {
      for (int i = 0; !stop_.load(std::memory_order_relaxed); ++i) {
        static_cast<void>(orvinta::namedmutex("busy-" + std::to_string(i % 16)));
        orvinta::traceloginfo("busy: a line from the logging thread");
      }
    });
    threads_.emplace_back([this] {
      // Most of its time inside filereadall, the channel's mutex held.
      std::string content;
      while (!stop_.load(std::memory_order_relaxed)) {
        orvinta::fileopen(kBusyChannel, bulk_, orvinta::kModeRead);
        orvinta::filereadall(kBusyChannel, content);
        orvinta::fileclose(kBusyChannel);
      }
    });
  }
  void stop() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  // What a child checks: the table is one whole state (ascending epochs,
  // each record exactly one of the file's), then every kind of call works.
  int child_checks() const {
    const std::vector<Tconstrecord> table = vellamor::tconsnapshot();
    for (std::size_t k = 0; k < table.size(); ++k) {
      const auto found = byEpoch_.find(table[k].ds50UTC);
      if (found == byEpoch_.end() || std::memcmp(&found->second, &table[k], sizeof(Tconstrecord)) != 0)
        return 2;
      if (k > 0 && !(table[k - 1].ds50UTC < table[k].ds50UTC)) return 3;
    }
    const Tconstrecord& r = records_[records_.size() / 2];
    static_cast<void>(UTCToTAI(r.ds50UTC));
    if (TConRemoveAll() != 0 || TConAddOne(r.ds50UTC, r.taiMinusUTC, 0, 0, 0, 0) != 0) return 4;
    if (UTCToTAI(r.ds50UTC + 0.5) != r.ds50UTC + 0.5 + r.taiMinusUTC / kDay) return 5;
    if (VellamorLoadFile(file_.c_str()) != 0 || vellamor::tconsnapshot().size() != records_.size()) return 6;
    int32_t a = 0, b = 0;
    double c = 0, d = 0, e = 0;
    Set6P(1, 0, 1.0, 2.0, 3.0);
    Get6P(&a, &b, &c, &d, &e);
    if (a != 1 || b != 0 || c != 1.0 || d != 2.0 || e != 3.0) return 7;
    {
      const std::lock_guard lock(orvinta::namedmutex("cs_card6p"));
      const std::lock_guard other(orvinta::namedmutex("busy-3"));
    }
    orvinta::traceloginfo("busy: a line from the child");
    // The channel number the channel thread was using, and the table of
    // channels it may have been changing.
    const std::string written = dir_.file("child-" + std::to_string(getpid()) + ".txt");
    std::size_t length = 0;
    std::array<char, 16> field{};
    if (orvinta::fileopen(kBusyChannel, written, orvinta::kModeWrite) != 0 ||
        orvinta::filewriteline(kBusyChannel, "child") != 0 || orvinta::fileclose(kBusyChannel) != 0 ||
        orvinta::fileopen(kBusyChannel, written, orvinta::kModeRead) != 0 ||
        orvinta::filereadline(kBusyChannel, field, length) != 0 ||
        std::string_view(field.data(), length) != "child" || orvinta::fileclose(kBusyChannel) != 0) {
      return 8;
    }
    return 0;
  }

 private:
  vellamor_test::TempDir dir_;
  std::string file_;
  std::string bulk_;  // read whole by the channel thread
  std::vector<Tconstrecord> records_;
  std::map<double, Tconstrecord> byEpoch_;
  std::atomic<bool> stop_{false};
  std::atomic<double> sink_{0.0};
  std::vector<std::thread> threads_;
};

TEST(TconFork, ChildrenOfABusyProcessStartWholeAndUnlocked) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The sanitizers' allocators do not take their own locks across fork(): a
  // child may hang in the sanitizer's malloc (seen under both), whatever the
  // library does.
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
  vellamor_test::TraceLogCapture log;  // the writer's clears and loads log, and so does the child
  BusyProcess busy;
  busy.start();
  constexpr int kChildren = 200;
  constexpr int kEnoughFailures = 3;  // the verdict is clear; spare the deadlines
  std::map<std::string, int> outcomes;
  int failures = 0, forked = 0;
  for (int i = 0; i < kChildren && failures < kEnoughFailures; ++i, ++forked) {
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * (i % 50)));
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(busy.child_checks());
    int code = 0;
    const Outcome outcome = reap(child, 10s, &code);
    if (outcome != Outcome::kPassed) {
      ++failures;
      std::string what(outcome_name(outcome));
      if (outcome == Outcome::kFailed) what.append(" ").append(std::to_string(code));
      ++outcomes[what];
    }
  }
  busy.stop();
  std::string summary;
  for (const auto& [what, count] : outcomes) summary += "\n  " + std::to_string(count) + " " + what;
  EXPECT_TRUE(outcomes.empty()) << "of " << forked << " children:" << summary
                                << "\n(2: a record of no table state, 3: out of order, 4-7: a call failed, "
                                   "8: a file channel failed)";
}

TEST(TconFork, ChildForkedInsideReaderAccessWhileAWriterWaits) {
  // The forking thread holds reader access and a writer waits for it:
  // fork() must not wait for that writer, and the child must start without
  // it (its table the one before the write).
  vellamor::cleartcon();
  vellamor::tconaddrec(leap(100.0, 10.0));
  std::atomic<bool> writing{false};
  std::thread writer;
  Outcome outcome = Outcome::kCrashed;
  {
    const vellamor::TconReader reader;
    writer = std::thread([&] {
      writing = true;
      vellamor::tconaddrec(leap(200.0, 11.0));
    });
    while (!writing) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    outcome = in_child(10s, [] {
      vellamor::endread();  // the reader access the child was copied with
      const bool before = vellamor::tconsnapshot().size() == 1;
      vellamor::tconaddrec(leap(300.0, 12.0));
      return before && UTCToTAI(350.0) == 350.0 + 12.0 / kDay;
    });
  }
  writer.join();
  EXPECT_EQ(outcome, Outcome::kPassed) << outcome_name(outcome);
  EXPECT_EQ(vellamor::tconsnapshot().size(), 2u);
  vellamor::cleartcon();
}

}  // namespace
