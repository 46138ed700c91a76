// SPDX-License-Identifier: BSD-3-Clause
// Split TAI: a TAI instant as whole seconds plus a fraction of a second.
//
// A Splittai counts seconds from the instant whose TAI ds50 is 0.0
// (1949-12-31 00:00 TAI; ds50 is days since 1950 January 0.0, 86400 s per
// day). Keeping the whole seconds in a 64-bit integer holds sub-microsecond
// precision over any span, where a ds50 near 2024 resolves only about a
// microsecond. Values made here are normalised: 0 <= fracSec < 1, a fraction
// that rounds to 1.0 carries into wholeSec.
//
// Real amounts (offsets added or subtracted, differences) are seconds.
// Whole seconds are summed in double precision, exact for |wholeSec| < 2^53
// (285 million years). A sum beyond the 64-bit range gives a sentinel with
// fracSec 0.0: `future` (the largest wholeSec, later than every instant)
// stays `future` whatever is added; `ancient` (one above the smallest
// wholeSec) plus or minus 1.0 rounds to the smallest wholeSec, and a sum
// below the 64-bit range gives `ancient`. Differences and comparisons form
// the difference of the whole seconds exactly, so instants next to the
// sentinels compare correctly. A NaN fraction makes every comparison false
// except !=; an unnormalised value such as (1, 0.0) against (0, 1.0) is
// neither equal, nor greater, nor less.
//
//   vellamor::Splittai t = vellamor::tosplittai(27029.5);   // 2335348800 s, 0.0
//   t = t + 0.75;                                           // ..., 0.75
//   double dt = t - vellamor::tosplittai(27029.0);          // 43200.75
//   bool later = t > vellamor::ancient;                     // true
#ifndef VELLAMOR_SPLITTAI_H
#define VELLAMOR_SPLITTAI_H

#include <cstdint>

#include "vellamor/export.h"

namespace vellamor {

struct Splittai {
  int64_t wholeSec = 0;  // whole seconds since ds50 0.0 TAI
  double fracSec = 0.0;  // 0 <= fracSec < 1 when normalised
};

VELLAMOR_API extern const Splittai future;   // {INT64_MAX, 0.0}
VELLAMOR_API extern const Splittai ancient;  // {-INT64_MAX, 0.0}

// TAI ds50 -> Splittai, and back.
VELLAMOR_API Splittai tosplittai(double ds50TAI) noexcept;
VELLAMOR_API double splittai2tai(Splittai a) noexcept;

// a + seconds; seconds + a (the same value); a - seconds.
VELLAMOR_API Splittai plus(Splittai a, double seconds) noexcept;
VELLAMOR_API Splittai plus_(double seconds, Splittai a) noexcept;
VELLAMOR_API Splittai minus_(Splittai a, double seconds) noexcept;

// a - b in seconds.
VELLAMOR_API double minus(Splittai a, Splittai b) noexcept;

// eq and ne compare the fields; the order tests compare the difference,
// ge and le also holding when both fields are equal.
VELLAMOR_API bool eq(Splittai a, Splittai b) noexcept;
VELLAMOR_API bool ne(Splittai a, Splittai b) noexcept;
VELLAMOR_API bool gt(Splittai a, Splittai b) noexcept;
VELLAMOR_API bool ge(Splittai a, Splittai b) noexcept;
VELLAMOR_API bool lt(Splittai a, Splittai b) noexcept;
VELLAMOR_API bool le(Splittai a, Splittai b) noexcept;

inline Splittai operator+(Splittai a, double seconds) noexcept { return plus(a, seconds); }
inline Splittai operator+(double seconds, Splittai a) noexcept { return plus_(seconds, a); }
inline Splittai operator-(Splittai a, double seconds) noexcept { return minus_(a, seconds); }
inline double operator-(Splittai a, Splittai b) noexcept { return minus(a, b); }
inline bool operator==(Splittai a, Splittai b) noexcept { return eq(a, b); }
inline bool operator!=(Splittai a, Splittai b) noexcept { return ne(a, b); }
inline bool operator>(Splittai a, Splittai b) noexcept { return gt(a, b); }
inline bool operator>=(Splittai a, Splittai b) noexcept { return ge(a, b); }
inline bool operator<(Splittai a, Splittai b) noexcept { return lt(a, b); }
inline bool operator<=(Splittai a, Splittai b) noexcept { return le(a, b); }

}  // namespace vellamor

#endif  // VELLAMOR_SPLITTAI_H
