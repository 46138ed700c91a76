// SPDX-License-Identifier: BSD-3-Clause
// The shared timing-constants table and its reader/writer discipline.
//
// Readers never lock and, in the common case, never execute an atomic
// read-modify-write either. Each thread that reads owns a reader slot: a
// cache-line-sized record holding its presence word (how deeply it is inside
// the table, 0 when outside, and how many outermost accesses it has begun)
// and which table its outermost access reads. Beside the table pointer, the
// state word holds the writers' flags and a write generation. Writers hold
// the mutex cs_updatetcon (so they run one at a time) and change the table in
// one of two ways:
//
//  - in place (WriteAccess: adding a record or a batch, trimming the
//    storage): the writer raises kUpdating so that no new reader is
//    admitted, waits until every slot reads depth 0, changes the table and
//    drops the flag;
//  - by replacement (ReplaceAccess: clearing, handing over a whole table):
//    the writer builds the new table beside the old one, swaps the pointer,
//    and waits until every reader that may have taken the old table has left
//    (each slot reads depth 0, or shows an access begun after the swap)
//    before it frees it. It leaves the state word alone, so readers go on
//    entering the way they were and are not held up, unless one of them
//    stays inside for long (kGraceBeforeHolding); one heavy fence after the
//    swap orders it against the announcing readers.
//
// Either way each reader sees one whole table state, and no writer changes
// or frees a table while a reader reads it.
//
// A reader enters in one of two ways, chosen by the state word:
//
//  - Announced (no flag up): the reader stores its presence with a plain
//    store, then reads the state word and the table pointer. A store
//    followed by a load of another variable may be reordered by the
//    processor, so on its own this is not safe against a writer doing the
//    mirror image (change the state word, then read the slots). The writer
//    closes that gap with a heavy fence: the Linux membarrier system call
//    (private expedited), which runs a full memory barrier on every processor
//    currently running a thread of this process before it returns. After it,
//    every reader that read the state word before the writer's change has its
//    slot store visible to the writer, and every reader that reads it later
//    sees the change. The reader pays one store and two loads of lines that no
//    one writes in steady state; the writer pays the system call.
//  - Counted (kCountedReaders set): the reader stores its presence and reads
//    the state word and the pointer with sequentially consistent operations,
//    which order them on the reader's side; the writer's changes of the state
//    word and the pointer and its slot reads are sequentially consistent
//    too, so a reader and a writer arriving together cannot miss each other.
//    This is the protocol of a process without the system call (then it is
//    the only one), and the one readers use while writers come in bursts. A
//    reader whose last entry found a flag up enters the next one counted at
//    once (ReaderSlot::counting): announcing first would only show a waiting
//    writer a depth it must wait out.
//
// Switching readers from announced to counted costs an in-place writer one
// heavy fence; switching back costs nothing, since a writer waits for every
// slot either way. So the first in-place writer of a burst (a file load
// takes one writer access per block of records) sets kCountedReaders and
// pays the fence; the writers that follow find it set and pay nothing extra.
// A replacing writer pays a fence each time instead: readers that a reload
// every few milliseconds switched to counted entry would pay more. A reader that finds the write
// generation unchanged for kQuietCountedReads counted entries and then
// kQuietNs more turns the announced way back on: a load that parses its next
// lines between batches of records keeps the readers counted, and a lone
// write costs the readers a fraction of a millisecond of counted entries.
// No reader turns it on while an in-place writer is at work (kUpdating set).
// Otherwise the choice only affects cost.
//
// Memory orders. The announcing store is a release (a writer that sees a
// later access also sees the reads of the one before are done) followed by a
// compiler barrier; the heavy fence orders it on the processor. The state
// read on entry is an acquire, pairing with the release by which an in-place
// writer drops its flag: a reader sees every change of the writers before
// it. The pointer read is sequentially consistent: an acquire for the new
// table's contents, and in the counted way the other half of the exchange
// with a replacing writer's swap. A reader's exit is a release store of its
// presence and the writer's slot reads are sequentially consistent (so also
// acquire): everything the reader copied was read before the writer changes
// or frees it. Entering again while already inside (nested access on one
// thread) only deepens the slot and reads the table its outermost access
// took: a writer that changes or replaces the table waits for this reader
// first, so that table stays.
//
// Slots are never shared between threads (a plain store would lose another
// thread's count). They sit in blocks of kSlotsPerBlock, the first built in,
// more allocated when more threads read at once; a thread's slot is handed
// back when the thread exits and reused, so memory is bounded by the largest
// number of threads that read at the same time. Writers walk only the slots
// ever handed out (SlotBlock::used): the count is raised, sequentially
// consistent, before the slot's thread first enters. At most two tables exist at
// once: a replacing writer frees the old one before it returns.
//
// fork(): a child has only the forking thread. The fork handlers (see
// tcon_prepare_fork) make sure that no writer is at work when the process is
// copied, and in the child clear the slots of the threads left behind.
#ifndef VELLAMOR_SRC_TCON_TCON_ACCESS_H
#define VELLAMOR_SRC_TCON_TCON_ACCESS_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor::detail {

// Two 64-byte lines: processors fetch lines in adjacent pairs, so slots of
// one line each would still disturb their neighbours.
inline constexpr std::size_t kCacheLine = 128;
inline constexpr std::size_t kSlotsPerBlock = 64;

// The state word: two flags and, above them, the write generation (how
// many writer accesses that raised kUpdating have ended, modulo 2^29; only the
// quiet-period count of readers looks at it, so wrapping around is harmless).
// kUpdating: an in-place writer changes the table or waits for readers, or a
// replacing writer holds new readers off.
inline constexpr uint32_t kUpdating = 1;
inline constexpr uint32_t kCountedReaders = 2;  // readers enter the counted way
inline constexpr uint32_t kAccessFlags = kUpdating | kCountedReaders;
inline constexpr uint32_t kGenerationStep = 8;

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

// Waiting: a CPU pause per check for a while, then giving the processor up,
// so that with more threads than cores the thread being waited for gets to
// run. Readers held off yield: the writer they wait for is running, and
// they must see its flag drop at once. Writers waiting for readers nap
// instead: the reader they wait for was taken off its processor inside its
// access, often by the writer itself (a woken writer preempts a reader, and
// the reader may be bound to that processor), and a yield seldom hands the
// processor back, since the scheduler keeps the thread it just woke running
// for its slice. A nap leaves the processor free at once; with 15 pinned
// readers on 15 processors the median replacement of 20,000 records fell
// from 2.8 ms to 0.24 ms. A writer waits seldom: an instant reader is out
// within the pauses.
inline constexpr int kSpinsBeforeYield = 64;
enum class Backoff { kYield, kNap };
inline constexpr std::chrono::microseconds kWriterNap{20};
// How long a replacing writer waits for readers before it holds new ones off.
inline constexpr std::chrono::microseconds kGraceBeforeHolding{100};

inline void cpu_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}

template <typename Done>
void wait_until(Done done, Backoff backoff = Backoff::kYield) noexcept {
  for (int spins = 0; !done();) {
    if (spins < kSpinsBeforeYield) {
      ++spins;
      cpu_pause();
    } else if (backoff == Backoff::kNap) {
      std::this_thread::sleep_for(kWriterNap);
    } else {
      std::this_thread::yield();
    }
  }
}

// A slot's presence word: the depth of the owner's access (0 outside) in the
// low 32 bits, and above them how many outermost accesses it has begun
// (modulo 2^32). A replacing writer waits until each slot either reads depth
// 0 or shows a later access than when the writer looked first: a busy reader
// is seldom seen at depth 0, but every access it begins after the table was
// swapped reads the new table.
inline constexpr uint64_t kOneAccess = uint64_t{1} << 32;
constexpr uint32_t depth_of(uint64_t presence) noexcept { return static_cast<uint32_t>(presence); }
constexpr uint32_t accesses_of(uint64_t presence) noexcept { return static_cast<uint32_t>(presence >> 32); }

struct alignas(kCacheLine) ReaderSlot {
  // Written only by the owning thread; read by writers.
  std::atomic<uint64_t> presence{0};
  // The table the owner's outermost access reads (owner only).
  const Tconstdata* table = nullptr;
  // The owner's count of counted entries under one write generation, and
  // the time it reached kQuietCountedReads.
  uint32_t quietGeneration = 0;
  uint32_t quietReads = 0;
  int64_t quietSinceNs = 0;
  // The owner's last entry found a flag up: the next one goes the counted
  // way at once, without announcing first (owner only).
  bool counting = false;
  // Handed out to a thread; changed under the slot registry's mutex.
  bool owned = false;
};

struct SlotBlock {
  std::array<ReaderSlot, kSlotsPerBlock> slots{};
  // How many slots from the first one have ever been handed out: writers
  // look at these only (a process with a few reading threads, a few slots).
  std::atomic<uint32_t> used{0};
  std::atomic<SlotBlock*> next{nullptr};  // blocks are only ever added, never removed
};

struct TconShared {
  // Read by every reader, written only by writers (and by a reader turning
  // the announced way back on): one line for what every lookup reads, away
  // from the slots.
  alignas(kCacheLine) std::atomic<uint32_t> state{kCountedReaders};
  std::atomic<Tconstdata*> tcondata{&initial};  // the table
  // The table until the first replacement; never freed.
  Tconstdata initial;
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
  if (slot == nullptr) [[unlikely]]
    slot = &assign_reader_slot();
  return *slot;
}

// Entry when the announced way is closed: counted entry (presence is the
// slot's word while inside), or waiting for a writer; whether a flag was
// still up. Out of line: the inline part stays small.
bool enter_reader_slowly(ReaderSlot& slot, uint64_t presence) noexcept;

// Enters reader access; the table this access reads.
inline const Tconstdata& enter_reader(ReaderSlot& slot) noexcept {
  const uint64_t presence = slot.presence.load(std::memory_order_relaxed);
  if (depth_of(presence) > 0) [[unlikely]] {
    slot.presence.store(presence + 1, std::memory_order_relaxed);
    return *slot.table;
  }
  // The next access, depth 1.
  const uint64_t inside = presence + kOneAccess + 1;
  TconShared& table = shared();
  if (slot.counting) [[unlikely]] {
    // Readers were counted the last time: announcing first would only hold
    // a waiting writer up.
    slot.counting = enter_reader_slowly(slot, inside);
  } else {
    // Release: a writer that sees it also sees that the reads of this
    // thread's previous access are done.
    slot.presence.store(inside, std::memory_order_release);
    // Keeps the compiler from moving the reads below above the store; the
    // writer's heavy fence keeps the processor from doing so.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if ((table.state.load(std::memory_order_acquire) & kAccessFlags) != 0) [[unlikely]] {
      slot.counting = enter_reader_slowly(slot, inside);
    }
  }
  slot.table = table.tcondata.load(std::memory_order_seq_cst);
  return *slot.table;
}

inline void leave_reader(ReaderSlot& slot) noexcept {
  const uint64_t presence = slot.presence.load(std::memory_order_relaxed);
  // A leave without an entry is ignored rather than opening the table to a
  // writer while another access of this thread is still inside.
  if (depth_of(presence) == 0) [[unlikely]]
    return;
  // Release: the records this reader copied are read before a writer that
  // sees the depth drop changes or frees them.
  slot.presence.store(presence - 1, std::memory_order_release);
}

// Reader access for the life of the object; what table() and records() give
// is valid only while it lives (a writer may change or free it afterwards).
class ReadAccess {
 public:
  ReadAccess() noexcept : slot_(reader_slot()), table_(enter_reader(slot_)) {}
  ~ReadAccess() { leave_reader(slot_); }
  ReadAccess(const ReadAccess&) = delete;
  ReadAccess& operator=(const ReadAccess&) = delete;

  const Tconstdata& table() const noexcept { return table_; }
  std::span<const Tconstrecord> records() const noexcept { return table_.recs; }

 private:
  ReaderSlot& slot_;
  const Tconstdata& table_;
};

// Sets the side-by-side epochs of a small table from its records, and its
// bucket index where the epochs allow one; each writer calls it before
// readers may see the table again.
VELLAMOR_API void set_small_epochs(Tconstdata& table) noexcept;

// The bucket of a small table's index in which t falls. It never decreases
// as t grows (a difference, a product and a truncation, each rounded
// monotonically), so the buckets of the epochs themselves tell which epochs
// the instants of a bucket may have passed. NaN and instants before the
// first epoch fall in the first bucket, those after the last in the last.
inline std::size_t small_bucket(double t, double firstEpoch, double bucketScale) noexcept {
  constexpr double kLastBucket = Tconstdata::kSmallBuckets - 1;
  double x = (t - firstEpoch) * bucketScale;
  x = x >= 0.0 ? x : 0.0;
  x = x <= kLastBucket ? x : kLastBucket;
  return static_cast<std::size_t>(static_cast<int32_t>(x));
}

// The writers' mutex, looked up once.
VELLAMOR_API std::mutex& cs_updatetcon();

// Writer access for the life of the object: the table alone, to change in
// place. Readers wait while it lives.
class WriteAccess {
 public:
  WriteAccess();
  ~WriteAccess();
  WriteAccess(const WriteAccess&) = delete;
  WriteAccess& operator=(const WriteAccess&) = delete;

  Tconstdata& table() noexcept { return *shared().tcondata.load(std::memory_order_relaxed); }

 private:
  std::unique_lock<std::mutex> lock_;
  uint32_t held_ = 0;  // the state word while this writer holds the table
};

// Writer access for the life of the object that changes the table only by
// replacing it: readers go on reading the table there is.
class ReplaceAccess {
 public:
  ReplaceAccess() : lock_(cs_updatetcon()) {}
  ReplaceAccess(const ReplaceAccess&) = delete;
  ReplaceAccess& operator=(const ReplaceAccess&) = delete;

  // The table; only writers change it, and they hold the same mutex.
  const Tconstdata& table() const noexcept { return *shared().tcondata.load(std::memory_order_relaxed); }

  // Puts next in the table's place and returns once no reader can still be
  // reading the table it replaced, whose storage is freed when this object
  // goes (after the mutex is left).
  void replace(std::unique_ptr<Tconstdata> next) noexcept;

 private:
  // Declared first: freed after lock_ is left.
  std::unique_ptr<Tconstdata> retired_;
  std::vector<Tconstrecord> retiredInitial_;  // the built-in table's storage
  std::unique_lock<std::mutex> lock_;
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
VELLAMOR_API TconStorageState tcon_storage_state() noexcept;

// Writes "Error allocating <bytes> bytes" to standard error and the trace log
// and ends the process with std::abort (exit would run static destructors
// under readers still at work).
[[noreturn]] VELLAMOR_API void stop_allocation_failed(std::size_t bytes) noexcept;

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_TCON_TCON_ACCESS_H
