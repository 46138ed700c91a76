// SPDX-License-Identifier: BSD-3-Clause
// The timing-constants table: records, the shared table, lookup and
// time-scale conversion.
//
// A Tconstrecord holds, from its epoch on, TAI - UTC (the leap-second
// offset), UT1 - UTC at the epoch with its daily rate, and the polar-motion
// coordinates. The library keeps one process-wide table of such records in
// ascending order of epoch; it is filled with tconaddrec (one record; a record
// within 1e-7 day of a stored epoch replaces it) or replaced by updatetconarr,
// and emptied by cleartcon. Instants are ds50 day counts (days since 1950
// January 0.0, 1950-01-01 00:00 is 1.0; 86400 s per day) in the scale their
// name gives.
//
// Lookups take the record in force at an instant: the last record whose epoch
// (UTC key) or epoch + TAI-UTC/86400 (TAI key) is at or before it, record 1
// before the first key; polar motion is interpolated towards the next record
// except for the first and last record. Conversions apply that record; with no
// records every conversion returns its input unchanged. A NaN instant comes
// back as NaN in every scale (lookups give record 1), an infinite one as the
// same infinity (UT1 from a record of rate 0: NaN); nothing crashes on any
// input.
//
// Any number of threads may look up and convert while others change the
// table: readers never lock, a writer waits for the readers in the table to
// leave, and each lookup sees one whole table state.
//
//   vellamor::tconaddrec({.ds50UTC = 24472.0, .taiMinusUTC = 37.0});
//   double tai = vellamor::utc2tai(27029.5);          // 27029.5 + 37/86400
//   vellamor::Tconstarray own = {{.ds50UTC = 1.0, .taiMinusUTC = 10.0}};
//   double tai10 = vellamor::utc2tai(27029.5, own);   // with the caller's records
#ifndef VELLAMOR_TCON_H
#define VELLAMOR_TCON_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vellamor/export.h"

namespace vellamor {

// The timing constants in force from one epoch on.
struct Tconstrecord {
  double ds50UTC = 0.0;      // epoch, ds50 UTC; 0.0 means "no constants"
  double taiMinusUTC = 0.0;  // s
  double ut1MinusUTC = 0.0;  // s, at the epoch
  double ut1Rate = 0.0;      // s/day (ms/day at the C exports)
  double polarX = 0.0;       // arcsec
  double polarY = 0.0;       // arcsec
};

// One instant in four time scales.
struct Ds50timetypes {
  double ds50UTC = 0.0;
  double ds50UT1 = 0.0;
  double ds50TAI = 0.0;
  double ds50ET = 0.0;
};

// A caller-owned array of records (the optional table argument of the
// lookups; the derived records of a leap-second pair).
using Tconstarray = std::vector<Tconstrecord>;

// A table of records that owns its storage. Records 1..numRecs() are the
// table. "Has storage" is kept apart from the record count: a table that was
// given zero records still has (empty) storage, and clearing it is logged,
// while clearing a table that never had storage is not.
struct Tconstdata {
  std::vector<Tconstrecord> recs;  // exactly the records in use
  bool hasStorage = false;
  // True while the epochs are known to be ascending (and none is NaN); records
  // handed over unsorted turn it off until the table is emptied.
  bool ascending = true;
  // The epochs of a table of at most kSmallTable records, side by side so
  // that a lookup compares them all at once, NaN past the last (one more
  // than kSmallTable, so that the record after any bucket's is there to
  // compare); set by the writers each time they leave the table (smallCount
  // 0 otherwise).
  static constexpr std::size_t kSmallTable = 64;
  std::size_t smallCount = 0;
  // When no two of those epochs fall in one of kSmallBuckets equal buckets
  // between the first and the last epoch (a leap-second table: epochs half
  // a year or more apart), each bucket holds how many epochs lie in the
  // buckets before it, and a lookup needs one compare: with the epoch that
  // follows them. smallBucketScale is 0 when the epochs are too unevenly
  // spaced for that (or not strictly ascending).
  static constexpr std::size_t kSmallBuckets = 256;
  double smallFirstEpoch = 0.0;
  double smallBucketScale = 0.0;  // buckets per day
  alignas(16) double smallEpochs[kSmallTable + 1] = {};
  uint8_t smallBuckets[kSmallBuckets] = {};

  int32_t numRecs() const noexcept { return static_cast<int32_t>(recs.size()); }
};

// Releases a table's storage; it is then without storage and without records.
VELLAMOR_API void freetconstdata(Tconstdata& table) noexcept;

// ---- The shared table (writer access inside each) ----
// Adds one record in epoch order; a record whose epoch is within 1e-7 day of
// a stored one overwrites it (epoch included). Running out of memory stops
// the process with "Error allocating <n> bytes".
VELLAMOR_API void tconaddrec(const Tconstrecord& record);
// Adds records in the order given, leaving the table exactly as tconaddrec
// called for each of them in turn would (order, replacements, storage), but
// under one writer access and, on ascending epochs, in O(m log m + n) for m
// records in any order, n being the stored records from the earliest of
// their epochs on. On a table whose epochs are not ascending (records handed
// over unsorted or with a NaN epoch), and from a NaN epoch among the records
// on, each record is added as tconaddrec adds it, with a scan of the table.
VELLAMOR_API void tconaddrecs(std::span<const Tconstrecord> records);

// Whether adding the same records again would leave the table as it is,
// with the table's change count at that moment, so that a caller that adds
// one file's records many times in a row need add them only once.
struct TconRepeatMark {
  uint64_t changes = 0;     // content changes of the table so far
  std::size_t records = 0;  // how many records the mark is for
  bool repeatChangesNothing = false;
};
// The mark for records in the table's present state (O(m log m + n)).
VELLAMOR_API TconRepeatMark tconrepeatmark(std::span<const Tconstrecord> records);
// Adds the mark's records again if the table has not changed since the mark
// was taken: then nothing but the storage growth the additions would cause
// happens, and true. False, with the table untouched, when it has changed
// (or the mark says a repeat would change it): the caller adds them itself.
VELLAMOR_API bool tconaddrecsagain(const TconRepeatMark& mark);
// Replaces the table by a copy of records (taken in the given order) when the
// table holds no record or records' last epoch is later than the table's;
// otherwise nothing changes.
VELLAMOR_API void updatetconarr(std::span<const Tconstrecord> records);
// Gives spare storage back when the storage is well above the record count.
VELLAMOR_API void trimtimebuf();
// Empties the table and releases its storage; logs "TConRemoveAll: Deallocate
// TCon array successfully." if there was storage. Returns 0.
VELLAMOR_API int32_t cleartcon();
// What the C export TConAddOne does with a record (ut1Rate already in s/day):
// refuses a non-finite epoch (status 2, an error line in the trace log, the
// table unchanged); otherwise tconaddrec, then trimtimebuf, status 0.
VELLAMOR_API int32_t tconaddone(const Tconstrecord& record);

// ---- Readers ----
VELLAMOR_API bool tconisempty() noexcept;
// Count, first and last epoch; 0, 0.0, 0.0 for an empty table.
VELLAMOR_API void gettimespan(int32_t& numRecs, double& firstDs50UTC, double& lastDs50UTC) noexcept;
// A copy of every record, taken under one reader access.
VELLAMOR_API std::vector<Tconstrecord> tconsnapshot();
// The same copy into records, whose storage is reused.
VELLAMOR_API void tconsnapshot(std::vector<Tconstrecord>& records);

// Reader access to the shared table, for code that reads several things in
// one table state. Prefer TconReader, which cannot leave access held. Lookups
// made while holding it join the access held (they never wait for a writer
// that waits for this thread). Never take writer access (any of the routines
// above that change the table) while holding reader access: the writer would
// wait for itself. An endread without a beginread is ignored.
VELLAMOR_API void beginread() noexcept;
VELLAMOR_API void endread() noexcept;

class TconReader {
 public:
  TconReader() noexcept { beginread(); }
  ~TconReader() { endread(); }
  TconReader(const TconReader&) = delete;
  TconReader& operator=(const TconReader&) = delete;
};

// ---- Lookup and conversion ----
// tconArr: nullopt or a span without data -> the shared table; a span with
// data -> exactly those records (size 0 yields the default record). A caller's
// records must be ascending in the key searched (UTC or TAI); any order is
// safe, but only ascending keys give the record in force.
using OptionalRecords = std::optional<std::span<const Tconstrecord>>;

// Index (1-based) of the record in force at an instant among records, by UTC
// key (findrecidxtcons) or TAI key (findrecidxtconstai); 0 for no records.
VELLAMOR_API std::size_t findrecidxtcons(std::span<const Tconstrecord> records, double ds50UTC) noexcept;
VELLAMOR_API std::size_t findrecidxtconstai(std::span<const Tconstrecord> records, double ds50TAI) noexcept;
// A record's TAI key: its epoch + TAI-UTC / 86400.
constexpr double totai(const Tconstrecord& record) noexcept {
  return record.ds50UTC + record.taiMinusUTC / 86400.0;
}

VELLAMOR_API Tconstrecord gettconst(double ds50UTC, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API Tconstrecord gettconsttai(double ds50TAI, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2tai(double ds50UTC, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2ut1(double ds50UTC, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2et(double ds50UTC, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API double tai2utc(double ds50TAI, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API double tai2ut1(double ds50TAI, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API Ds50timetypes utc2types(double ds50UTC, const OptionalRecords& tconArr = std::nullopt) noexcept;
VELLAMOR_API Ds50timetypes tai2types(double ds50TAI, const OptionalRecords& tconArr = std::nullopt) noexcept;
// The leap-second epoch (ds50 UTC) nearest refDs50UTC at which TAI - UTC
// became taiMinusUTC or taiMinusUTC + 1, as far as the shared table shows it;
// 2049 day 365 23:59:59.999 when the table shows neither.
VELLAMOR_API double getleapsecondtime(double refDs50UTC, double taiMinusUTC) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_TCON_H
