// SPDX-License-Identifier: BSD-3-Clause
// Lookup of the record in force, polar-motion interpolation, and the
// conversions between UTC, TAI, UT1 and ET.
#include <cmath>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <optional>

#include "calendar/calendar_rules.h"
#include "common/numeric.h"
#include "tcon/tcon_access.h"
#include "tcon/tcon_conversions.h"
#include "vellamor/tcon.h"

namespace vellamor {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// ET - TAI as the quotient, which is one unit in the last place below the
// decimal literal 0.0003725.
constexpr double kEtMinusTaiDays = 32.184 / kSecondsPerDay;
static_assert(kEtMinusTaiDays < 0.0003725 && kEtMinusTaiDays > 0.0003724999999999);

// A leap-second epoch later than any table: 2049, day 365, 23:59:59.999 UTC,
// the instant the date text "2049365235959.999" gives.
constexpr double kFallbackLeapSecond = detail::day_count(2049, detail::real_day_of_year(365, 23, 59, 59.999));

// With keys evenly spaced the first guess is right or one off; a guess that
// is still off after this many steps (unevenly spaced keys) is corrected by
// a binary search over the rest of the walk's direction.
constexpr int kWalkSteps = 4;
constexpr std::size_t kSmallTable = Tconstdata::kSmallTable;

struct UtcKey {
  static constexpr bool kZeroLastKeyIsOpen = true;  // a last key 0.0 skips the "at or after the last" exit
  static constexpr bool kUtcEpochs = true;          // the keys the table keeps ascending
  double operator()(const Tconstrecord& r) const noexcept { return r.ds50UTC; }
};

struct TaiKey {
  static constexpr bool kZeroLastKeyIsOpen = false;
  // Ascending UTC epochs with falling offsets may give TAI keys out of order.
  static constexpr bool kUtcEpochs = false;
  double operator()(const Tconstrecord& r) const noexcept { return totai(r); }
};

// The first index in [low, high] (1-based) for which past(i) holds, high + 1
// if none; past is assumed false-then-true, and on keys out of order the
// result is still an index in range.
template <typename Past>
std::size_t first_past(std::size_t low, std::size_t high, Past past) noexcept {
  // Halving without a branch on the comparison (a conditional move), so
  // that the search costs no mispredicted jumps.
  std::size_t base = low;
  for (std::size_t count = high + 1 - low; count > 1;) {
    const std::size_t half = count / 2;
    base = past(base + half - 1) ? base : base + half;
    count -= half;
  }
  return past(base) ? base : base + 1;
}

// The last record (1-based) whose key is at or before t, 1 if none, for
// keys in ascending order; in range for any keys. Each halving is a
// conditional move, not a branch: random instants over a leap-second table
// (28 records, 21 cache lines) would mispredict about every other halving,
// and each misprediction throws away the table access and the arithmetic
// around the search as well, while without one the processor overlaps
// successive conversions. Measured on UTCToTAI, 28 records, random
// instants: 10-11 ns a call against 12-13 ns with a branch per halving
// (the bare search, with nothing around it and a few thousand instants
// repeated, was quicker with the branches, 6 ns against 8.5 ns, the price
// of the conditional move's chain of dependent loads).
template <typename Key>
std::size_t last_at_or_before(std::span<const Tconstrecord> records, double t, Key key) noexcept {
  const Tconstrecord* base = records.data();
  for (std::size_t count = records.size(); count > 1;) {
    const std::size_t half = count / 2;
    base = key(base[half]) > t ? base : base + half;
    count -= half;
  }
  return static_cast<std::size_t>(base - records.data()) + 1;
}

// The same record for epochs in ascending order (equal ones allowed), laid
// side by side with NaN past the last: the epochs at or before t, counted,
// with record 1 when none is. The compares are independent of each other,
// so they overlap instead of waiting on one another as the halvings do:
// on UTCToTAI over the 28 leap-second records, random instants, about
// 9.5 ns a call against 12 ns for the halvings.
std::size_t count_at_or_before(const double* epochs, std::size_t n, double t) noexcept {
  const std::size_t end = n <= 32 ? 32 : Tconstdata::kSmallTable;
#if defined(__SSE2__) && defined(__x86_64__)
  // All-ones lanes where the epoch is at or before t, subtracted: +1 each.
  const __m128d tt = _mm_set1_pd(t);
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
  for (std::size_t i = 0; i < end; i += 8) {
    a0 = _mm_sub_epi64(a0, _mm_castpd_si128(_mm_cmple_pd(_mm_load_pd(epochs + i), tt)));
    a1 = _mm_sub_epi64(a1, _mm_castpd_si128(_mm_cmple_pd(_mm_load_pd(epochs + i + 2), tt)));
    a2 = _mm_sub_epi64(a2, _mm_castpd_si128(_mm_cmple_pd(_mm_load_pd(epochs + i + 4), tt)));
    a3 = _mm_sub_epi64(a3, _mm_castpd_si128(_mm_cmple_pd(_mm_load_pd(epochs + i + 6), tt)));
  }
  const __m128i sum = _mm_add_epi64(_mm_add_epi64(a0, a1), _mm_add_epi64(a2, a3));
  const auto count =
      static_cast<std::size_t>(_mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
#else
  std::size_t count = 0;
  for (std::size_t i = 0; i < end; ++i) count += epochs[i] <= t ? 1 : 0;
#endif
  return count < 1 ? 1 : count;
}

// The same count through the table's bucket index: the epochs in the
// buckets before t's, and the one epoch t's bucket may hold. With no
// branch, instants beyond either end and NaN included, it costs a lookup
// about as much as the bare search over the epochs would.
std::size_t count_by_buckets(const Tconstdata& table, double t) noexcept {
  const std::size_t before =
      table.smallBuckets[detail::small_bucket(t, table.smallFirstEpoch, table.smallBucketScale)];
  const std::size_t count = before + (table.smallEpochs[before] <= t ? 1 : 0);
  return count < 1 ? 1 : count;
}

// The record in force at t (1-based index): the last record whose key is at
// or before t, record 1 before the first key. Among equal keys, a downward
// walk settles on the last of them and an upward walk on the first one past
// where it started; the binary searches keep that rule. The index stays in
// 1..n for any keys and any t (NaN included, which gives 1). small is the
// shared table when it holds these records with their epochs side by side.
template <typename Key>
[[gnu::always_inline]] inline std::size_t find_index(std::span<const Tconstrecord> records, double t, Key key,
                                                     const Tconstdata* small = nullptr) noexcept {
  const std::size_t n = records.size();
  if (n == 0) return 0;
  // Strictly ascending epochs: the record in force is the count of epochs
  // at or before t, at least 1.
  if (small != nullptr && small->smallBucketScale > 0.0) return count_by_buckets(*small, t);
  const auto k = [&](std::size_t i) { return key(records[i - 1]); };
  const double first = k(1);
  // A NaN instant compares false with every key: the walk would not move
  // from its clamped guess, record 1.
  if (t <= first || std::isnan(t)) return 1;
  const double last = k(n);
  if ((!Key::kZeroLastKeyIsOpen || last != 0.0) && t >= last) return n;
  if (n == 1) return 1;

  if (n <= kSmallTable) {
    // A few records (a leap-second table) are seldom evenly spaced, so the
    // guess would be off: search them all at once for the last key at or
    // before t. That is the walk's answer unless t equals a key shared by
    // several records, where the walk's direction picks among them.
    const std::size_t j =
        small != nullptr ? count_at_or_before(small->smallEpochs, n, t) : last_at_or_before(records, t, key);
    if (!(j > 1 && k(j) == t && k(j - 1) == t)) return j;
  }

  const double spacing = (last - first) / static_cast<double>(n - 1);
  const int64_t guess = detail::to_int64((t - first) / spacing + 1.0);
  std::size_t j = guess < 1 ? 1 : (static_cast<uint64_t>(guess) > n ? n : static_cast<std::size_t>(guess));

  for (int steps = 0; j > 1 && t < k(j); ++steps) {
    if (steps == kWalkSteps) {
      // The last record before j whose key is at or before t.
      const std::size_t above = first_past(1, j - 1, [&](std::size_t i) { return k(i) > t; });
      j = above > 1 ? above - 1 : 1;
      if (k(j) == t) return j;
      break;
    }
    if (t == k(j - 1)) return j - 1;
    --j;
  }
  for (int steps = 0; j < n && t >= k(j + 1); ++steps) {
    if (steps == kWalkSteps) {
      // The first record after j whose key is at or after t.
      const std::size_t reached = first_past(j + 1, n, [&](std::size_t i) { return k(i) >= t; });
      if (reached > n) return n;
      return k(reached) == t ? reached : reached - 1;
    }
    if (t == k(j + 1)) return j + 1;
    ++j;
  }
  return j;
}

// The records a lookup uses: the caller's when given with storage (even
// none of them), else the shared table, read inside access. The exports ask
// for the shared table itself, with no argument to build and test.
struct SharedTable {};

// The records, and the shared table when it holds them in ascending order
// with their epochs side by side (read inside the same access as the
// records, so the two belong to one table state); null for the caller's
// records.
struct Chosen {
  std::span<const Tconstrecord> records;
  const Tconstdata* small;
};

Chosen shared_records(const detail::ReadAccess& access) noexcept {
  const Tconstdata& table = access.table();
  const bool side_by_side = table.ascending && table.smallCount == table.recs.size();
  return {table.recs, side_by_side ? &table : nullptr};
}

Chosen chosen(const OptionalRecords& tconArr, const detail::ReadAccess& access) noexcept {
  if (tconArr.has_value() && tconArr->data() != nullptr) return {*tconArr, nullptr};
  return shared_records(access);
}

Chosen chosen(SharedTable, const detail::ReadAccess& access) noexcept { return shared_records(access); }

// The record in force at t, a copy taken inside one reader access. The
// conversions use no polar motion, so they skip its interpolation.
enum class PolarMotion { kInterpolated, kUnused };

template <PolarMotion polar, typename Source, typename Key>
[[gnu::always_inline]] inline Tconstrecord lookup(double t, const Source& tconArr, Key key) noexcept {
  const detail::ReadAccess access;  // taken also for the caller's records
  const auto [records, small] = chosen(tconArr, access);
  const std::size_t n = records.size();
  if (n == 0) return {};
  const std::size_t j = find_index(records, t, key, Key::kUtcEpochs ? small : nullptr);
  Tconstrecord result = records[j - 1];
  if (polar == PolarMotion::kInterpolated && j != 1 && j != n) {
    const Tconstrecord& from = records[j - 1];
    const Tconstrecord& to = records[j];
    const double keyFrom = key(from);
    const double keyTo = key(to);
    // Equal, unordered or infinite keys would make the fraction NaN: then
    // record j's own polar motion stands.
    if (keyTo > keyFrom) {
      const double f = (t - keyFrom) / (keyTo - keyFrom);
      if (std::isfinite(f)) {
        result.polarX = from.polarX + (to.polarX - from.polarX) * f;
        result.polarY = from.polarY + (to.polarY - from.polarY) * f;
      }
    }
  }
  return result;
}

template <typename Source>
[[gnu::always_inline]] inline Tconstrecord lookup_utc(double ds50UTC, const Source& tconArr) noexcept {
  return lookup<PolarMotion::kUnused>(ds50UTC, tconArr, UtcKey{});
}

template <typename Source>
[[gnu::always_inline]] inline Tconstrecord lookup_tai(double ds50TAI, const Source& tconArr) noexcept {
  return lookup<PolarMotion::kUnused>(ds50TAI, tconArr, TaiKey{});
}

// A record at epoch 0.0 (the default record of an empty table) means that
// there are no timing constants: every scale is then the input itself.
bool no_constants(const Tconstrecord& r) noexcept { return r.ds50UTC == 0.0; }

double ut1_from_utc(const Tconstrecord& r, double ds50UTC) noexcept {
  return (r.ut1MinusUTC + r.ut1Rate * (ds50UTC - r.ds50UTC)) / kSecondsPerDay + ds50UTC;
}

// The single-scale conversions take one field of these; inlined, the others
// are not computed.
template <typename Source>
[[gnu::always_inline]] inline Ds50timetypes types_from_utc(double t, const Source& tconArr) noexcept {
  const Tconstrecord r = lookup_utc(t, tconArr);
  if (no_constants(r)) return {t, t, t, t};
  const double tai = r.taiMinusUTC / kSecondsPerDay + t;
  return {.ds50UTC = t, .ds50UT1 = ut1_from_utc(r, t), .ds50TAI = tai, .ds50ET = tai + kEtMinusTaiDays};
}

template <typename Source>
[[gnu::always_inline]] inline Ds50timetypes types_from_tai(double t, const Source& tconArr) noexcept {
  const Tconstrecord r = lookup_tai(t, tconArr);
  if (no_constants(r)) return {t, t, t, t};
  const double utc = t - r.taiMinusUTC / kSecondsPerDay;
  return {.ds50UTC = utc, .ds50UT1 = ut1_from_utc(r, utc), .ds50TAI = t, .ds50ET = t + kEtMinusTaiDays};
}

}  // namespace

std::size_t findrecidxtcons(std::span<const Tconstrecord> records, double ds50UTC) noexcept {
  return find_index(records, ds50UTC, UtcKey{});
}

std::size_t findrecidxtconstai(std::span<const Tconstrecord> records, double ds50TAI) noexcept {
  return find_index(records, ds50TAI, TaiKey{});
}

Tconstrecord gettconst(double ds50UTC, const OptionalRecords& tconArr) noexcept {
  return lookup<PolarMotion::kInterpolated>(ds50UTC, tconArr, UtcKey{});
}

Tconstrecord gettconsttai(double ds50TAI, const OptionalRecords& tconArr) noexcept {
  return lookup<PolarMotion::kInterpolated>(ds50TAI, tconArr, TaiKey{});
}

Ds50timetypes utc2types(double ds50UTC, const OptionalRecords& tconArr) noexcept {
  return types_from_utc(ds50UTC, tconArr);
}

double utc2tai(double ds50UTC, const OptionalRecords& tconArr) noexcept {
  return types_from_utc(ds50UTC, tconArr).ds50TAI;
}

double utc2ut1(double ds50UTC, const OptionalRecords& tconArr) noexcept {
  return types_from_utc(ds50UTC, tconArr).ds50UT1;
}

double utc2et(double ds50UTC, const OptionalRecords& tconArr) noexcept {
  return types_from_utc(ds50UTC, tconArr).ds50ET;
}

Ds50timetypes tai2types(double ds50TAI, const OptionalRecords& tconArr) noexcept {
  return types_from_tai(ds50TAI, tconArr);
}

double tai2utc(double ds50TAI, const OptionalRecords& tconArr) noexcept {
  return types_from_tai(ds50TAI, tconArr).ds50UTC;
}

double tai2ut1(double ds50TAI, const OptionalRecords& tconArr) noexcept {
  return types_from_tai(ds50TAI, tconArr).ds50UT1;
}

namespace detail {

double shared_utc2tai(double ds50UTC) noexcept { return types_from_utc(ds50UTC, SharedTable{}).ds50TAI; }
double shared_utc2ut1(double ds50UTC) noexcept { return types_from_utc(ds50UTC, SharedTable{}).ds50UT1; }
double shared_utc2et(double ds50UTC) noexcept { return types_from_utc(ds50UTC, SharedTable{}).ds50ET; }
double shared_tai2utc(double ds50TAI) noexcept { return types_from_tai(ds50TAI, SharedTable{}).ds50UTC; }
double shared_tai2ut1(double ds50TAI) noexcept { return types_from_tai(ds50TAI, SharedTable{}).ds50UT1; }

}  // namespace detail

double getleapsecondtime(double refDs50UTC, double taiMinusUTC) noexcept {
  const detail::ReadAccess access;
  const auto records = access.records();
  // The epoch at which TAI - UTC became taiMinusUTC + 1 (following) and the
  // one at which it became taiMinusUTC (preceding), scanning from the last.
  std::optional<double> following;
  for (std::size_t i = records.size(); i >= 1; --i) {
    const double offset = records[i - 1].taiMinusUTC;
    if (offset == taiMinusUTC + 1.0) {
      following = records[i - 1].ds50UTC;
    } else if (offset == taiMinusUTC - 1.0) {
      const double preceding = i == records.size() ? records[i - 1].ds50UTC : records[i].ds50UTC;
      if (!following) return preceding;
      return std::abs(preceding - refDs50UTC) <= std::abs(*following - refDs50UTC) ? preceding : *following;
    }
  }
  if (following) return *following;
  return kFallbackLeapSecond;
}

}  // namespace vellamor
