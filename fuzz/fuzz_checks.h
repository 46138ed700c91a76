// SPDX-License-Identifier: BSD-3-Clause
// Invariant checks shared by the fuzz targets: a failed check prints what
// was violated and aborts, which libFuzzer reports as a finding and saves
// the input for.
#ifndef VELLAMOR_FUZZ_FUZZ_CHECKS_H
#define VELLAMOR_FUZZ_FUZZ_CHECKS_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vellamor/calendar.h"

#define FUZZ_CHECK(condition)                                                                   \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "invariant violated: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

namespace vellamor_fuzz {

// The failure value of every date parser: +0.0 exactly.
inline bool is_failure_value(double ds50) { return ds50 == 0.0 && !std::signbit(ds50); }

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The compact forms name 1950-01-01 00:00 through the last second of 2049,
// which may be a leap second.
inline bool in_compact_range(double ds50) {
  return std::isfinite(ds50) && ds50 >= 1.0 && ds50 < 36526.0 + 1.0 / 86400.0 + 1e-9;
}

// The DTG layouts take four-column years: 100 to 9999 (two-digit values
// through the window), up to a leap second after the last day.
inline bool in_layout_range(double ds50) {
  static const double first = vellamor::yrdays2ds50(100, 1.0);
  static const double last = vellamor::yrdays2ds50(9999, 367.0) + 1.0 / 86400.0 + 1e-9;
  return std::isfinite(ds50) && ds50 >= first && ds50 < last;
}

// Either of the two ranges: what DTGToUTC and dtg2ds50utc can return.
inline bool in_parsed_range(double ds50) { return in_compact_range(ds50) || in_layout_range(ds50); }

}  // namespace vellamor_fuzz

#endif  // VELLAMOR_FUZZ_FUZZ_CHECKS_H
