// SPDX-License-Identifier: BSD-3-Clause
// The table's access protocol, out-of-line parts (tcon_access.h says how the
// pieces fit): the heavy fence, the reader-slot registry, counted reader
// entry, writer entry and exit, and the table's side of fork().
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include <pthread.h>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "orvinta/orvinta.h"
#include "tcon/tcon_access.h"

namespace vellamor::detail {

constinit NeverDestroyed<TconShared> tconshared;
constinit thread_local ReaderSlot* thread_reader_slot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// ---- The heavy fence ----

#if defined(__linux__)
long membarrier(int command) noexcept { return syscall(__NR_membarrier, command, 0U, 0); }

// Asks once whether this kernel (and any seccomp filter in front of it) has
// private expedited membarrier, and registers the process for it.
bool register_heavy_fence() noexcept {
  const long commands = membarrier(MEMBARRIER_CMD_QUERY);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}
#else
bool register_heavy_fence() noexcept { return false; }
#endif

bool heavy_fence_available() noexcept {
  static const bool available = register_heavy_fence();
  return available;
}

// A full memory barrier on every processor running a thread of this process.
// Called only after a reader opened the announced way, which it does only
// once registration has succeeded; a registered process cannot see the call
// fail, so a failure means the kernel broke its contract and the table can
// no longer be protected.
void heavy_fence() noexcept {
#if defined(__linux__)
  if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
  const int error = errno;
  std::fprintf(stderr, "vellamor: membarrier failed (errno %d) after registration\n", error);
#endif
  std::abort();
}

std::atomic<bool> countedReadersOnly{false};
std::atomic<bool> writerWaitBroken{false};

bool announcing_allowed() noexcept {
  return !countedReadersOnly.load(std::memory_order_relaxed) && heavy_fence_available();
}

// ---- Reader slots ----

// Guards handing slots out and back, and adding blocks; never held while
// waiting for anything else.
std::mutex& slot_registry_mutex() noexcept {
  static auto* const mutex = new std::mutex;  // never destroyed: threads may exit during teardown
  return *mutex;
}

template <typename Visit>
void for_each_slot(Visit visit) noexcept {
  for (SlotBlock* block = &shared().slots; block != nullptr;
       block = block->next.load(std::memory_order_seq_cst)) {
    const uint32_t used = block->used.load(std::memory_order_seq_cst);
    for (uint32_t i = 0; i < used; ++i) visit(block->slots[i]);
  }
}

// Thread exit hands the slot back. A key destructor runs after the C++
// thread-local destructors of the thread, so lookups made from those still
// find their slot; a lookup made later still gets a fresh one.
void hand_back_slot(void* value) noexcept {
  auto* slot = static_cast<ReaderSlot*>(value);
  std::lock_guard lock(slot_registry_mutex());
  // A thread that ends inside reader access (beginread without endread) is
  // no longer reading: its slot must not hold writers up for ever.
  slot->presence.store(0, std::memory_order_release);
  slot->owned = false;
  if (thread_reader_slot == slot) thread_reader_slot = nullptr;
}

pthread_key_t slot_key() noexcept {
  static const pthread_key_t key = [] {
    pthread_key_t created{};
    if (pthread_key_create(&created, hand_back_slot) != 0) stop_allocation_failed(sizeof(pthread_key_t));
    return created;
  }();
  return key;
}

// A slot of no thread, counted in its block's used slots. Sequentially
// consistent stores: a writer whose slot walk follows its change of the state
// word (sequentially consistent, or followed by the heavy fence) finds every
// slot of a reader that entered before it, since the reader's entry comes
// after the store here.
ReaderSlot* free_slot_locked() noexcept {
  SlotBlock* last = nullptr;
  for (SlotBlock* block = &shared().slots; block != nullptr;
       block = block->next.load(std::memory_order_relaxed)) {
    for (uint32_t i = 0; i < kSlotsPerBlock; ++i) {
      if (block->slots[i].owned) continue;
      if (i >= block->used.load(std::memory_order_relaxed)) block->used.store(i + 1, std::memory_order_seq_cst);
      return &block->slots[i];
    }
    last = block;
  }
  auto* added = new (std::nothrow) SlotBlock;
  if (added == nullptr) stop_allocation_failed(sizeof(SlotBlock));
  added->used.store(1, std::memory_order_relaxed);
  last->next.store(added, std::memory_order_seq_cst);
  return &added->slots[0];
}

// ---- Counted entry ----

int64_t monotonic_ns() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A counted entry under the write generation of state. Once the table has
// stayed unchanged for kQuietCountedReads entries and then kQuietNs more (the
// clock is read every kQuietClockEvery entries from there on), the announced
// way opens again. Turning it on is safe whenever no writer is at work (a
// writer that comes later finds it on and fences), so the exchange needs no
// ordering; it fails harmlessly if a writer came in between.
void note_counted_entry(ReaderSlot& slot, uint32_t state) noexcept {
  const uint32_t generation = state & ~kAccessFlags;
  if (slot.quietGeneration != generation) {
    slot.quietGeneration = generation;
    slot.quietReads = 0;
    return;
  }
  // Not while a writer is at work: it owns the state word until it is done.
  if ((state & kUpdating) != 0) return;
  ++slot.quietReads;
  if (slot.quietReads < kQuietCountedReads || slot.quietReads % kQuietClockEvery != 0) return;
  if (slot.quietReads == kQuietCountedReads) {
    slot.quietSinceNs = monotonic_ns();
    return;
  }
  if (monotonic_ns() - slot.quietSinceNs < kQuietNs) return;
  slot.quietReads = 0;
  if (!announcing_allowed()) return;
  uint32_t expected = state;
  shared().state.compare_exchange_strong(expected, state & ~kCountedReaders, std::memory_order_relaxed);
}

}  // namespace

ReaderSlot& assign_reader_slot() noexcept {
  ReaderSlot* slot = nullptr;
  {
    std::lock_guard lock(slot_registry_mutex());
    slot = free_slot_locked();
    slot->owned = true;
    slot->presence.store(0, std::memory_order_relaxed);
    slot->quietReads = 0;
  }
  // Without the key the slot is simply never handed back.
  pthread_setspecific(slot_key(), slot);
  thread_reader_slot = slot;
  return *slot;
}

bool enter_reader_slowly(ReaderSlot& slot, uint64_t presence) noexcept {
  TconShared& table = shared();
  for (;;) {
    // Sequentially consistent store and read: against a writer's flag change
    // and slot reads (also sequentially consistent), one of the two sees the
    // other without any fence from the writer.
    slot.presence.store(presence, std::memory_order_seq_cst);
    const uint32_t state = table.state.load(std::memory_order_seq_cst);
    if ((state & kUpdating) == 0) {
      if ((state & kCountedReaders) != 0) note_counted_entry(slot, state);
      return (state & kAccessFlags) != 0;
    }
    slot.presence.store(presence - 1, std::memory_order_release);  // depth 0
    wait_until([&] { return (table.state.load(std::memory_order_acquire) & kUpdating) == 0; });
  }
}

std::mutex& cs_updatetcon() {
  static std::mutex& mutex = orvinta::namedmutex("cs_updatetcon");
  return mutex;
}

WriteAccess::WriteAccess() : lock_(cs_updatetcon()) {
  TconShared& table = shared();
  // One read-modify-write of the state word, as in a burst of writes, where
  // readers are counted already.
  uint32_t before = table.state.fetch_or(kUpdating | kCountedReaders, std::memory_order_seq_cst);
  while ((before & kCountedReaders) == 0) {
    // Readers were announcing. Let them in again, counted, while the fence
    // runs (it can take a while on a busy machine); nothing has changed.
    // From the fence on, each reader that read the word before the flags
    // went up is visible in its slot, and each later one enters counted.
    table.state.store(before | kCountedReaders, std::memory_order_release);
    heavy_fence();
    // Counted now, unless a reader opened the announced way again already.
    before = table.state.fetch_or(kUpdating | kCountedReaders, std::memory_order_seq_cst);
  }
  held_ = before | kUpdating | kCountedReaders;
  if (writerWaitBroken.load(std::memory_order_relaxed)) return;
  for_each_slot([](ReaderSlot& slot) {
    wait_until([&] { return depth_of(slot.presence.load(std::memory_order_seq_cst)) == 0; }, Backoff::kNap);
  });
}

void set_small_epochs(Tconstdata& table) noexcept {
  const std::size_t n = table.recs.size();
  table.smallCount = n <= Tconstdata::kSmallTable ? n : 0;
  for (std::size_t i = 0; i <= Tconstdata::kSmallTable; ++i)
    table.smallEpochs[i] =
        i < table.smallCount ? table.recs[i].ds50UTC : std::numeric_limits<double>::quiet_NaN();

  // The bucket index: only over strictly ascending finite epochs (among
  // equal ones the lookup's walk decides), and only if no bucket holds two
  // of them, so that one compare settles the count within a bucket.
  table.smallBucketScale = 0.0;
  if (table.smallCount < 2 || !table.ascending) return;
  const double* const epochs = table.smallEpochs;
  const double first = epochs[0];
  const double scale = static_cast<double>(Tconstdata::kSmallBuckets - 1) / (epochs[n - 1] - first);
  if (!std::isfinite(first) || !std::isfinite(epochs[n - 1]) || !std::isfinite(scale) || !(scale > 0.0)) return;
  std::size_t filled = 0;  // buckets set so far
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bucket = small_bucket(epochs[i], first, scale);
    if (i > 0 && (!(epochs[i] > epochs[i - 1]) || bucket < filled)) return;
    // The buckets up to this epoch's own have the i epochs before it in
    // earlier buckets.
    for (; filled <= bucket; ++filled) table.smallBuckets[filled] = static_cast<uint8_t>(i);
  }
  for (; filled < Tconstdata::kSmallBuckets; ++filled) table.smallBuckets[filled] = static_cast<uint8_t>(n);
  table.smallFirstEpoch = first;
  table.smallBucketScale = scale;
}

WriteAccess::~WriteAccess() {
  TconShared& shared_table = shared();
  set_small_epochs(table());
  // Only the writer changes the state word while kUpdating is set (a reader's
  // exchange expects it clear), so the writer knows it without reading the
  // line its readers share. Release: every change above is visible to a
  // reader that sees the flag drop. The mutex is left afterwards, when lock_
  // goes.
  shared_table.state.store((held_ & ~kUpdating) + kGenerationStep, std::memory_order_release);
}

void ReplaceAccess::replace(std::unique_ptr<Tconstdata> next) noexcept {
  TconShared& table = shared();
  set_small_epochs(*next);
  // The swap, then the slots. Readers are not switched to counted entry and
  // not held up: they go on entering the way they were, and each access
  // reads the old table or the new one whole.
  //  - A counted reader's presence store and pointer read are sequentially
  //    consistent, as are the swap and the slot reads: either its slot shows
  //    it inside or it reads the new pointer.
  //  - An announcing reader (a plain store, then the reads) is ordered by
  //    the heavy fence after the swap: every reader that read the old
  //    pointer before its processor's barrier has its presence visible in
  //    its slot from then on, and every read after the barrier gets the new
  //    pointer. Where readers cannot announce there is no fence to pay.
  // So a writer descheduled while it waits costs the readers nothing.
  Tconstdata* const old = table.tcondata.exchange(next.release(), std::memory_order_seq_cst);
  if (announcing_allowed()) heavy_fence();
  if (!writerWaitBroken.load(std::memory_order_relaxed)) {
    // Each reader inside now may hold the old table; once its depth has
    // read 0, or it has begun a later access (which, begun after the fence,
    // reads the new table), it holds the new one or none. A reader that the
    // scheduler took off its processor inside its access holds the writer
    // up until it runs again; readers that keep the processors busy would
    // delay that, so after kGraceBeforeHolding the writer holds new readers
    // off as an in-place writer does (they yield while they wait).
    const auto started = std::chrono::steady_clock::now();
    bool holding = false;
    for_each_slot([&](ReaderSlot& slot) {
      const uint64_t first = slot.presence.load(std::memory_order_seq_cst);
      if (depth_of(first) == 0) return;
      wait_until(
          [&] {
            const uint64_t now = slot.presence.load(std::memory_order_seq_cst);
            if (depth_of(now) == 0 || accesses_of(now) != accesses_of(first)) return true;
            if (!holding && std::chrono::steady_clock::now() - started > kGraceBeforeHolding) {
              table.state.fetch_or(kUpdating | kCountedReaders, std::memory_order_seq_cst);
              holding = true;
            }
            return false;
          },
          Backoff::kNap);
    });
    // Readers held off enter again (counted, which is how readers leave a
    // flag behind them). A reader that turned the announced way on in
    // between did so before the flag went up, since it needs the flag
    // clear, so the word holds no change to lose.
    if (holding) table.state.fetch_add(kGenerationStep - kUpdating, std::memory_order_release);
  }
  if (old == &table.initial) {
    retiredInitial_.swap(table.initial.recs);
  } else {
    retired_.reset(old);
  }
}

// ---- fork() ----

namespace {
// Set in prepare and read after fork on the same thread (two threads may
// fork at once).
thread_local bool forkHoldsWriterMutex = false;
}  // namespace

bool tcon_thread_is_reading() noexcept {
  const ReaderSlot* own = thread_reader_slot;
  return own != nullptr && depth_of(own->presence.load(std::memory_order_relaxed)) > 0;
}

void tcon_prepare_fork() noexcept {
  // The lazily made statics of the protocol, made now if they are not yet:
  // one that another thread is making at the moment of fork() would stay
  // half made in the child, and the child's first use would wait on its
  // guard for ever (its first replacing writer, asking whether it may
  // fence). Made here, the fork waits until they are done.
  static_cast<void>(heavy_fence_available());
  static_cast<void>(slot_key());
  std::mutex& writers = cs_updatetcon();
  // A forking thread inside reader access cannot wait for the mutex: a
  // writer holding it may be waiting for this very reader. It needs not:
  // while it reads, no writer can be changing the table.
  forkHoldsWriterMutex = !tcon_thread_is_reading();
  if (forkHoldsWriterMutex) writers.lock();
  slot_registry_mutex().lock();
}

void tcon_parent_after_fork() noexcept {
  slot_registry_mutex().unlock();
  if (forkHoldsWriterMutex) cs_updatetcon().unlock();
}

void tcon_child_after_fork() noexcept {
  const ReaderSlot* own = thread_reader_slot;
  for_each_slot([own](ReaderSlot& slot) {
    if (&slot == own) return;
    slot.presence.store(0, std::memory_order_relaxed);
    slot.owned = false;
    slot.quietReads = 0;
    slot.counting = false;
    slot.table = nullptr;
  });
  slot_registry_mutex().unlock();
  // A writer left behind may have raised the flag; the table is whole (see
  // prepare), so readers may enter, counted until they find the table quiet.
  TconShared& table = shared();
  table.state.store((table.state.load(std::memory_order_relaxed) & ~kAccessFlags) | kCountedReaders,
                    std::memory_order_release);
  if (forkHoldsWriterMutex) {
    cs_updatetcon().unlock();
  } else {
    // Possibly held by a writer that was not copied: a fresh, unlocked one
    // (the old one's destructor has nothing to release).
    new (&cs_updatetcon()) std::mutex();
  }
}

// ---- For the tests and benchmarks ----

ReaderProtocolState reader_protocol_state() noexcept {
  ReaderProtocolState result{heavy_fence_available(),
                             (shared().state.load(std::memory_order_acquire) & kCountedReaders) == 0, 0, 0};
  std::lock_guard lock(slot_registry_mutex());
  for (SlotBlock* block = &shared().slots; block != nullptr;
       block = block->next.load(std::memory_order_relaxed)) {
    ++result.slotBlocks;
    for (const ReaderSlot& slot : block->slots) result.ownedSlots += slot.owned ? 1 : 0;
  }
  return result;
}

void use_counted_readers_only(bool only) noexcept {
  countedReadersOnly.store(only, std::memory_order_relaxed);
  // A writer access moves the readers over at once.
  if (only) {
    const WriteAccess access;
  }
}

void break_writer_wait(bool broken) noexcept { writerWaitBroken.store(broken, std::memory_order_relaxed); }

TconStorageState tcon_storage_state() noexcept {
  const ReadAccess access;
  const Tconstdata& table = access.table();
  return {table.hasStorage, table.numRecs(), table.recs.capacity(), table.ascending};
}

void stop_allocation_failed(std::size_t bytes) noexcept {
  char message[64];
  std::snprintf(message, sizeof message, "Error allocating %lu bytes", static_cast<unsigned long>(bytes));
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  char line[96];
  std::snprintf(line, sizeof line, "tconaddrec: %s", message);
  orvinta::tracelogerror(line);
  std::abort();
}

}  // namespace vellamor::detail
