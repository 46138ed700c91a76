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
// converted under one reader access. For arrays of a few records' size or
// more, each lookup prepares the record keys once (with sentinels) and then
// tries the record of the previous element and the one after it before
// guessing from the keys' spacing: ascending instants walk through the
// records, others land by the guess, and both stay on predictable branches.
// Keys that are not strictly ascending (a table handed over unsorted) fall
// back to the library's own search, so every element always gets what the
// single conversion gives.
#include <algorithm>
#include <array>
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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An instant given in another scale cannot be told apart, at the ds50's
// resolution (0.3 to 0.6 us this century), from the end of the inserted
// second before it: the TAI of the leap epoch reached from TT or TCB may come
// out an ulp early. Within this much below the start of a record that
// changes TAI-UTC, that record is taken, so such an instant converts to the
// leap epoch rather than one second after it.
constexpr double kLeapEpochToleranceDays = 1e-6 / kSecondsPerDay;

// ---- Paths ---------------------------------------------------------------

enum class Edge : uint8_t {
  tai_to_tt, tt_to_tai, tai_to_gps, gps_to_tai, tt_to_tdb, tdb_to_tt, tt_to_tcg, tcg_to_tt,
  tdb_to_tcb, tcb_to_tdb, utc_to_tai, tai_to_utc, ut1_to_tai, tai_to_ut1, utc_to_ut1, ut1_to_utc,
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

// A batch this long (or longer than a quarter of the table) pays for
// preparing the keys; shorter ones search each instant.
constexpr std::size_t kPrepareFromElements = 64;

// Finds the record in force (1-based) at instants looked up by one kind of
// key, for one call.
template <KeyKind kind>
class Locator {
 public:
  void bind(std::span<const Tconstrecord> records, std::size_t elements) noexcept {
    records_ = records;
    if (elements >= kPrepareFromElements || elements * 4 >= records.size()) prepare();
  }

  std::span<const Tconstrecord> records() const noexcept { return records_; }

  // The record in force at t: the last one whose key is at or before t, the
  // first one before every key (and for NaN).
  std::size_t find(double t) noexcept {
    if (bounds_.empty()) return search(t);
    const double* lower = bounds_.data();
    std::size_t j = hint_;
    if (lower[j] <= t && t < lower[j + 1]) return j;
    if (lower[j + 1] <= t && t < lower[j + 2]) return hint_ = j + 1;
    return hint_ = settle(t);
  }

  // The key of record j (1-based), 1 <= j <= size.
  double key(std::size_t j) const noexcept {
    return bounds_.empty() ? key_of<kind>(records_[j - 1]) : (j == 1 ? first_key_ : bounds_[j]);
  }

 private:
  // bounds_[j] for j = 1..n+1: the instants from which record j holds
  // (-inf for record 1, which also holds before its key) up to bounds_[j+1]
  // (+inf after the last). bounds_[0] and bounds_[n + 2] pad the two tries
  // of find() at either end.
  void prepare() noexcept {
    const std::size_t n = records_.size();
    if (n < 2) return;
    try {
      bounds_.resize(n + 3);
    } catch (...) {
      bounds_.clear();  // no memory: every instant is searched
      return;
    }
    double previous = -kInfinity;
    for (std::size_t j = 1; j <= n; ++j) {
      const double k = key_of<kind>(records_[j - 1]);
      // Strictly ascending keys (NaN fails the test): then the last key at or
      // before t is unique, and every way of finding it agrees.
      if (!(k > previous)) {
        bounds_.clear();
        return;
      }
      bounds_[j] = k;
      previous = k;
    }
    first_key_ = bounds_[1];
    last_key_ = bounds_[n];
    per_key_ = static_cast<double>(n - 1) / (last_key_ - first_key_);
    bounds_[0] = -kInfinity;
    bounds_[1] = -kInfinity;
    bounds_[n + 1] = kInfinity;
    bounds_[n + 2] = kInfinity;
    if (!std::isfinite(per_key_)) bounds_.clear();
  }

  // A guess from the keys' spacing, then a few steps, then halving.
  std::size_t settle(double t) const noexcept {
    const std::size_t n = records_.size();
    if (!(t > first_key_)) return 1;  // before the first key, or NaN
    if (t >= last_key_) return n;
    const double guess = (t - first_key_) * per_key_ + 1.0;
    std::size_t j = guess >= static_cast<double>(n) ? n : static_cast<std::size_t>(guess);
    if (j < 1) j = 1;
    const double* lower = bounds_.data();
    constexpr int kSteps = 4;
    for (int step = 0; step < kSteps; ++step) {
      if (t < lower[j]) {
        --j;
      } else if (t >= lower[j + 1]) {
        ++j;
      } else {
        return j;
      }
    }
    // The last record whose lower bound is at or before t.
    return static_cast<std::size_t>(std::upper_bound(lower + 1, lower + n + 1, t) - lower) - 1;
  }

  // Without prepared keys: the library's search for UTC and TAI keys (the
  // single conversions' own), a halving for UT1 keys.
  std::size_t search(double t) const noexcept {
    if constexpr (kind == KeyKind::utc) return findrecidxtcons(records_, t);
    if constexpr (kind == KeyKind::tai) return findrecidxtconstai(records_, t);
    if constexpr (kind == KeyKind::ut1) {
      const std::size_t n = records_.size();
      if (n == 0) return 0;
      std::size_t low = 1, high = n;  // the answer lies in [low, high]
      if (!(t >= key_of<kind>(records_[0]))) return 1;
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

  std::span<const Tconstrecord> records_;
  std::vector<double> bounds_;
  double first_key_ = 0.0;
  double last_key_ = 0.0;
  double per_key_ = 0.0;
  std::size_t hint_ = 1;
};

// The records and the lookups one call uses.
struct Tables {
  Locator<KeyKind::utc> utc;
  Locator<KeyKind::tai> tai;
  Locator<KeyKind::ut1> ut1;
};

// A record at epoch 0.0 stands for no constants, as in the single
// conversions: the table scales are then the instant itself.
bool has_constants(const Tconstrecord& r) noexcept { return r.ds50UTC != 0.0; }

// The record in force at a TAI or UT1 instant t, and whether t lies in the
// record's own span (from its key on; not so for an instant before the first
// record). An instant just below the start of a record that changes TAI-UTC
// belongs to that record (see kLeapEpochToleranceDays).
struct InForce {
  const Tconstrecord& record;
  bool started;
};

template <KeyKind kind>
InForce record_by_leap_rule(Locator<kind>& locator, double t) noexcept {
  const auto records = locator.records();
  std::size_t j = locator.find(t);
  if (j < records.size() && records[j].taiMinusUTC != records[j - 1].taiMinusUTC &&
      t >= locator.key(j + 1) - kLeapEpochToleranceDays) {
    return {records[j], true};
  }
  return {records[j - 1], t >= locator.key(j)};
}

// UT1 - UTC (s) at a UTC instant, from a record.
double ut1_minus_utc(const Tconstrecord& r, double ds50UTC) noexcept {
  return r.ut1MinusUTC + r.ut1Rate * (ds50UTC - r.ds50UTC);
}

// UT1 - UTC (s) at a UT1 instant: the record's UT1 = UTC + u0 + rate (UTC -
// epoch) solved for UTC, exactly, as it is linear.
double ut1_minus_utc_at_ut1(const Tconstrecord& r, double ds50UT1) noexcept {
  const double utcSecondsAfterEpoch =
      ((ds50UT1 - r.ds50UTC) * kSecondsPerDay - r.ut1MinusUTC) / (1.0 + r.ut1Rate / kSecondsPerDay);
  return r.ut1MinusUTC + r.ut1Rate * (utcSecondsAfterEpoch / kSecondsPerDay);
}

// ---- One element ---------------------------------------------------------

// Adds one edge's offset to seconds (the offset of the scale reached so far
// from the given one); now is the instant reached so far. An edge into UTC
// also sets utcFloor, the UTC epoch of the record it used: a UTC result in
// that record's span is never below its epoch, though subtracting an offset
// that was added to the epoch may come out an ulp below it (and the ulp
// below a leap epoch is a second away on the way back).
template <Edge edge>
[[gnu::always_inline]] inline void step(double in, double& seconds, double& utcFloor, Tables& tables) noexcept {
  const double now = in + seconds / kSecondsPerDay;
  if constexpr (edge == Edge::tai_to_tt) {
    seconds += kTtMinusTaiSeconds;
  } else if constexpr (edge == Edge::tt_to_tai) {
    seconds -= kTtMinusTaiSeconds;
  } else if constexpr (edge == Edge::tai_to_gps) {
    seconds -= kTaiMinusGpsSeconds;
  } else if constexpr (edge == Edge::gps_to_tai) {
    seconds += kTaiMinusGpsSeconds;
  } else if constexpr (edge == Edge::tt_to_tdb) {
    seconds += tdb_minus_tt(now);
  } else if constexpr (edge == Edge::tdb_to_tt) {
    seconds += tt_minus_tdb(now);
  } else if constexpr (edge == Edge::tt_to_tcg) {
    seconds += tcg_minus_tt(now);
  } else if constexpr (edge == Edge::tcg_to_tt) {
    seconds += tt_minus_tcg(now);
  } else if constexpr (edge == Edge::tdb_to_tcb) {
    seconds += tcb_minus_tdb(now);
  } else if constexpr (edge == Edge::tcb_to_tdb) {
    seconds += tdb_minus_tcb(now);
  } else if constexpr (edge == Edge::utc_to_tai) {
    const Tconstrecord& r = tables.utc.records()[tables.utc.find(now) - 1];
    if (has_constants(r)) seconds += r.taiMinusUTC;
  } else if constexpr (edge == Edge::utc_to_ut1) {
    const Tconstrecord& r = tables.utc.records()[tables.utc.find(now) - 1];
    if (has_constants(r)) seconds += ut1_minus_utc(r, now);
  } else if constexpr (edge == Edge::tai_to_utc) {
    const auto [r, started] = record_by_leap_rule(tables.tai, now);
    if (has_constants(r)) {
      seconds -= r.taiMinusUTC;
      if (started) utcFloor = r.ds50UTC;
    }
  } else if constexpr (edge == Edge::tai_to_ut1) {
    const Tconstrecord& r = record_by_leap_rule(tables.tai, now).record;
    if (has_constants(r)) {
      const double utcSeconds = seconds - r.taiMinusUTC;
      seconds = utcSeconds + ut1_minus_utc(r, in + utcSeconds / kSecondsPerDay);
    }
  } else if constexpr (edge == Edge::ut1_to_utc) {
    const auto [r, started] = record_by_leap_rule(tables.ut1, now);
    if (has_constants(r)) {
      seconds -= ut1_minus_utc_at_ut1(r, now);
      if (started) utcFloor = r.ds50UTC;
    }
  } else if constexpr (edge == Edge::ut1_to_tai) {
    const Tconstrecord& r = record_by_leap_rule(tables.ut1, now).record;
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

template <Scale from, Scale to>
void convert_elements(std::span<const double> in, std::span<double> out, Tables& tables, Report& report) noexcept {
  static constexpr Path kPath = path_between(from, to);
  for (std::size_t i = 0; i < in.size(); ++i) {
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
    double seconds = 0.0;
    double utcFloor = -kInfinity;
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      (step<kPath.edges[k]>(t, seconds, utcFloor, tables), ...);
    }(std::make_index_sequence<kPath.size>{});
    const double result = std::max(t + seconds / kSecondsPerDay, utcFloor);
    if (!std::isfinite(result)) {
      report.note(i, t);
      out[i] = kNaN;
      continue;
    }
    out[i] = result;
  }
}

using Kernel = void (*)(std::span<const double>, std::span<double>, Tables&, Report&) noexcept;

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
    Tables none;
    kKernels[pair](in, out, none, report);
  } else {
    const detail::ReadAccess access;
    const auto records = access.records();
    if (records.empty()) {
      log_error(caller, "No timing constants are loaded; " + pair_text(from, to) + " needs them.");
      return kConvertNoConstants;
    }
    Tables tables;
    if (path_uses(path, KeyKind::utc)) tables.utc.bind(records, in.size());
    if (path_uses(path, KeyKind::tai)) tables.tai.bind(records, in.size());
    if (path_uses(path, KeyKind::ut1)) tables.ut1.bind(records, in.size());
    kKernels[pair](in, out, tables, report);
  }
  if (report.unconvertible == 0) return kConvertDone;
  if (in.size() == 1) {
    log_error(caller, "The instant " + number_text(report.firstValue) + " cannot be converted from " +
                          pair_text(from, to) + " (NaN, infinite, beyond 1e7 days, or no finite result from "
                          "the timing constants); NaN was written.");
  } else {
    log_error(caller, std::to_string(report.unconvertible) + " of " + std::to_string(in.size()) +
                          " instants cannot be converted from " + pair_text(from, to) + " (the first, at index " +
                          std::to_string(report.firstIndex) + ", is " + number_text(report.firstValue) +
                          "); NaN was written for them.");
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
