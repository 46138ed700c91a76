// SPDX-License-Identifier: BSD-3-Clause
// Greenwich sidereal angle from a catalogue's quadratic.
#include "vellamor/sidereal.h"

#include <limits>
#include <numbers>

#include "common/numeric.h"
#include "orvinta/orvinta.h"

namespace vellamor {

namespace {

// 1969-12-31 00:00, the instant the catalogue coefficients refer to.
constexpr double kReferenceDs50 = 7305.0;
constexpr double kTwoPi = 6.283185307179586;
static_assert(kTwoPi == 2.0 * std::numbers::pi);

}  // namespace

double getthgr(double ds50UT1, std::span<const double, 3> constants) noexcept {
  const double c1 = constants[0];
  const double c2 = constants[1];
  const double theta0 = constants[2];
  const double days = ds50UT1 - kReferenceDs50;
  // The whole days turn the meridian by whole turns plus c1 each; only the
  // fraction of a day is multiplied by the full rate c1 + 2 pi, so the large
  // multiple of 2 pi is never formed and no precision is lost to it.
  const int32_t wholeDays = detail::to_int32(days);
  const double dayFraction = days - wholeDays;
  const double theta = c2 * (days * days) + ((c1 + kTwoPi) * dayFraction + (c1 * wholeDays + theta0));
  return orvinta::fmod2p(theta);
}

double getthgr(double ds50UT1, int64_t fkPtr) noexcept {
  if (fkPtr == 0) return std::numeric_limits<double>::quiet_NaN();
  const auto* constants = reinterpret_cast<const double*>(static_cast<intptr_t>(fkPtr));
  return getthgr(ds50UT1, std::span<const double, 3>(constants, 3));
}

}  // namespace vellamor
