// SPDX-License-Identifier: BSD-3-Clause
// Split-TAI arithmetic: whole seconds in a 64-bit integer, the fraction in a
// double, kept normalised (0 <= fracSec < 1). The real amounts exchanged
// with callers (offsets added or subtracted, differences) are in seconds.
#include "vellamor/splittai.h"

#include <cmath>
#include <limits>

#include "common/numeric.h"

namespace vellamor {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// 2^63: the first whole second beyond the 64-bit range, exactly.
constexpr double kWholeSecondLimit = 9223372036854775808.0;

constexpr Splittai kFuture{std::numeric_limits<int64_t>::max(), 0.0};
constexpr Splittai kAncient{-std::numeric_limits<int64_t>::max(), 0.0};

// floor(x), with 0 for NaN so that a NaN amount leaves the whole seconds as
// they are and shows in the fraction.
double whole_part(double x) noexcept { return std::isnan(x) ? 0.0 : std::floor(x); }

// The instant `whole` + `fraction` seconds, with `whole` a whole number and
// `fraction` its remainder in [0, 1] as computed. A fraction that rounded up
// to 1.0 (a tiny negative amount plus 1) carries into the whole seconds; a
// whole count beyond the 64-bit range gives the sentinel on its side.
Splittai normalised(double whole, double fraction) noexcept {
  if (fraction >= 1.0) {
    whole += 1.0;
    fraction = 0.0;
  }
  if (whole >= kWholeSecondLimit) return kFuture;
  if (whole < -kWholeSecondLimit) return kAncient;
  return {detail::to_int64(whole), fraction};
}

// `seconds` added to a, the fraction first, so that the whole seconds of a
// are touched only by a whole number.
Splittai offset(Splittai a, double seconds) noexcept {
  const double total = seconds + a.fracSec;
  const double whole = whole_part(total);
  return normalised(static_cast<double>(a.wholeSec) + whole, total - whole);
}

// a - b, the whole seconds subtracted exactly before rounding to double.
double difference(Splittai a, Splittai b) noexcept {
  const __int128 wholeDifference = static_cast<__int128>(a.wholeSec) - b.wholeSec;
  return static_cast<double>(wholeDifference) + (a.fracSec - b.fracSec);
}

}  // namespace

const Splittai future = kFuture;
const Splittai ancient = kAncient;

Splittai tosplittai(double ds50TAI) noexcept {
  const double seconds = ds50TAI * kSecondsPerDay;
  const double whole = whole_part(seconds);
  return normalised(whole, seconds - whole);
}

double splittai2tai(Splittai a) noexcept {
  return (static_cast<double>(a.wholeSec) + a.fracSec) / kSecondsPerDay;
}

Splittai plus(Splittai a, double seconds) noexcept { return offset(a, seconds); }

Splittai plus_(double seconds, Splittai a) noexcept { return offset(a, seconds); }

Splittai minus_(Splittai a, double seconds) noexcept { return offset(a, -seconds); }

double minus(Splittai a, Splittai b) noexcept { return difference(a, b); }

bool eq(Splittai a, Splittai b) noexcept { return a.wholeSec == b.wholeSec && a.fracSec == b.fracSec; }

bool ne(Splittai a, Splittai b) noexcept { return !eq(a, b); }

bool gt(Splittai a, Splittai b) noexcept { return difference(a, b) > 0.0; }

bool lt(Splittai a, Splittai b) noexcept { return difference(a, b) < 0.0; }

bool ge(Splittai a, Splittai b) noexcept { return gt(a, b) || eq(a, b); }

bool le(Splittai a, Splittai b) noexcept { return lt(a, b) || eq(a, b); }

}  // namespace vellamor
