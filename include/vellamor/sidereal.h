// SPDX-License-Identifier: BSD-3-Clause
// Greenwich sidereal angle: the angle of the Greenwich meridian, in radians
// in [0, 2 pi), at an instant given as a ds50 in UT1 (days since 1950
// January 0.0).
//
// The angle is a quadratic in the days d since the reference instant
// ds50 7305.0 (1969-12-31 00:00 UT1):
//   theta = theta0 + (c1 + 2 pi) d + c2 d^2   (reduced to one turn)
// The three coefficients form the constant set of a fundamental catalogue,
// held by the Palundra library: palundra::getfk(4 or 5, handle) hands out
// the address of the FK4 or FK5 set as a 64-bit handle. A constant set is
// read as three reals in the order c1 (rad/day beyond one turn), c2
// (rad/day^2), theta0 (rad).
//
// Handles: 0 is a caller error (no constant set) and gives NaN; it is never
// dereferenced. Any other handle is taken to address a constant set of at
// least three reals that stays valid during the call, as the C interface
// requires: it cannot be checked.
//
//   const std::array<double, 3> set{0.01, 0.0, 1.0};
//   vellamor::getthgr(7306.25, set);          // 2.5832963267948967
//   int64_t fk5 = 0;
//   palundra::getfk(5, fk5);
//   vellamor::getthgr(27029.5, fk5);          // FK5 angle at 2024-01-01 12:00
#ifndef VELLAMOR_SIDEREAL_H
#define VELLAMOR_SIDEREAL_H

#include <cstdint>
#include <span>

#include "vellamor/export.h"

namespace vellamor {

// The angle at ds50UT1 from the constant set (c1, c2, theta0).
VELLAMOR_API double getthgr(double ds50UT1, std::span<const double, 3> constants) noexcept;

// The angle at ds50UT1 from the constant set a catalogue handle addresses;
// NaN for handle 0 (see the handle rule above).
VELLAMOR_API double getthgr(double ds50UT1, int64_t fkPtr) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_SIDEREAL_H
