// The shared timing-constants table and its reader/writer discipline.
//
// Readers never lock. A reader registers in the reader count, then checks
// isupdating; if a writer is at work it withdraws, waits for the flag to
// drop and tries again. A writer holds the mutex cs_updatetcon (so writers
// run one at a time), raises isupdating so that no new reader is admitted,
// and waits until the readers already admitted have left. The registration
// and the flag check, and the flag store and the count reads, are
// sequentially consistent, so a reader and a writer arriving together cannot
// both proceed. A reader's exit is a release and the writer's count read an
// acquire, so everything the reader copied was read before the writer
// changes it; the writer's flag drop is a release and the reader's flag read
// an acquire, so a reader sees every change of the writer before it.
//
// The reader count is spread over cache-line-sized slots, one per thread
// (threads share slots beyond kReaderSlots): with a single counter every
// reader on every core would write the same cache line, and lookups from
// many threads would queue on it. A thread always uses its own slot, so its
// increment and decrement meet; the writer waits until every slot reads 0 or
// less.
#ifndef VELLAMOR_SRC_TCON_TCON_ACCESS_H
#define VELLAMOR_SRC_TCON_TCON_ACCESS_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor::detail {

// Two 64-byte lines: processors fetch lines in adjacent pairs, so slots of
// one line each would still disturb their neighbours.
inline constexpr std::size_t kCacheLine = 128;
// A power of two; 1 gives the single shared counter (kept buildable for
// measuring the two designs side by side).
#ifndef VELLAMOR_TCON_READER_SLOTS
#define VELLAMOR_TCON_READER_SLOTS 64
#endif
inline constexpr std::size_t kReaderSlots = VELLAMOR_TCON_READER_SLOTS;
static_assert(kReaderSlots >= 1 && (kReaderSlots & (kReaderSlots - 1)) == 0);

// Waiting: a CPU pause per check for a while, then yielding the thread, so
// that with more threads than cores the thread being waited for gets to run.
inline constexpr int kSpinsBeforeYield = 64;

inline void cpu_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}

template <typename Done>
void wait_until(Done done) noexcept {
  for (int spins = 0; !done();) {
    if (spins < kSpinsBeforeYield) {
      ++spins;
      cpu_pause();
    } else {
      std::this_thread::yield();
    }
  }
}

struct alignas(kCacheLine) ReaderSlot {
  std::atomic<int32_t> numreads{0};
};

struct TconShared {
  // Read by every reader, written only by writers: kept away from the slots.
  alignas(kCacheLine) std::atomic<int32_t> isupdating{0};
  Tconstdata tcondata;
  std::array<ReaderSlot, kReaderSlots> slots{};
};

// Never destroyed: lookups on other threads may still run while the process
// exits and static objects are torn down.
template <typename T>
union NeverDestroyed {
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  T value;
};

extern NeverDestroyed<TconShared> tconshared;

inline TconShared& shared() noexcept { return tconshared.value; }

// This thread's reader slot, chosen on its first read.
VELLAMOR_API ReaderSlot& assign_reader_slot() noexcept;

inline ReaderSlot& reader_slot() noexcept {
  if constexpr (kReaderSlots == 1) {
    return tconshared.value.slots[0];
  } else {
    // Initial-exec: one load from the thread pointer instead of a call into
    // the dynamic loader on every lookup (which would double the cost of
    // reader entry). One pointer fits the static TLS reserve that the loader
    // keeps for libraries opened later.
    static thread_local ReaderSlot* slot __attribute__((tls_model("initial-exec"))) = nullptr;
    if (slot == nullptr) slot = &assign_reader_slot();
    return *slot;
  }
}

inline ReaderSlot& enter_reader() noexcept {
  ReaderSlot& slot = reader_slot();
  TconShared& table = shared();
  for (;;) {
    slot.numreads.fetch_add(1, std::memory_order_seq_cst);
    if (table.isupdating.load(std::memory_order_seq_cst) == 0) return slot;
    slot.numreads.fetch_sub(1, std::memory_order_release);
    wait_until([&] { return table.isupdating.load(std::memory_order_acquire) == 0; });
  }
}

inline void leave_reader(ReaderSlot& slot) noexcept {
  // Release: the records this reader copied are read before a writer that
  // sees the count drop changes them.
  slot.numreads.fetch_sub(1, std::memory_order_release);
}

// Reader access for the life of the object; records() is valid only while it
// lives (the next writer may replace the storage).
class ReadAccess {
 public:
  ReadAccess() noexcept : slot_(enter_reader()) {}
  ~ReadAccess() { leave_reader(slot_); }
  ReadAccess(const ReadAccess&) = delete;
  ReadAccess& operator=(const ReadAccess&) = delete;

  std::span<const Tconstrecord> records() const noexcept { return shared().tcondata.recs; }

 private:
  ReaderSlot& slot_;
};

// The writers' mutex, looked up once.
VELLAMOR_API std::mutex& cs_updatetcon();

// Writer access for the life of the object: the table alone.
class WriteAccess {
 public:
  WriteAccess();
  ~WriteAccess();
  WriteAccess(const WriteAccess&) = delete;
  WriteAccess& operator=(const WriteAccess&) = delete;

  Tconstdata& table() noexcept { return shared().tcondata; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Storage growth and the allocation-failure stop, exposed for the tests.
struct TconStorageState {
  bool hasStorage;
  int32_t numRecs;
  std::size_t capacity;
  bool ascending;
};
VELLAMOR_API TconStorageState tcon_storage_state() noexcept;

// Writes "Error allocating <bytes> bytes" to standard error and the trace log
// and ends the process with std::abort (exit would run static destructors
// under readers still at work).
[[noreturn]] VELLAMOR_API void stop_allocation_failed(std::size_t bytes) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_TCON_TCON_ACCESS_H
