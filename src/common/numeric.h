// SPDX-License-Identifier: BSD-3-Clause
// Saturating real-to-integer conversion, shared by every routine that turns a
// real into an integer field: truncate toward zero, clamp to the integer's
// range, NaN to 0. A plain static_cast is undefined behaviour for values out
// of range, and the calendar routines meet such values (1e300, infinity).
#ifndef VELLAMOR_SRC_COMMON_NUMERIC_H
#define VELLAMOR_SRC_COMMON_NUMERIC_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace vellamor::detail {

template <typename Int>
constexpr Int saturating_trunc(double value) noexcept {
  if (value != value) return 0;  // NaN
  // Both limits are exactly representable as doubles for 32 bits; for 64 bits
  // max() rounds up to 2^63, so compare with >= on the upper side.
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
  constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  if (value <= lowest) return std::numeric_limits<Int>::lowest();
  if (value >= upper) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

constexpr int32_t to_int32(double value) noexcept { return saturating_trunc<int32_t>(value); }
constexpr int64_t to_int64(double value) noexcept { return saturating_trunc<int64_t>(value); }

static_assert(to_int32(2.9) == 2 && to_int32(-2.9) == -2);
static_assert(to_int32(1e300) == std::numeric_limits<int32_t>::max());
static_assert(to_int32(-1e300) == std::numeric_limits<int32_t>::lowest());
static_assert(to_int64(9.3e18) == std::numeric_limits<int64_t>::max());
static_assert(to_int64(-9.3e18) == std::numeric_limits<int64_t>::lowest());

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_COMMON_NUMERIC_H
