// The table's access protocol where a mistake would hang a program rather
// than give a wrong answer: reader access nested on one thread while a writer
// waits, a thread that ends inside reader access, slots handed back at thread
// exit. Scenarios that hung before run in a child process with a deadline,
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

// How a child process ended.
enum class Outcome { kPassed, kFailed, kHung, kCrashed };

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPassed: return "passed";
    case Outcome::kFailed: return "failed its check";
    case Outcome::kHung: return "hung (killed at the deadline)";
    case Outcome::kCrashed: return "crashed";
  }
  return "?";
}

// Waits for a child until the deadline; kills it if it is still running.
Outcome reap(pid_t child, std::chrono::milliseconds deadline, int* exitCode = nullptr) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Outcome::kHung;
    }
    std::this_thread::sleep_for(1ms);
  }
  if (!WIFEXITED(status)) return Outcome::kCrashed;
  if (exitCode != nullptr) *exitCode = WEXITSTATUS(status);
  return WEXITSTATUS(status) == 0 ? Outcome::kPassed : Outcome::kFailed;
}

// Runs scenario in a child process: it passes when it returns true before
// the deadline.
template <typename Scenario>
Outcome in_child(std::chrono::milliseconds deadline, Scenario scenario) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return Outcome::kCrashed;
  if (child == 0) _exit(scenario() ? 0 : 1);
  return reap(child, deadline);
}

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

TEST(TconAccess, UnbalancedEndReadIsIgnored) {
  vellamor::cleartcon();
  vellamor::endread();  // no access held: must not open the next one to writers
  std::atomic<bool> added{false};
  std::thread writer;
  {
    const vellamor::TconReader reader;
    writer = std::thread([&] {
      vellamor::tconaddrec(leap(100.0, 10.0));
      added = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(added.load()) << "the writer changed the table under a reader";
  }
  writer.join();
  EXPECT_TRUE(added.load());
  vellamor::cleartcon();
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

}  // namespace
