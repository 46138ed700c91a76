// The shared timing-constants table and its reader/writer discipline.
//
// Readers never lock and, in the common case, never execute an atomic
// read-modify-write either. Each thread that reads owns a reader slot: a
// cache-line-sized record holding how deeply it is inside the table (0 when
// outside). A writer holds the mutex cs_updatetcon (so writers run one at a
// time), raises kUpdating in the table's state word so that no new reader is
// admitted, and waits until every slot reads 0. What each reader sees is a
// whole table state; a writer never changes the table under a reader.
//
// A reader enters in one of two ways, chosen by the state word:
//
//  - Announced (the state word reads 0): the reader stores its new depth with
//    a plain store, then reads the state word. A store followed by a load of
//    another variable may be reordered by the processor, so on its own this
//    is not safe against a writer doing the mirror image (raise the flag,
//    then read the slots). The writer closes that gap with a heavy fence: the
//    Linux membarrier system call (private expedited), which runs a full
//    memory barrier on every processor currently running a thread of this
//    process before it returns. After it, every reader that read the state
//    word before the flag was raised has its slot store visible to the
//    writer, and every reader that reads the state word later sees the flag.
//    The reader pays one store and one load of a line that no one writes in
//    steady state; the writer pays the system call.
//  - Counted (kCountedReaders set): the reader stores its depth and reads the
//    state word with sequentially consistent operations, which order the two
//    on the reader's side; the writer's flag change and slot reads are
//    sequentially consistent too, so a reader and a writer arriving together
//    cannot both proceed. This is the protocol of a process without the
//    system call (then it is the only one), and the one readers use while
//    writers come in bursts.
//
// Switching readers from announced to counted costs a writer one heavy fence;
// switching back costs nothing, since a writer waits for every slot either
// way. So the first writer of a burst (a file load adds records one writer
// access at a time) sets kCountedReaders and pays the fence; the writers that
// follow find it set and pay nothing extra. A reader that finds the write
// generation unchanged for kQuietCountedReads counted entries and then
// kQuietNs more turns the announced way back on: a load that parses its next
// lines between batches of records keeps the readers counted, and a lone
// write costs the readers a fraction of a millisecond of counted entries.
// The choice only affects cost: both ways are safe at any time.

// Memory orders. The announcing store is relaxed and followed by a compiler
// barrier (the heavy fence orders it on the processor). The state read on
// entry is an acquire, pairing with the release by which a writer drops
// kUpdating: a reader sees every change of the writers before it. A reader's
// exit is a release store of its depth and the writer's slot reads are
// sequentially consistent (so also acquire): everything the reader copied was
// read before the writer changes it. Entering again while already inside
// (nested access on one thread) only deepens the slot: the writer is already
// waiting for this reader, so the table cannot change under it.
//
// Slots are never shared between threads (a plain store would lose another
// thread's count). They sit in blocks of kSlotsPerBlock, the first built in,
// more allocated when more threads read at once; a thread's slot is handed
// back when the thread exits and reused, so memory is bounded by the largest
// number of threads that read at the same time.
//
// fork(): a child has only the forking thread. The fork handlers (see
// tcon_prepare_fork) make sure that no writer is at work when the process is
// copied, and in the child clear the slots of the threads left behind.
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
inline constexpr std::size_t kSlotsPerBlock = 64;

// The state word: two flags and, above them, the write generation (how many
// writer accesses have ended, modulo 2^30; only the quiet-period count of
// readers looks at it, so wrapping around is harmless).
inline constexpr uint32_t kUpdating = 1;        // a writer changes the table or waits for readers
inline constexpr uint32_t kCountedReaders = 2;  // readers enter the counted way
inline constexpr uint32_t kAccessFlags = kUpdating | kCountedReaders;
inline constexpr uint32_t kGenerationStep = 4;

// How long the table must stay unchanged before a counted reader turns the
// announced way back on: kQuietCountedReads entries (the clock is not read
// while writes keep coming), then kQuietNs by the clock, read every
// kQuietClockEvery entries. Longer than the pauses of a file load between its
// batches of records (some 50-100 microseconds), short beside the time a
// table stays unchanged between reloads.
inline constexpr uint32_t kQuietCountedReads = 1024;
inline constexpr uint32_t kQuietClockEvery = 64;
inline constexpr int64_t kQuietNs = 200'000;  // 0.2 ms
static_assert(kQuietCountedReads % kQuietClockEvery == 0);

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
  // Written only by the owning thread; read by writers.
  std::atomic<int32_t> depth{0};
  // The owner's count of counted entries under one write generation, and
  // the time it reached kQuietCountedReads.
  uint32_t quietGeneration = 0;
  uint32_t quietReads = 0;
  int64_t quietSinceNs = 0;
  // Handed out to a thread; changed under the slot registry's mutex.
  bool owned = false;
};

struct SlotBlock {
  std::array<ReaderSlot, kSlotsPerBlock> slots{};
  std::atomic<SlotBlock*> next{nullptr};  // blocks are only ever added, never removed
};

struct TconShared {
  // Read by every reader, written only by writers (and by a reader turning
  // the announced way back on): one line for what every lookup reads, away
  // from the slots.
  alignas(kCacheLine) std::atomic<uint32_t> state{kCountedReaders};
  Tconstdata tcondata;
  SlotBlock slots;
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

// This thread's slot. Initial-exec: one load from the thread pointer instead
// of a call into the dynamic loader on every lookup. One pointer fits the
// static TLS reserve that the loader keeps for libraries opened later.
// constinit: no initialisation check on each use.
extern constinit thread_local ReaderSlot* thread_reader_slot __attribute__((tls_model("initial-exec")));

// Hands this thread a slot of its own (on its first read, or after its slot
// was handed back at thread exit).
ReaderSlot& assign_reader_slot() noexcept;

inline ReaderSlot& reader_slot() noexcept {
  ReaderSlot* slot = thread_reader_slot;
  if (slot == nullptr) [[unlikely]] slot = &assign_reader_slot();
  return *slot;
}

// Entry when the announced way is closed: counted entry, or waiting for a
// writer. Out of line: the inline part stays small.
void enter_reader_slowly(ReaderSlot& slot) noexcept;

inline ReaderSlot& enter_reader() noexcept {
  ReaderSlot& slot = reader_slot();
  const int32_t depth = slot.depth.load(std::memory_order_relaxed);
  if (depth > 0) [[unlikely]] {
    slot.depth.store(depth + 1, std::memory_order_relaxed);
    return slot;
  }
  slot.depth.store(1, std::memory_order_relaxed);
  // Keeps the compiler from moving the state read above the store; the
  // writer's heavy fence keeps the processor from doing so.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if ((shared().state.load(std::memory_order_acquire) & kAccessFlags) != 0) [[unlikely]] {
    enter_reader_slowly(slot);
  }
  return slot;
}

inline void leave_reader(ReaderSlot& slot) noexcept {
  const int32_t depth = slot.depth.load(std::memory_order_relaxed);
  // A leave without an entry is ignored rather than opening the table to a
  // writer while another access of this thread is still inside.
  if (depth <= 0) [[unlikely]] return;
  // Release: the records this reader copied are read before a writer that
  // sees the depth drop changes them.
  slot.depth.store(depth - 1, std::memory_order_release);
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
  uint32_t held_ = 0;  // the state word while this writer holds the table
};

// ---- fork() ----
// Called around fork() by the library's fork handlers, after the locks that
// are taken before the table's (a load holds the file lock while it adds
// records) and before the locks taken inside it. prepare waits for the writer
// at work, if any, to finish and keeps the next one out; in the child the
// slots of the threads that were not copied are cleared and handed back.
void tcon_prepare_fork() noexcept;
// True while this thread holds reader access (then locks that a writer may
// hold while it waits for this reader cannot be waited for).
bool tcon_thread_is_reading() noexcept;
void tcon_parent_after_fork() noexcept;
void tcon_child_after_fork() noexcept;

// ---- For the tests and benchmarks ----
struct ReaderProtocolState {
  bool heavyFenceAvailable;  // the system call works here: readers may announce
  bool announcing;           // readers enter the announced way right now
  std::size_t slotBlocks;    // blocks of kSlotsPerBlock slots allocated
  std::size_t ownedSlots;    // slots held by threads
};
VELLAMOR_API ReaderProtocolState reader_protocol_state() noexcept;
// Readers keep to the counted way from now on (true), as in a process
// without the system call, or may announce again (false).
VELLAMOR_API void use_counted_readers_only(bool only) noexcept;
// A deliberately broken writer that does not wait for the readers inside the
// table, so that the concurrency test can show it would catch one.
VELLAMOR_API void break_writer_wait(bool broken) noexcept;

// Storage growth and the allocation-failure stop, exposed for the tests.
struct TconStorageState {
  bool hasStorage;
  int32_t numRecs;
  std::size_t capacity;
  bool ascending;
};
VELLAMOR_API TconStorageState tconstoragestate() noexcept;

// Writes "Error allocating <bytes> bytes" to standard error and the trace log
// and ends the process with std::abort (exit would run static destructors
// under readers still at work).
[[noreturn]] VELLAMOR_API void stopallocationfailed(std::size_t bytes) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_TCON_TCON_ACCESS_H
