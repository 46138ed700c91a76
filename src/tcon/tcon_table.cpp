// The shared timing-constants table: adding, replacing, trimming and
// clearing records, and the table queries (the access protocol is in
// tcon_access.h and tcon_access.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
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

bool ascending_epochs(std::span<const Tconstrecord> records) noexcept {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (std::isnan(records[i].ds50UTC)) return false;
    if (i > 0 && records[i].ds50UTC < records[i - 1].ds50UTC) return false;
  }
  return true;
}

void grow(std::vector<Tconstrecord>& recs) {
  const std::size_t capacity = recs.capacity();
  if (capacity >= kMaxRecords) detail::stopallocationfailed((capacity + 1) * sizeof(Tconstrecord));
  const std::size_t wanted = capacity == 0 ? kInitialCapacity : std::min(2 * capacity, kMaxRecords);
  try {
    recs.reserve(wanted);
  } catch (const std::exception&) {
    detail::stopallocationfailed(wanted * sizeof(Tconstrecord));
  }
}

// The first record (0-based) that lies within kSameEpochDays of epoch or
// after it; records.size() if none. Along ascending epochs that test is
// false, then true, so a binary search finds the same record as a scan from
// the start; epochs in any other order are scanned.
std::size_t insertion_position(const Tconstdata& table, double epoch) noexcept {
  const auto matches = [epoch](const Tconstrecord& r) {
    return std::abs(r.ds50UTC - epoch) < kSameEpochDays || r.ds50UTC > epoch;
  };
  const auto& recs = table.recs;
  const auto found = table.ascending
                         ? std::partition_point(recs.begin(), recs.end(), [&](const Tconstrecord& r) { return !matches(r); })
                         : std::find_if(recs.begin(), recs.end(), matches);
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
  if (i < recs.size() && std::abs(recs[i].ds50UTC - record.ds50UTC) < kSameEpochDays) {
    recs[i] = record;
    // The new epoch may pass records that lie closer than kSameEpochDays
    // after it (possible only in records handed over whole): move it to its
    // place so that the epochs stay ascending.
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
  add_record(access.table(), record);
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
  if (replace) access.replace(std::move(next));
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
    hadStorage = access.table().hasStorage;
    // A table without storage has nothing to clear.
    if (hadStorage || access.table().recs.capacity() != 0) access.replace(std::move(empty));
  } else {
    std::vector<Tconstrecord> old;
    WriteAccess access;
    Tconstdata& table = access.table();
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

}  // namespace vellamor
