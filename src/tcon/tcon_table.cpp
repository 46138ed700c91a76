// SPDX-License-Identifier: BSD-3-Clause
// The shared timing-constants table: adding (one record, or a batch under
// one writer access), replacing, trimming and clearing records, and the
// table queries (the access protocol is in tcon_access.h and
// tcon_access.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "orvinta/orvinta.h"
#include "tcon/tcon_access.h"
#include "vellamor/tcon.h"

namespace vellamor {
namespace {

using detail::ReadAccess;
using detail::ReplaceAccess;
using detail::WriteAccess;

// Two epochs closer than this (8.64 ms) are the same epoch.
constexpr double kSameEpochDays = 1e-7;
// A new table's storage; growth then doubles it, so that adding n records
// one by one moves O(n) records in all rather than O(n^2).
constexpr std::size_t kInitialCapacity = 100;

// Trimming gives storage back only when more than half of it is spare. Right
// after a growth the storage is less than twice the count, so an add-then-
// trim sequence never shrinks what the next addition would have to grow
// again; a table of one record added to empty storage is trimmed to one slot.
constexpr bool worth_trimming(std::size_t count, std::size_t capacity) noexcept {
  return count > 0 && capacity > 2 * count;
}
static_assert(worth_trimming(1, 100) && !worth_trimming(101, 200) && !worth_trimming(3, 4));
// The record count is a 32-bit integer at every interface.
constexpr std::size_t kMaxRecords = std::numeric_limits<int32_t>::max();

// Content changes of the table (records added, replaced or removed; not the
// storage given back by trimming), counted so that a caller can tell that
// the table is still as it left it. Read and written only by writers, in
// place or replacing, under the writers' mutex: one at a time. A replacement
// counts as a change as an addition does.
uint64_t tableChanges = 0;

bool ascending_epochs(std::span<const Tconstrecord> records) noexcept {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (std::isnan(records[i].ds50UTC)) return false;
    if (i > 0 && records[i].ds50UTC < records[i - 1].ds50UTC) return false;
  }
  return true;
}

void grow(std::vector<Tconstrecord>& recs) {
  const std::size_t capacity = recs.capacity();
  if (capacity >= kMaxRecords) detail::stop_allocation_failed((capacity + 1) * sizeof(Tconstrecord));
  const std::size_t wanted = capacity == 0 ? kInitialCapacity : std::min(2 * capacity, kMaxRecords);
  try {
    recs.reserve(wanted);
  } catch (const std::exception&) {
    detail::stop_allocation_failed(wanted * sizeof(Tconstrecord));
  }
}

// The two rules every addition follows. A stored epoch within kSameEpochDays
// of the new one is the same epoch (the new record replaces it); the new
// record goes before the first stored record that is the same epoch or
// later.
bool same_epoch(double stored, double epoch) noexcept { return std::abs(stored - epoch) < kSameEpochDays; }
bool at_or_after(double stored, double epoch) noexcept { return same_epoch(stored, epoch) || stored > epoch; }

// The first record (0-based) that lies within kSameEpochDays of epoch or
// after it; records.size() if none. Along ascending epochs that test is
// false, then true (the rounded difference grows with the stored epoch), so
// a binary search finds the same record as a scan from the start; epochs in
// any other order are scanned.
std::size_t insertion_position(const Tconstdata& table, double epoch) noexcept {
  const auto& recs = table.recs;
  const auto found =
      table.ascending
          ? std::partition_point(recs.begin(), recs.end(),
                                 [epoch](const Tconstrecord& r) { return !at_or_after(r.ds50UTC, epoch); })
          : std::find_if(recs.begin(), recs.end(),
                         [epoch](const Tconstrecord& r) { return at_or_after(r.ds50UTC, epoch); });
  return static_cast<std::size_t>(found - recs.begin());
}

void add_record(Tconstdata& table, const Tconstrecord& record) {
  auto& recs = table.recs;
  if (recs.size() == recs.capacity()) grow(recs);
  table.hasStorage = true;
  if (recs.empty()) {
    recs.push_back(record);
    table.ascending = !std::isnan(record.ds50UTC);
    return;
  }
  const std::size_t i = insertion_position(table, record.ds50UTC);
  if (i < recs.size() && same_epoch(recs[i].ds50UTC, record.ds50UTC)) {
    recs[i] = record;
    // The new epoch may pass records that lie closer than kSameEpochDays
    // after it (records handed over whole, or two epochs that each replaced
    // a neighbour): move it to its place so that the epochs stay ascending.
    if (table.ascending) {
      const auto next = recs.begin() + static_cast<std::ptrdiff_t>(i) + 1;
      const auto place = std::lower_bound(next, recs.end(), record.ds50UTC,
                                          [](const Tconstrecord& r, double e) { return r.ds50UTC < e; });
      std::rotate(next - 1, next, place);
    }
    return;
  }
  // Capacity is there: the insert moves the following records in one block.
  recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(i), record);
  if (std::isnan(record.ds50UTC)) table.ascending = false;
}

// ---- Adding a batch of records to ascending epochs ----
//
// On ascending epochs each addition follows two rules: a stored record
// within kSameEpochDays of the new epoch is replaced (the first such one,
// then moved to its place), otherwise the record is inserted in epoch order.
// A record therefore only ever meets the records whose epochs lie within
// kSameEpochDays of its own, and so on in a chain: put the stored records
// and the batch into one epoch order, and cut it wherever two neighbours lie
// kSameEpochDays apart or more. Each piece (a run) ends up as the additions
// of its own batch records, in batch order, make it, independently of every
// other run, and the table is the runs in epoch order. Almost every run is
// one record (a new epoch) or a stored record and a batch record at the same
// epoch (a reload); only the others are replayed, in an ordered tree, so
// that any run costs O(k log k). Epochs equal to an infinity are never the
// same epoch as anything and form runs of their own.

// A batch record's epoch and its place in the batch; sorted by both, this is
// the batch in epoch order, equal epochs in batch order.
struct BatchKey {
  double epoch;
  std::size_t order;
  bool operator<(const BatchKey& other) const noexcept {
    return epoch < other.epoch || (epoch == other.epoch && order < other.order);
  }
};

// The batch in epoch order: through the sorted keys, or, for a batch whose
// epochs already ascend (a file written in order), the batch itself.
class BatchOrder {
 public:
  // A batch without NaN epochs; sorting may run out of memory.
  explicit BatchOrder(std::span<const Tconstrecord> batch) : batch_(batch) {
    const auto earlier = [](const Tconstrecord& a, const Tconstrecord& b) { return a.ds50UTC < b.ds50UTC; };
    if (std::is_sorted(batch.begin(), batch.end(), earlier)) return;
    sorted_.resize(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) sorted_[i] = {batch[i].ds50UTC, i};
    std::sort(sorted_.begin(), sorted_.end());
  }
  std::size_t size() const noexcept { return batch_.size(); }
  double epoch(std::size_t k) const noexcept { return sorted_.empty() ? batch_[k].ds50UTC : sorted_[k].epoch; }
  // The place in the batch of the k-th record in epoch order.
  std::size_t order(std::size_t k) const noexcept { return sorted_.empty() ? k : sorted_[k].order; }
  const Tconstrecord& record(std::size_t k) const noexcept { return batch_[order(k)]; }
  bool in_batch_order() const noexcept { return sorted_.empty(); }
  std::span<const Tconstrecord> batch() const noexcept { return batch_; }

 private:
  std::span<const Tconstrecord> batch_;
  std::vector<BatchKey> sorted_;
};

// One run: stored records [storedBegin, storedEnd) of the walked stretch,
// batch records [keyBegin, keyEnd) in epoch order.
struct Run {
  std::size_t storedBegin, storedEnd, keyBegin, keyEnd;
  std::size_t stored() const noexcept { return storedEnd - storedBegin; }
  std::size_t batch() const noexcept { return keyEnd - keyBegin; }
};

// Walks the stored records and the batch in one epoch order (a stored
// record before a batch record of an equal epoch: an inserted record goes
// after the stored ones it does not replace) and hands each run to visit.
template <typename Visit>
void for_each_run(std::span<const Tconstrecord> stored, const BatchOrder& keys, Visit&& visit) {
  std::size_t s = 0, k = 0;
  const auto next_epoch = [&](bool& fromStored) {
    fromStored = s < stored.size() && (k == keys.size() || !(keys.epoch(k) < stored[s].ds50UTC));
    return fromStored ? stored[s].ds50UTC : keys.epoch(k);
  };
  while (s < stored.size() || k < keys.size()) {
    Run run{s, s, k, k};
    bool fromStored = false;
    double last = next_epoch(fromStored);
    (fromStored ? s : k) += 1;
    while (s < stored.size() || k < keys.size()) {
      const double epoch = next_epoch(fromStored);
      if (!same_epoch(last, epoch)) break;
      last = epoch;
      (fromStored ? s : k) += 1;
    }
    run.storedEnd = s;
    run.keyEnd = k;
    visit(run);
  }
}

// Records in epoch order with the two rules of an addition, for replaying a
// run: a std::multiset keeps records of equal epochs in the order they were
// placed, and finds the first record at or after an epoch by the same test
// as the table's search.
class RunReplay {
 public:
  explicit RunReplay(std::span<const Tconstrecord> stored) {
    for (const Tconstrecord& r : stored) records_.emplace_hint(records_.end(), r);
  }

  // Returns whether the record was inserted (rather than replacing one).
  bool add(const Tconstrecord& record) {
    const auto found = records_.lower_bound(FirstAtOrAfter{record.ds50UTC});
    if (found != records_.end() && same_epoch(found->ds50UTC, record.ds50UTC)) {
      // Replaced, then moved past the records before its epoch: before the
      // first record at or after it, as the table's rotation places it.
      records_.erase(found);
      records_.emplace_hint(records_.lower_bound(record), record);
      return false;
    }
    records_.emplace_hint(found, record);
    return true;
  }

  template <typename Out>
  Out copy_to(Out out) const {
    return std::copy(records_.begin(), records_.end(), out);
  }
  std::size_t size() const noexcept { return records_.size(); }

 private:
  struct FirstAtOrAfter {
    double epoch;
  };
  struct EpochOrder {
    using is_transparent = void;
    bool operator()(const Tconstrecord& a, const Tconstrecord& b) const noexcept {
      return a.ds50UTC < b.ds50UTC;
    }
    // lower_bound(FirstAtOrAfter) is the first record at or after the epoch:
    // the test is false, then true along the records.
    bool operator()(const Tconstrecord& r, const FirstAtOrAfter& p) const noexcept {
      return !at_or_after(r.ds50UTC, p.epoch);
    }
    bool operator()(const FirstAtOrAfter& p, const Tconstrecord& r) const noexcept {
      return at_or_after(r.ds50UTC, p.epoch);
    }
  };
  std::multiset<Tconstrecord, EpochOrder> records_;
};

// A new epoch, or one stored record replaced by one batch record: the run
// becomes its batch record.
bool is_simple(const Run& run) noexcept { return run.batch() == 1 && run.stored() <= 1; }

// Copies count records, also onto or over the source (memmove).
Tconstrecord* move_records(const Tconstrecord* from, std::size_t count, Tconstrecord* out) noexcept {
  static_assert(std::is_trivially_copyable_v<Tconstrecord>);
  if (count > 0) std::memmove(static_cast<void*>(out), from, count * sizeof(Tconstrecord));
  return out + count;
}

// What adding the batch makes of the stored records from the first one it
// meets on.
class BatchMerge {
 public:
  BatchMerge(std::span<const Tconstrecord> stored, const BatchOrder& keys) : stored_(stored), keys_(keys) {
    // Records appended after every stored one, no two within kSameEpochDays
    // (a file in order, loaded into an empty table or after older records):
    // the table gains them in epoch order.
    if (stored_.empty()) {
      plain_ = true;
      for (std::size_t k = 1; k < keys_.size() && plain_; ++k)
        plain_ = !same_epoch(keys_.epoch(k - 1), keys_.epoch(k));
      if (plain_) {
        count_ = keys_.size();
        return;
      }
    }
    // The replayed runs are worked out once, here; writing the result walks
    // the runs again and takes them from replayed_.
    for_each_run(stored_, keys_, [this](const Run& run) {
      if (run.batch() == 0) {
        count_ += run.stored();
      } else if (is_simple(run)) {
        count_ += 1;
        if (keys_.order(run.keyBegin) + 1 == keys_.size()) lastAddInserted_ = run.stored() == 0;
      } else {
        replay(run);
      }
    });
  }

  // Records from the walked stretch's start on, after the additions.
  std::size_t count() const noexcept { return count_; }
  // Whether the batch's last record was inserted; with the count this gives
  // the records the table held before its last addition, which decides the
  // storage growth.
  bool last_add_inserted() const noexcept { return lastAddInserted_; }

  // Only batch records after every stored one, none replacing another.
  bool plain() const noexcept { return plain_; }
  // Those records after the table's; the storage is there.
  void append_to(std::vector<Tconstrecord>& recs) const noexcept {
    if (keys_.in_batch_order()) {
      recs.insert(recs.end(), keys_.batch().begin(), keys_.batch().end());
    } else {
      for (std::size_t k = 0; k < keys_.size(); ++k) recs.push_back(keys_.record(k));
    }
  }

  // The stored records now lie at stored (the same records, moved).
  void rebase(std::span<const Tconstrecord> stored) noexcept { stored_ = stored; }

  // Writes the count() records to out, which may lie before the stored
  // records not yet read or on them (see add_batch).
  void write(Tconstrecord* out) const noexcept {
    const Tconstrecord* replayed = replayed_.data();
    std::size_t replayedRun = 0;
    for_each_run(stored_, keys_, [&](const Run& run) {
      if (run.batch() == 0) {
        out = move_records(stored_.data() + run.storedBegin, run.stored(), out);
      } else if (is_simple(run)) {
        *out++ = keys_.record(run.keyBegin);
      } else {
        const std::size_t size = replayedSizes_[replayedRun++];
        out = move_records(replayed, size, out);
        replayed += size;
      }
    });
  }

 private:
  void replay(const Run& run) {
    RunReplay replay(stored_.subspan(run.storedBegin, run.stored()));
    std::vector<std::size_t> orders;
    orders.reserve(run.batch());
    for (std::size_t k = run.keyBegin; k < run.keyEnd; ++k) orders.push_back(keys_.order(k));
    std::sort(orders.begin(), orders.end());
    for (const std::size_t order : orders) {
      const bool inserted = replay.add(keys_.batch()[order]);
      if (order + 1 == keys_.size()) lastAddInserted_ = inserted;
    }
    count_ += replay.size();
    replayedSizes_.push_back(replay.size());
    const std::size_t start = replayed_.size();
    replayed_.resize(start + replay.size());
    replay.copy_to(replayed_.begin() + static_cast<std::ptrdiff_t>(start));
  }

  std::span<const Tconstrecord> stored_;
  const BatchOrder& keys_;
  std::size_t count_ = 0;
  bool plain_ = false;
  bool lastAddInserted_ = true;
  std::vector<Tconstrecord> replayed_;
  std::vector<std::size_t> replayedSizes_;
};

// Grows storage as the additions one by one would have grown it: doubling
// whenever an addition found it full.
void grow_as_additions_would(std::vector<Tconstrecord>& recs, std::size_t countBeforeLastAdd) {
  while (recs.capacity() <= countBeforeLastAdd) grow(recs);
}

// Adds a batch without NaN epochs to ascending epochs, ending exactly as the
// additions one by one (add_record) would. The work is done before the
// table changes; without memory for it, false and the table unchanged.
bool add_batch(Tconstdata& table, const BatchOrder& keys) {
  auto& recs = table.recs;
  // Stored records before the first one at or after the earliest batch epoch
  // meet no batch record.
  const std::size_t first = insertion_position(table, keys.epoch(0));
  const std::span<const Tconstrecord> stored = std::span<const Tconstrecord>(recs).subspan(first);
  std::optional<BatchMerge> merge;
  try {
    merge.emplace(stored, keys);
  } catch (const std::exception&) {
    return false;
  }
  const std::size_t count = first + merge->count();
  grow_as_additions_would(recs, merge->last_add_inserted() ? count - 1 : count);
  table.hasStorage = true;
  if (merge->plain()) {
    merge->append_to(recs);
    return true;
  }
  // Every run has at least as many records after the additions as stored
  // records before them, so with the stored records moved to the end of the
  // new count, writing from `first` on never overtakes the stored records
  // still to be read.
  const std::size_t storedCount = stored.size();
  recs.resize(count);
  move_records(recs.data() + first, storedCount, recs.data() + count - storedCount);
  merge->rebase(std::span<const Tconstrecord>(recs).subspan(count - storedCount));
  merge->write(recs.data() + first);
  return true;
}

}  // namespace

void freetconstdata(Tconstdata& table) noexcept {
  std::vector<Tconstrecord>().swap(table.recs);
  table.hasStorage = false;
  table.ascending = true;
}

void beginread() noexcept { detail::enter_reader(detail::reader_slot()); }

void endread() noexcept { detail::leave_reader(detail::reader_slot()); }

void tconaddrec(const Tconstrecord& record) {
  WriteAccess access;
  ++tableChanges;
  add_record(access.table(), record);
}

void tconaddrecs(std::span<const Tconstrecord> records) {
  if (records.empty()) return;
  // From a NaN epoch on the epochs are no longer known to be ascending and
  // every addition scans the table: those records are added one by one.
  const auto firstNaN =
      std::find_if(records.begin(), records.end(), [](const Tconstrecord& r) { return std::isnan(r.ds50UTC); });
  const auto batch = records.first(static_cast<std::size_t>(firstNaN - records.begin()));
  // Sorted before writer access; without memory for it, one by one.
  std::optional<BatchOrder> keys;
  try {
    if (!batch.empty()) keys.emplace(batch);
  } catch (const std::exception&) {
    keys.reset();
  }
  WriteAccess access;
  Tconstdata& table = access.table();
  ++tableChanges;
  std::size_t added = 0;
  if (keys && table.ascending && add_batch(table, *keys)) added = batch.size();
  for (const Tconstrecord& record : records.subspan(added)) add_record(table, record);
}

TconRepeatMark tconrepeatmark(std::span<const Tconstrecord> records) {
  // A repeat leaves the table as it is when, for each epoch of the records,
  // the first stored record at or after it is a record of exactly that epoch
  // holding exactly the contents of the records' last one of that epoch:
  // each addition of the repeat then replaces that record in place (nothing
  // before it is the same epoch, nothing after it is earlier), no epoch
  // moves, and the last addition of each epoch puts back what it held. Two
  // epochs of the records within kSameEpochDays of each other never pass:
  // the later one finds the earlier one's record first.
  const bool finite = std::all_of(records.begin(), records.end(),
                                  [](const Tconstrecord& r) { return std::isfinite(r.ds50UTC); });
  if (!finite) return {};
  const BatchOrder keys(records);
  WriteAccess access;
  const Tconstdata& table = access.table();
  if (!table.ascending) return {};
  const auto& recs = table.recs;
  std::size_t at = keys.size() == 0 ? 0 : insertion_position(table, keys.epoch(0));
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k + 1 < keys.size() && keys.epoch(k + 1) == keys.epoch(k)) continue;  // not the last of its epoch
    while (at < recs.size() && !at_or_after(recs[at].ds50UTC, keys.epoch(k))) ++at;
    if (at == recs.size() || std::memcmp(&recs[at], &keys.record(k), sizeof(Tconstrecord)) != 0) return {};
  }
  return {.changes = tableChanges, .records = records.size(), .repeatChangesNothing = true};
}

bool tconaddrecsagain(const TconRepeatMark& mark) {
  WriteAccess access;
  if (!mark.repeatChangesNothing || mark.changes != tableChanges) return false;
  // Every addition replaces a record, so the count stays; storage still
  // grows where a full table would have made the first addition grow it.
  if (mark.records > 0) grow_as_additions_would(access.table().recs, access.table().recs.size());
  return true;
}

void updatetconarr(std::span<const Tconstrecord> records) {
  // The new table is built before writer access and replaces the old one
  // whole: readers are not held up at all.
  std::unique_ptr<Tconstdata> next;
  try {
    if (records.size() > kMaxRecords) throw std::length_error("too many records");
    next = std::make_unique<Tconstdata>();
    next->recs.assign(records.begin(), records.end());
  } catch (const std::exception&) {
    char line[128];
    std::snprintf(line, sizeof line, "updatetconarr: Error allocating %lu bytes; the table is unchanged.",
                  static_cast<unsigned long>(records.size_bytes()));
    orvinta::tracelogerror(line);
    return;
  }
  next->hasStorage = true;
  next->ascending = ascending_epochs(next->recs);
  ReplaceAccess access;
  const Tconstdata& table = access.table();
  const bool replace = !table.hasStorage || table.recs.empty() ||
                       (!next->recs.empty() && next->recs.back().ds50UTC > table.recs.back().ds50UTC);
  if (!replace) return;
  ++tableChanges;
  access.replace(std::move(next));
}

void trimtimebuf() {
  {
    // Usually there is nothing to give back: find that out without holding
    // the readers up.
    const ReadAccess access;
    const auto& recs = access.table().recs;
    if (!worth_trimming(recs.size(), recs.capacity())) return;
  }
  std::vector<Tconstrecord> old;
  WriteAccess access;
  auto& recs = access.table().recs;
  if (!worth_trimming(recs.size(), recs.capacity())) return;
  try {
    std::vector<Tconstrecord> exact(recs.begin(), recs.end());
    recs.swap(exact);
    old.swap(exact);
  } catch (const std::exception&) {
    // Without memory for the smaller copy the table simply keeps its storage.
  }
}

int32_t cleartcon() {
  bool hadStorage = false;
  // An empty table replaces the old one: readers are not held up. Without
  // memory even for that, the table is emptied in place.
  if (std::unique_ptr<Tconstdata> empty(new (std::nothrow) Tconstdata()); empty != nullptr) {
    ReplaceAccess access;
    ++tableChanges;
    hadStorage = access.table().hasStorage;
    // A table without storage has nothing to clear.
    if (hadStorage || access.table().recs.capacity() != 0) access.replace(std::move(empty));
  } else {
    std::vector<Tconstrecord> old;
    WriteAccess access;
    Tconstdata& table = access.table();
    ++tableChanges;
    hadStorage = table.hasStorage;
    old.swap(table.recs);
    freetconstdata(table);
  }
  // Logged once the readers may go on.
  if (hadStorage) orvinta::traceloginfo("TConRemoveAll: Deallocate TCon array successfully.");
  return 0;
}

int32_t tconaddone(const Tconstrecord& record) {
  if (!std::isfinite(record.ds50UTC)) {
    // Such an epoch would sort after every record (NaN) or beyond every
    // lookup, and break the order that every lookup relies on.
    orvinta::tracelogerror("TConAddOne: The epoch is not a finite number; the record is not added.");
    return 2;
  }
  tconaddrec(record);
  trimtimebuf();
  return 0;
}

bool tconisempty() noexcept {
  ReadAccess access;
  return access.records().empty();
}

void gettimespan(int32_t& numRecs, double& firstDs50UTC, double& lastDs50UTC) noexcept {
  firstDs50UTC = 0.0;
  lastDs50UTC = 0.0;
  ReadAccess access;
  const auto records = access.records();
  numRecs = static_cast<int32_t>(records.size());
  if (!records.empty()) {
    firstDs50UTC = records.front().ds50UTC;
    lastDs50UTC = records.back().ds50UTC;
  }
}

std::vector<Tconstrecord> tconsnapshot() {
  ReadAccess access;
  const auto records = access.records();
  return {records.begin(), records.end()};
}

void tconsnapshot(std::vector<Tconstrecord>& records) {
  ReadAccess access;
  const auto table = access.records();
  records.assign(table.begin(), table.end());
}

}  // namespace vellamor
