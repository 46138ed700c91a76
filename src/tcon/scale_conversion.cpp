// SPDX-License-Identifier: BSD-3-Clause
// Conversion between the eight time scales, one instant or an array.
//
// The scales form a tree rooted at TAI:
//
//   TCB - TDB - TT - TAI - GPS
//               |     |
//              TCG    +- UTC
//                     +- UT1
//
// with one more edge, UTC - UT1, because UT1 is defined from UTC. A
// conversion walks the path between two scales; each edge adds an offset in
// seconds evaluated at the instant reached so far, and the sum is added to
// the given instant once at the end, so a result carries one rounding of the
// ds50 however long the path. The paths and the per-element code are fixed
// at compile time for each of the 64 pairs (kKernels).
//
// Edges touching UTC or UT1 look up the record in force in the shared table:
// by UTC epoch for a UTC instant, by TAI epoch (epoch + TAI-UTC) for a TAI
// instant, by UT1 epoch (epoch + UT1-UTC) for a UT1 instant, so that an
// instant in the second UTC repeats at a leap (which only TAI and UT1 can
// name) finds the record before the leap, as TAIToUTC does. A whole array is
// converted under one reader access.
//
// For an array at least a quarter of the table's length, the record keys are
// laid out once per call (as bounds with sentinels, Locator::prepare), and
// instants are taken in blocks: a block that ascends walks from the record
// before, one that does not lands by the guess from the keys' spacing and the
// two bounds beside it, both on branches a daily table makes predictable.
// UTC to TAI, TT, GPS and UT1, the conversions most asked for in bulk, have a
// lane of their own (convert_by_utc_record) with the offset of each record
// laid out beside its bound. Keys that are not strictly ascending (a table
// handed over unsorted) fall back to the library's own search, so every
// element always gets what the single conversion gives.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvinta/orvinta.h"
#include "tcon/tcon_access.h"
#include "vellamor/scales.h"
#include "vellamor/tcon.h"

namespace vellamor {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// Where an element's offset starts: a conversion adds it even under a record
// without constants, and adds the record's offset to it, so -0.0 comes out as
// +0.0 in both cases.
constexpr double kNoOffset = 0.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An instant given in another scale cannot be told apart, at the ds50's
// resolution (0.3 to 0.6 us this century), from the end of the inserted
// second before it: the TAI of the leap epoch reached from TT or TCB may come
// out an ulp early. Within this much below the start of a record that
// changes TAI-UTC, that record is taken, so such an instant converts to the
// leap epoch rather than one second after it. It is over two ulps of a ds50
// before 2039 and over one after, and less than three: an instant given a
// microsecond before the end of the inserted second (three ulps in 2017) is
// still inside it.
constexpr double kLeapEpochToleranceDays = 0.75e-6 / kSecondsPerDay;

// ---- Paths ---------------------------------------------------------------

enum class Edge : uint8_t {
  tai_to_tt,
  tt_to_tai,
  tai_to_gps,
  gps_to_tai,
  tt_to_tdb,
  tdb_to_tt,
  tt_to_tcg,
  tcg_to_tt,
  tdb_to_tcb,
  tcb_to_tdb,
  utc_to_tai,
  tai_to_utc,
  ut1_to_tai,
  tai_to_ut1,
  utc_to_ut1,
  ut1_to_utc,
};

struct TreeLink {
  Scale parent;
  Edge up;    // from the scale to its parent
  Edge down;  // from the parent to the scale
};

// The parent of each scale on the way to TAI (TAI's own entry is unused).
constexpr TreeLink link_of(Scale scale) noexcept {
  switch (scale) {
    case Scale::tt: return {Scale::tai, Edge::tt_to_tai, Edge::tai_to_tt};
    case Scale::gps: return {Scale::tai, Edge::gps_to_tai, Edge::tai_to_gps};
    case Scale::utc: return {Scale::tai, Edge::utc_to_tai, Edge::tai_to_utc};
    case Scale::ut1: return {Scale::tai, Edge::ut1_to_tai, Edge::tai_to_ut1};
    case Scale::tdb: return {Scale::tt, Edge::tdb_to_tt, Edge::tt_to_tdb};
    case Scale::tcg: return {Scale::tt, Edge::tcg_to_tt, Edge::tt_to_tcg};
    case Scale::tcb: return {Scale::tdb, Edge::tcb_to_tdb, Edge::tdb_to_tcb};
    case Scale::tai: break;
  }
  return {Scale::tai, Edge::tai_to_tt, Edge::tai_to_tt};
}

constexpr std::size_t kMaxDepth = 4;  // TCB - TDB - TT - TAI

struct Chain {
  std::array<Scale, kMaxDepth> scales{};  // the scale, its parent, ..., TAI
  std::size_t size = 0;
};

constexpr Chain chain_to_tai(Scale scale) noexcept {
  Chain chain;
  chain.scales[chain.size++] = scale;
  while (scale != Scale::tai) {
    scale = link_of(scale).parent;
    chain.scales[chain.size++] = scale;
  }
  return chain;
}

struct Path {
  std::array<Edge, 2 * kMaxDepth> edges{};
  std::size_t size = 0;
};

constexpr Path path_between(Scale from, Scale to) noexcept {
  Path path;
  if (from == to) return path;
  if (from == Scale::utc && to == Scale::ut1) return {{Edge::utc_to_ut1}, 1};
  if (from == Scale::ut1 && to == Scale::utc) return {{Edge::ut1_to_utc}, 1};
  const Chain up = chain_to_tai(from);
  const Chain down = chain_to_tai(to);
  // The lowest common ancestor: the first scale of `up` that `down` holds.
  std::size_t meet_up = 0, meet_down = 0;
  for (bool found = false; !found; ++meet_up) {
    for (meet_down = 0; meet_down < down.size; ++meet_down) {
      if (down.scales[meet_down] == up.scales[meet_up]) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  for (std::size_t i = 0; i < meet_up; ++i) path.edges[path.size++] = link_of(up.scales[i]).up;
  for (std::size_t i = meet_down; i-- > 0;) path.edges[path.size++] = link_of(down.scales[i]).down;
  return path;
}

static_assert(path_between(Scale::tcb, Scale::gps).size == 4);
static_assert(path_between(Scale::tdb, Scale::tcb).size == 1);
static_assert(path_between(Scale::tcg, Scale::tdb).size == 2);
static_assert(path_between(Scale::utc, Scale::tt).size == 2);
static_assert(path_between(Scale::tt, Scale::tt).size == 0);

enum class KeyKind { utc, tai, ut1 };

constexpr bool path_uses(const Path& path, KeyKind kind) noexcept {
  for (std::size_t i = 0; i < path.size; ++i) {
    switch (path.edges[i]) {
      case Edge::utc_to_tai:
      case Edge::utc_to_ut1:
        if (kind == KeyKind::utc) return true;
        break;
      case Edge::tai_to_utc:
      case Edge::tai_to_ut1:
        if (kind == KeyKind::tai) return true;
        break;
      case Edge::ut1_to_tai:
      case Edge::ut1_to_utc:
        if (kind == KeyKind::ut1) return true;
        break;
      default: break;
    }
  }
  return false;
}

constexpr bool path_needs_table(const Path& path) noexcept {
  return path_uses(path, KeyKind::utc) || path_uses(path, KeyKind::tai) || path_uses(path, KeyKind::ut1);
}

// ---- Record lookup -------------------------------------------------------

// A record's key: the instant its constants start, in the scale looked up.
template <KeyKind kind>
double key_of(const Tconstrecord& r) noexcept {
  if constexpr (kind == KeyKind::utc) return r.ds50UTC;
  if constexpr (kind == KeyKind::tai) return totai(r);
  if constexpr (kind == KeyKind::ut1) return r.ds50UTC + r.ut1MinusUTC / kSecondsPerDay;
}

// An array at least a quarter of the table's length pays for preparing the
// keys (one pass over the records); a shorter one searches each instant.
constexpr bool worth_preparing(std::size_t elements, std::size_t records) noexcept {
  return records >= 2 && elements * 4 >= records;
}

// The record in force at t (not NaN) among n >= 2 records whose epochs
// epoch(1..n) ascend, from a guess within one record of it: the guess moved
// by one where the two epochs beside it say so. The guess is kept in 1..n-1
// so that both epochs exist; before the first epoch it is 1 and stays (the
// first epoch stands in for -inf, as t is below it), after the last it is
// n - 1 and moves to n.
template <typename Epoch>
[[gnu::always_inline]] inline std::size_t near_epochs(std::size_t guess, std::size_t n, double t,
                                                      Epoch epoch) noexcept {
  const std::size_t j = std::min(guess, n - 1);
  const double low = epoch(j), high = epoch(j + 1);
  return j + static_cast<std::size_t>(t >= high) - static_cast<std::size_t>((t < low) & (j > 1));
}

// Finds the record in force (1-based) at instants looked up by one kind of
// key. A view: the prepared keys live in storage the caller keeps for the
// call.
template <KeyKind kind>
class Locator {
 public:
  void bind(std::span<const Tconstrecord> records) noexcept {
    records_ = records.data();
    n_ = records.size();
  }

  // bounds[j] for j = 1..n+1: the instants from which record j holds
  // (-inf for record 1, which also holds before its key) up to bounds[j+1]
  // (+inf after the last); bounds[0] and bounds[n + 2] pad the two tries of
  // find() at either end. Only for strictly ascending keys (NaN fails the
  // test): then the last key at or before t is unique, and every way of
  // finding it agrees. Otherwise, or without memory, instants are searched.
  void prepare(std::vector<double>& bounds) noexcept {
    try {
      bounds.resize(n_ + 3);
    } catch (...) {
      return;
    }
    double previous = -kInfinity;
    for (std::size_t j = 1; j <= n_; ++j) {
      const double k = key_of<kind>(records_[j - 1]);
      if (!(k > previous)) return;
      bounds[j] = k;
      previous = k;
    }
    first_key_ = bounds[1];
    last_key_ = bounds[n_];
    per_key_ = static_cast<double>(n_ - 1) / (last_key_ - first_key_);
    if (!std::isfinite(per_key_)) return;
    lastIndex_ = static_cast<double>(n_);
    bounds[0] = bounds[1] = -kInfinity;
    bounds[n_ + 1] = bounds[n_ + 2] = kInfinity;
    lower_ = bounds.data();
    withinOne_ = check_within_one();
  }

  bool prepared() const noexcept { return lower_ != nullptr; }

  // Whether the instants now coming ascend: then each lookup starts from the
  // record of the one before, else from the guess alone (starting from the
  // previous record would chain every lookup to the memory latency of the one
  // before it).
  void set_ascending(bool ascending) noexcept { ascending_ = ascending; }

  // The record in force at t: the last one whose key is at or before t, the
  // first one before every key (and for NaN).
  [[gnu::always_inline]] std::size_t find(double t) noexcept {
    if (lower_ == nullptr) return search(t);
    if (!ascending_) return settle(t);
    const std::size_t j = hint_;
    if (lower_[j] <= t && t < lower_[j + 1]) return j;
    if (lower_[j + 1] <= t && t < lower_[j + 2]) return hint_ = j + 1;
    return hint_ = settle(t);
  }

  // Asks the memory for what find(t) will read, a few instants ahead of
  // instants in no order.
  [[gnu::always_inline]] void prefetch(double t) const noexcept {
    const std::size_t j = guess(t);
    __builtin_prefetch(lower_ + j);
    __builtin_prefetch(records_ + (j - 1));
  }

  // True when the guess is never more than one record off, so that the
  // guess and the two bounds beside it find every record: evenly spaced keys
  // (a daily table).
  bool guess_within_one() const noexcept { return withinOne_; }

  // find() without branches on the data, for UTC keys whose guess is within
  // one record, reading the epochs in the records themselves, so that the
  // lookup touches only the records it uses (near_epochs).
  [[gnu::always_inline]] std::size_t near_record(double t) const noexcept requires(kind == KeyKind::utc) {
    return near_epochs(guess(t), n_, t, [&](std::size_t j) { return records_[j - 1].ds50UTC; });
  }

  // The record in force at t, at or after record j (t not NaN): a few steps
  // on, else a lookup.
  [[gnu::always_inline]] std::size_t walk(std::size_t j, double t) noexcept {
    for (int step = 0; step < 4; ++step, ++j) {
      if (t < lower_[j + 1]) return j;
    }
    return find(t);
  }

  // The instant from which record j no longer holds (+inf for the last).
  double upper_bound_of(std::size_t j) const noexcept { return lower_[j + 1]; }

  const Tconstrecord& record(std::size_t j) const noexcept { return records_[j - 1]; }
  std::size_t size() const noexcept { return n_; }

  // The key of record j (1-based), 1 <= j <= size.
  double key(std::size_t j) const noexcept {
    return lower_ == nullptr ? key_of<kind>(records_[j - 1]) : (j == 1 ? first_key_ : lower_[j]);
  }

  // The prepared lower bound of record j, 0 <= j <= size + 2.
  double lower(std::size_t j) const noexcept { return lower_[j]; }

  // The record the keys' spacing points to, in 1..n (any t; NaN gives 1),
  // by conditional moves.
  std::size_t guess(double t) const noexcept {
    double g = (t - first_key_) * per_key_ + 1.0;
    g = g > 1.0 ? g : 1.0;
    g = g < lastIndex_ ? g : lastIndex_;
    return static_cast<std::size_t>(static_cast<int64_t>(g));
  }

 private:
  // Whether every instant's guess lies within one record of its answer. The
  // guess grows with t, so it is enough that the guess at each key is that
  // record or the one before: then over the span of record j it runs from
  // j - 1 to at most j + 1.
  bool check_within_one() const noexcept {
    for (std::size_t j = 2; j <= n_; ++j) {
      const std::size_t g = guess(lower_[j]);
      if (g + 1 < j || g > j) return false;
    }
    return true;
  }

  // From the guess, a few steps, then halving.
  [[gnu::always_inline]] std::size_t settle(double t) const noexcept {
    if (!(t > first_key_)) return 1;  // before the first key, or NaN
    if (t >= last_key_) return n_;
    std::size_t j = guess(t);
    constexpr int kSteps = 2;
    for (int step = 0; step < kSteps; ++step) {
      if (t < lower_[j]) {
        --j;
      } else if (t >= lower_[j + 1]) {
        ++j;
      } else {
        return j;
      }
    }
    // The last record whose lower bound is at or before t.
    return static_cast<std::size_t>(std::upper_bound(lower_ + 1, lower_ + n_ + 1, t) - lower_) - 1;
  }

  // Without prepared keys: the library's search for UTC and TAI keys (the
  // single conversions' own), a halving for UT1 keys.
  std::size_t search(double t) const noexcept {
    const std::span<const Tconstrecord> records(records_, n_);
    if constexpr (kind == KeyKind::utc) return findrecidxtcons(records, t);
    if constexpr (kind == KeyKind::tai) return findrecidxtconstai(records, t);
    if constexpr (kind == KeyKind::ut1) {
      if (!(t >= key_of<kind>(records_[0]))) return 1;  // before the first key, or NaN
      std::size_t low = 1, high = n_;                   // the answer lies in [low, high]
      while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (key_of<kind>(records_[middle - 1]) <= t) {
          low = middle;
        } else {
          high = middle - 1;
        }
      }
      return low;
    }
  }

  const Tconstrecord* records_ = nullptr;
  std::size_t n_ = 0;
  const double* lower_ = nullptr;
  double first_key_ = 0.0;
  double last_key_ = 0.0;
  double per_key_ = 0.0;
  double lastIndex_ = 0.0;
  std::size_t hint_ = 1;
  bool ascending_ = false;
  bool withinOne_ = false;
};

// The lookups one call uses, and, for paths that add the same offset under
// every instant of a record, that offset in days by record (index j).
struct Tables {
  Locator<KeyKind::utc> utc;
  Locator<KeyKind::tai> tai;
  Locator<KeyKind::ut1> ut1;
  const double* recordDays = nullptr;
  const struct BoundAndDays* boundDays = nullptr;  // see BoundAndDays

  void set_ascending(bool ascending) noexcept {
    utc.set_ascending(ascending);
    tai.set_ascending(ascending);
    ut1.set_ascending(ascending);
  }
};

// For the offset by record over a table whose guess is within one record:
// each record's lower bound beside its offset, so that a lookup in no order
// reads one place of memory, not two (entries 0..n+2, as the bounds).
struct BoundAndDays {
  double lower;
  double days;
};

// A record at epoch 0.0 stands for no constants, as in the single
// conversions: the table scales are then the instant itself.
constexpr bool has_constants(double epoch) noexcept { return epoch != 0.0; }
bool has_constants(const Tconstrecord& r) noexcept { return has_constants(r.ds50UTC); }

constexpr bool is_constant(Edge edge) noexcept {
  return edge == Edge::tai_to_tt || edge == Edge::tt_to_tai || edge == Edge::tai_to_gps ||
         edge == Edge::gps_to_tai;
}

constexpr double constant_seconds(Edge edge) noexcept {
  switch (edge) {
    case Edge::tai_to_tt: return kTtMinusTaiSeconds;
    case Edge::tt_to_tai: return -kTtMinusTaiSeconds;
    case Edge::tai_to_gps: return -kTaiMinusGpsSeconds;
    case Edge::gps_to_tai: return kTaiMinusGpsSeconds;
    default: return 0.0;
  }
}

// The relation an edge between the dynamical and coordinate scales adds,
// in seconds at the instant reached (none for the other edges).
using Relation = double (*)(double) noexcept;

constexpr bool is_relation(Edge edge) noexcept {
  return edge == Edge::tt_to_tdb || edge == Edge::tdb_to_tt || edge == Edge::tt_to_tcg ||
         edge == Edge::tcg_to_tt || edge == Edge::tdb_to_tcb || edge == Edge::tcb_to_tdb;
}

constexpr Relation relation_of(Edge edge) noexcept {
  switch (edge) {
    case Edge::tt_to_tdb: return &tdb_minus_tt;
    case Edge::tdb_to_tt: return &tt_minus_tdb;
    case Edge::tt_to_tcg: return &tcg_minus_tt;
    case Edge::tcg_to_tt: return &tt_minus_tcg;
    case Edge::tdb_to_tcb: return &tcb_minus_tdb;
    case Edge::tcb_to_tdb: return &tdb_minus_tcb;
    default: return nullptr;
  }
}

// UTC to TAI, TT or GPS: the offset depends on the record alone.
constexpr bool offset_by_record(const Path& path) noexcept {
  if (path.size == 0 || path.edges[0] != Edge::utc_to_tai) return false;
  for (std::size_t i = 1; i < path.size; ++i) {
    if (!is_constant(path.edges[i])) return false;
  }
  return true;
}

// That offset under record r, in days: the seconds summed in step()'s order.
double record_days(const Path& path, const Tconstrecord& r) noexcept {
  double seconds = 0.0;
  if (has_constants(r)) seconds += r.taiMinusUTC;
  for (std::size_t i = 1; i < path.size; ++i) seconds += constant_seconds(path.edges[i]);
  return seconds / kSecondsPerDay;
}

// The record in force at a TAI or UT1 instant t (its index), and whether t
// lies in the record's own span (from its key on; not so for an instant
// before the first record). An instant just below the start of a record
// that changes TAI-UTC belongs to that record (kLeapEpochToleranceDays).
struct InForce {
  std::size_t index;
  bool started;
};

template <KeyKind kind>
[[gnu::always_inline]] inline InForce record_by_leap_rule(Locator<kind>& locator, double t) noexcept {
  const std::size_t j = locator.find(t);
  if (j < locator.size() && locator.record(j + 1).taiMinusUTC != locator.record(j).taiMinusUTC &&
      t >= locator.key(j + 1) - kLeapEpochToleranceDays) {
    return {j + 1, true};
  }
  return {j, t >= locator.key(j)};
}

// UT1 - UTC (s) at a UTC instant, from a record's epoch, UT1 - UTC at it and
// rate.
[[gnu::always_inline]] inline double ut1_minus_utc(double epoch, double ut1MinusUTC, double ut1Rate,
                                                   double ds50UTC) noexcept {
  return ut1MinusUTC + ut1Rate * (ds50UTC - epoch);
}
double ut1_minus_utc(const Tconstrecord& r, double ds50UTC) noexcept {
  return ut1_minus_utc(r.ds50UTC, r.ut1MinusUTC, r.ut1Rate, ds50UTC);
}

// UT1 at a UTC instant under one record (an epoch of 0.0: no constants),
// with the offset formed as one element's conversion forms it, for the
// arrays' lanes: the same bits, signed zeros included.
[[gnu::always_inline]] inline double ut1_by_record(double epoch, double ut1MinusUTC, double ut1Rate,
                                                   double ds50UTC) noexcept {
  const double seconds =
      has_constants(epoch) ? kNoOffset + ut1_minus_utc(epoch, ut1MinusUTC, ut1Rate, ds50UTC) : kNoOffset;
  return ds50UTC + seconds / kSecondsPerDay;
}
[[gnu::always_inline]] inline double ut1_by_record(const Tconstrecord& r, double ds50UTC) noexcept {
  return ut1_by_record(r.ds50UTC, r.ut1MinusUTC, r.ut1Rate, ds50UTC);
}

// UT1 - UTC (s) at a UT1 instant: the record's UT1 = UTC + u0 + rate (UTC -
// epoch) solved for UTC, exactly, as it is linear.
double ut1_minus_utc_at_ut1(const Tconstrecord& r, double ds50UT1) noexcept {
  const double utcSecondsAfterEpoch =
      ((ds50UT1 - r.ds50UTC) * kSecondsPerDay - r.ut1MinusUTC) / (1.0 + r.ut1Rate / kSecondsPerDay);
  return r.ut1MinusUTC + r.ut1Rate * (utcSecondsAfterEpoch / kSecondsPerDay);
}

// ---- One element ---------------------------------------------------------

// What the edges of one element have found so far.
struct Element {
  double seconds = 0.0;          // offset of the scale reached from the one given
  double utcFloor = -kInfinity;  // see step()
  std::size_t byRecord = 0;      // the record whose offset recordDays holds
};

// Adds one edge's offset to the element's seconds; now is the instant
// reached so far. An edge into UTC also sets utcFloor, the UTC epoch of the
// record it used: a UTC result in that record's span is never below its
// epoch, though subtracting an offset that was added to the epoch may come
// out an ulp below it (and the ulp below a leap epoch is a second away on the
// way back).
template <Edge edge>
[[gnu::always_inline]] inline void step(double in, Element& element, Tables& tables) noexcept {
  double& seconds = element.seconds;
  const double now = in + seconds / kSecondsPerDay;
  if constexpr (is_constant(edge)) {
    seconds += constant_seconds(edge);
  } else if constexpr (is_relation(edge)) {
    seconds += relation_of(edge)(now);
  } else if constexpr (edge == Edge::utc_to_tai) {
    const std::size_t j = tables.utc.find(now);
    if (tables.recordDays != nullptr) {
      element.byRecord = j;
    } else if (const Tconstrecord& r = tables.utc.record(j); has_constants(r)) {
      seconds += r.taiMinusUTC;
    }
  } else if constexpr (edge == Edge::utc_to_ut1) {
    const Tconstrecord& r = tables.utc.record(tables.utc.find(now));
    if (has_constants(r)) seconds += ut1_minus_utc(r, now);
  } else if constexpr (edge == Edge::tai_to_utc) {
    const auto [j, started] = record_by_leap_rule(tables.tai, now);
    const Tconstrecord& r = tables.tai.record(j);
    if (has_constants(r)) {
      seconds -= r.taiMinusUTC;
      if (started) element.utcFloor = r.ds50UTC;
    }
  } else if constexpr (edge == Edge::tai_to_ut1) {
    const Tconstrecord& r = tables.tai.record(record_by_leap_rule(tables.tai, now).index);
    if (has_constants(r)) {
      const double utcSeconds = seconds - r.taiMinusUTC;
      seconds = utcSeconds + ut1_minus_utc(r, in + utcSeconds / kSecondsPerDay);
    }
  } else if constexpr (edge == Edge::ut1_to_utc) {
    const auto [j, started] = record_by_leap_rule(tables.ut1, now);
    const Tconstrecord& r = tables.ut1.record(j);
    if (has_constants(r)) {
      seconds -= ut1_minus_utc_at_ut1(r, now);
      if (started) element.utcFloor = r.ds50UTC;
    }
  } else if constexpr (edge == Edge::ut1_to_tai) {
    const Tconstrecord& r = tables.ut1.record(record_by_leap_rule(tables.ut1, now).index);
    if (has_constants(r)) seconds += r.taiMinusUTC - ut1_minus_utc_at_ut1(r, now);
  }
}

// What went wrong in a call, for its status and its error line.
struct Report {
  std::size_t unconvertible = 0;
  std::size_t firstIndex = 0;
  double firstValue = 0.0;

  void note(std::size_t index, double value) noexcept {
    if (unconvertible++ == 0) {
      firstIndex = index;
      firstValue = value;
    }
  }
};

// Arrays are taken in blocks of this many instants, each looked at first
// for whether it ascends (and continues the block before); within a block in
// no order, the records for the instant this far ahead are asked for early.
constexpr std::size_t kBlock = 256;
constexpr std::size_t kPrefetchAhead = 16;

// Whether a block of instants ascends, NaN-free, from at least `after`: a
// NaN compares false both ways and so fails the test.
bool ascends(std::span<const double> block, double after) noexcept {
  double previous = after;
  for (const double t : block) {
    if (!(t >= previous)) return false;
    previous = t;
  }
  return true;
}

// Whether UT1 = t + (u0 + rate (t - epoch)) / 86400 is finite for every
// record and every |t| within kConvertibleDs50: all three of a size whose
// products cannot overflow.
bool ut1_results_finite(const Locator<KeyKind::utc>& locator) noexcept {
  constexpr double kSafe = 1e100;
  for (std::size_t j = 1; j <= locator.size(); ++j) {
    const Tconstrecord& r = locator.record(j);
    if (!(std::fabs(r.ds50UTC) <= kSafe && std::fabs(r.ut1MinusUTC) <= kSafe &&
          std::fabs(r.ut1Rate) <= kSafe)) {
      return false;
    }
  }
  return true;
}

// What UT1 needs of a record: its epoch (also its UTC key), UT1 - UTC at it
// and the rate; UT1 is then computed with the same operations as from the
// record (ut1_minus_utc), so the result is the same to the bit.
struct Ut1Entry {
  double epoch;
  double ut1MinusUTC;
  double ut1Rate;
};

// Locator::near_record over such entries (the same epochs).
[[gnu::always_inline]] inline std::size_t near_entry(const std::vector<Ut1Entry>& entries,
                                                     const Locator<KeyKind::utc>& locator, double t) noexcept {
  return near_epochs(locator.guess(t), entries.size(), t, [&](std::size_t j) { return entries[j - 1].epoch; });
}

// UTC to TAI, TT or GPS (the offset by record) or to UT1, over prepared
// keys: the lookup reduced to what it must do. An ascending block is cut
// into runs under one record each, and each run is converted in a loop the
// compiler vectorises; a block in no order takes the guess and the bounds
// beside it where the guess is always within a record, else find(). Element
// for element the same as the general way.
enum class ByUtcRecord { offset, ut1 };

template <ByUtcRecord kind>
void convert_by_utc_record(std::span<const double> in, std::span<double> out, Locator<KeyKind::utc> locator,
                           const double* recordDays, const BoundAndDays* boundDays, Report& report) noexcept {
  // UT1: a table whose guess is within one record and whose values are all
  // of a size that keeps every result finite needs no check per instant.
  bool saneRecords = false;
  if constexpr (kind == ByUtcRecord::ut1)
    saneRecords = locator.guess_within_one() && ut1_results_finite(locator);
  // For a long array in no order, the three values UT1 needs of each record
  // side by side: half the memory of the records, so more of it stays in the
  // nearest caches (the lookups jump all over the table).
  std::vector<Ut1Entry> compact;
  if (saneRecords && in.size() >= 4 * locator.size()) {
    try {
      compact.resize(locator.size());
      for (std::size_t j = 1; j <= locator.size(); ++j) {
        const Tconstrecord& r = locator.record(j);
        compact[j - 1] = {r.ds50UTC, r.ut1MinusUTC, r.ut1Rate};
      }
    } catch (...) {
      compact.clear();  // no memory: the records themselves
    }
  }
  // The offset of the record in force at t, from the guess and the entries
  // beside it, read at once and chosen by conditional moves.
  const auto near_days = [&](double t) {
    const BoundAndDays* at = boundDays + locator.guess(t);
    const double below = at[-1].days, here = at[0].days, above = at[1].days;
    const double chosen = t < at[0].lower ? below : here;
    return t >= at[1].lower ? above : chosen;
  };
  // UT1 under one record, NaN for a result that is not finite (a record of
  // nonsense values).
  const auto ut1_of = [&](std::size_t i, double t, const Tconstrecord& r) {
    const double result = ut1_by_record(r, t);
    if (std::isfinite(result)) {
      out[i] = result;
    } else {
      report.note(i, t);
      out[i] = kNaN;
    }
  };
  double previous = -kInfinity;
  std::size_t j = 0;  // the record of the last run, while the blocks ascend; 0 for none
  for (std::size_t start = 0; start < in.size(); start += kBlock) {
    const std::size_t end = std::min(in.size(), start + kBlock);
    const std::span<const double> block = in.subspan(start, end - start);
    const bool ascending =
        ascends(block, previous) && block.front() >= -kConvertibleDs50 && block.back() <= kConvertibleDs50;
    previous = block.back();
    if (!ascending) j = 0;
    if (ascending) {
      for (std::size_t i = start; i < end;) {
        // The record from the run before, a few steps on; else a lookup.
        j = j == 0 ? locator.find(in[i]) : locator.walk(j, in[i]);
        // The run under record j: up to the first instant at its end (runs
        // are a few dozen instants: a scan costs less than halving).
        const double bound = locator.upper_bound_of(j);
        std::size_t stop = i + 1;
        while (stop < end && in[stop] < bound) ++stop;
        if constexpr (kind == ByUtcRecord::offset) {
          const double days = recordDays[j];
          for (std::size_t k = i; k < stop; ++k) out[k] = in[k] + days;
        } else {
          const Tconstrecord r = locator.record(j);
          // Linear in t, so finite at both ends of the run means finite
          // throughout it: then a loop without a check in it.
          if (std::isfinite(ut1_by_record(r, in[i])) && std::isfinite(ut1_by_record(r, in[stop - 1]))) {
            for (std::size_t k = i; k < stop; ++k) out[k] = ut1_by_record(r, in[k]);
          } else {
            for (std::size_t k = i; k < stop; ++k) ut1_of(k, in[k], r);
          }
        }
        i = stop;
      }
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const double t = in[i];
      if (!(std::fabs(t) <= kConvertibleDs50)) {
        report.note(i, t);
        out[i] = kNaN;
        continue;
      }
      if constexpr (kind == ByUtcRecord::offset) {
        out[i] = t + (boundDays != nullptr ? near_days(t) : recordDays[locator.find(t)]);
      } else if (!compact.empty()) {
        const Ut1Entry& e = compact[near_entry(compact, locator, t) - 1];
        out[i] = ut1_by_record(e.epoch, e.ut1MinusUTC, e.ut1Rate, t);
      } else if (saneRecords) {
        out[i] = ut1_by_record(locator.record(locator.near_record(t)), t);
      } else {
        ut1_of(i, t, locator.record(locator.guess_within_one() ? locator.near_record(t) : locator.find(t)));
      }
    }
  }
}

template <Scale from, Scale to>
void convert_elements(std::span<const double> in, std::span<double> out, Tables tables,
                      Report& report) noexcept {
  static constexpr Path kPath = path_between(from, to);
  if constexpr (offset_by_record(kPath)) {
    if (tables.recordDays != nullptr && tables.utc.prepared()) {
      return convert_by_utc_record<ByUtcRecord::offset>(in, out, tables.utc, tables.recordDays,
                                                        tables.boundDays, report);
    }
  }
  if constexpr (kPath.size == 1 && kPath.edges[0] == Edge::utc_to_ut1) {
    if (tables.utc.prepared()) {
      return convert_by_utc_record<ByUtcRecord::ut1>(in, out, tables.utc, nullptr, nullptr, report);
    }
  }
  double previous = -kInfinity;
  for (std::size_t start = 0; start < in.size(); start += kBlock) {
    const std::size_t end = std::min(in.size(), start + kBlock);
    bool ascending = false;
    if constexpr (path_needs_table(kPath)) {
      ascending = in[start] >= previous && std::is_sorted(in.begin() + start, in.begin() + end);
      tables.set_ascending(ascending);
      previous = in[end - 1];
    }
    for (std::size_t i = start; i < end; ++i) {
      if constexpr (path_needs_table(kPath)) {
        if (!ascending && i + kPrefetchAhead < in.size()) {
          const double ahead = in[i + kPrefetchAhead];
          if constexpr (path_uses(kPath, KeyKind::utc)) {
            if (tables.utc.prepared()) tables.utc.prefetch(ahead);
          }
          if constexpr (path_uses(kPath, KeyKind::tai)) {
            if (tables.tai.prepared()) tables.tai.prefetch(ahead);
          }
          if constexpr (path_uses(kPath, KeyKind::ut1)) {
            if (tables.ut1.prepared()) tables.ut1.prefetch(ahead);
          }
        }
      }
      const double t = in[i];
      if (!(std::fabs(t) <= kConvertibleDs50)) {
        report.note(i, t);
        out[i] = kNaN;
        continue;
      }
      if constexpr (kPath.size == 0) {
        out[i] = t;  // the same scale: the instant as given, -0.0 included
        continue;
      }
      Element element;
      [&]<std::size_t... k>(std::index_sequence<k...>) { (step<kPath.edges[k]>(t, element, tables), ...); }
      (std::make_index_sequence<kPath.size>{});
      double days = 0.0;
      if constexpr (offset_by_record(kPath)) {
        days = tables.recordDays != nullptr ? tables.recordDays[element.byRecord]
                                            : element.seconds / kSecondsPerDay;
      } else {
        days = element.seconds / kSecondsPerDay;
      }
      const double result = std::max(t + days, element.utcFloor);
      if (!std::isfinite(result)) {
        report.note(i, t);
        out[i] = kNaN;
        continue;
      }
      out[i] = result;
    }
  }
}

using Kernel = void (*)(std::span<const double>, std::span<double>, Tables, Report&) noexcept;

template <std::size_t... pair>
constexpr std::array<Kernel, sizeof...(pair)> make_kernels(std::index_sequence<pair...>) noexcept {
  return {&convert_elements<static_cast<Scale>(pair / kScaleCount), static_cast<Scale>(pair % kScaleCount)>...};
}

constexpr auto kKernels = make_kernels(std::make_index_sequence<kScaleCount * kScaleCount>{});

constexpr std::size_t pair_index(Scale from, Scale to) noexcept {
  return static_cast<std::size_t>(from) * kScaleCount + static_cast<std::size_t>(to);
}

template <std::size_t... pair>
constexpr std::array<Path, sizeof...(pair)> make_paths(std::index_sequence<pair...>) noexcept {
  return {path_between(static_cast<Scale>(pair / kScaleCount), static_cast<Scale>(pair % kScaleCount))...};
}

constexpr auto kPaths = make_paths(std::make_index_sequence<kScaleCount * kScaleCount>{});

// The storage a call's prepared lookups point into.
struct Prepared {
  std::vector<double> utc, tai, ut1, recordDays;
  std::vector<BoundAndDays> boundDays;
};

// Binds the lookups a path needs to the records, preparing them for a long
// array.
Tables bind_tables(const Path& path, std::span<const Tconstrecord> records, std::size_t elements,
                   Prepared& storage) noexcept {
  Tables tables;
  const bool prepare = worth_preparing(elements, records.size());
  if (path_uses(path, KeyKind::utc)) {
    tables.utc.bind(records);
    if (prepare) tables.utc.prepare(storage.utc);
  }
  if (path_uses(path, KeyKind::tai)) {
    tables.tai.bind(records);
    if (prepare) tables.tai.prepare(storage.tai);
  }
  if (path_uses(path, KeyKind::ut1)) {
    tables.ut1.bind(records);
    if (prepare) tables.ut1.prepare(storage.ut1);
  }
  if (prepare && offset_by_record(path)) {
    try {
      storage.recordDays.assign(records.size() + 2, 0.0);  // padded for near_value
      bool finite = true;
      for (std::size_t j = 1; j <= records.size(); ++j) {
        // Consecutive records mostly share TAI - UTC: the same offset then,
        // without dividing again.
        const bool same = j > 1 &&
                          std::bit_cast<uint64_t>(records[j - 1].taiMinusUTC) ==
                              std::bit_cast<uint64_t>(records[j - 2].taiMinusUTC) &&
                          has_constants(records[j - 1]) == has_constants(records[j - 2]);
        storage.recordDays[j] = same ? storage.recordDays[j - 1] : record_days(path, records[j - 1]);
        finite = finite && std::isfinite(storage.recordDays[j]);
      }
      // With a value that is not finite the results need their check.
      if (finite) tables.recordDays = storage.recordDays.data();
      if (finite && tables.utc.prepared() && tables.utc.guess_within_one()) {
        storage.boundDays.resize(records.size() + 3);
        for (std::size_t j = 0; j < records.size() + 3; ++j) {
          storage.boundDays[j] = {tables.utc.lower(j), storage.recordDays[std::min(j, records.size() + 1)]};
        }
        tables.boundDays = storage.boundDays.data();
      }
    } catch (...) {
      // No memory: the offsets are summed for each instant.
    }
  }
  return tables;
}

// ---- Messages ------------------------------------------------------------

std::string number_text(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void log_error(std::string_view caller, const std::string& message) noexcept {
  try {
    orvinta::tracelogerror(std::string(caller) + ": " + message);
  } catch (...) {
    orvinta::tracelogerror(caller);  // out of memory: at least who failed
  }
}

std::string pair_text(Scale from, Scale to) {
  return std::string(scale_name(from)) + " to " + std::string(scale_name(to));
}

int32_t convert_span(std::string_view caller, Scale from, Scale to, std::span<const double> in,
                     std::span<double> out) noexcept {
  const auto fromNumber = static_cast<int32_t>(from);
  const auto toNumber = static_cast<int32_t>(to);
  if (!scale_of_number(fromNumber) || !scale_of_number(toNumber)) {
    const int32_t bad = scale_of_number(fromNumber) ? toNumber : fromNumber;
    log_error(caller, "Scale number " + std::to_string(bad) +
                          " is not a time scale (0 UTC, 1 TAI, 2 TT, 3 UT1, 4 TDB, 5 TCG, 6 TCB, 7 GPS).");
    return kConvertBadArgument;
  }
  if (in.size() != out.size()) {
    log_error(caller, "The output holds " + std::to_string(out.size()) + " instants, the input " +
                          std::to_string(in.size()) + ".");
    return kConvertBadArgument;
  }
  if (in.empty()) return kConvertDone;
  // Converted in place, or between arrays apart; partly overlapping arrays
  // would overwrite instants before they are read.
  const auto inStart = reinterpret_cast<std::uintptr_t>(in.data());
  const auto outStart = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t bytes = in.size() * sizeof(double);
  if (inStart != outStart && inStart < outStart + bytes && outStart < inStart + bytes) {
    log_error(caller, "The input and output arrays overlap without being the same array.");
    return kConvertBadArgument;
  }

  const std::size_t pair = pair_index(from, to);
  const Path& path = kPaths[pair];
  Report report;
  if (!path_needs_table(path)) {
    kKernels[pair](in, out, Tables{}, report);
  } else {
    Prepared storage;
    const detail::ReadAccess access;
    const auto records = access.records();
    if (records.empty()) {
      log_error(caller, "No timing constants are loaded; " + pair_text(from, to) + " needs them.");
      return kConvertNoConstants;
    }
    kKernels[pair](in, out, bind_tables(path, records, in.size(), storage), report);
  }
  if (report.unconvertible == 0) return kConvertDone;
  if (in.size() == 1) {
    log_error(caller, "The instant " + number_text(report.firstValue) + " cannot be converted from " +
                          pair_text(from, to) +
                          " (NaN, infinite, beyond 1e7 days, or no finite result from "
                          "the timing constants); NaN was written.");
  } else {
    log_error(caller, std::to_string(report.unconvertible) + " of " + std::to_string(in.size()) +
                          " instants cannot be converted from " + pair_text(from, to) +
                          " (the first, at index " + std::to_string(report.firstIndex) + ", is " +
                          number_text(report.firstValue) + "); NaN was written for them.");
  }
  return kConvertNotFinite;
}

}  // namespace

int32_t convert(Scale from, Scale to, double ds50In, double& ds50Out) noexcept {
  double result = 0.0;
  const int32_t status = convert_span("VellamorConvert", from, to, {&ds50In, 1}, {&result, 1});
  if (status == kConvertDone || status == kConvertNotFinite) ds50Out = result;
  return status;
}

int32_t convert(Scale from, Scale to, std::span<const double> in, std::span<double> out) noexcept {
  return convert_span("VellamorConvertArray", from, to, in, out);
}

}  // namespace vellamor
