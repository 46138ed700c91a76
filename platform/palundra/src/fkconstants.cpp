// SPDX-License-Identifier: BSD-3-Clause
// The constant sets of the fundamental catalogues FK4 and FK5.
//
// Each set starts with the three Greenwich sidereal coefficients:
//   c1     rad/day    the sidereal advance per day beyond one full turn
//   c2     rad/day^2  its slow secular change
//   theta0 rad        the sidereal angle at ds50 7305.0 (1969-12-31 00:00 UT1)
// so that the angle d days after that instant is
//   theta0 + (c1 + 2 pi) d + c2 d^2   (modulo 2 pi).
//
// Derivation. Each catalogue comes with an expression of Greenwich mean
// sidereal time in seconds of time, GMST(T) = A + B T + C T^2 + D T^3 plus the
// UT of the day, T in Julian centuries (36525 days) of UT from the
// catalogue's epoch. One second of time is k = 2 pi / 86400 rad, and the UT
// of the day adds exactly one turn per day. Written in the days d since the
// reference instant (JD 2440586.5), where T = T0 + d / 36525 and the UT of
// the day is 0:
//   theta0 = k (A + B T0 + C T0^2 + D T0^3)              reduced to [0, 2 pi)
//   c1     = k (B + 2 C T0 + 3 D T0^2) / 36525
//   c2     = k (C + 3 D T0) / 36525^2
// and the quadratic leaves out only k D (d / 36525)^3.
//
// FK5: the IAU 1982 expression, A = 24110.54841 s, B = 8640184.812866 s,
// C = 0.093104 s, D = -6.2e-6 s, T from J2000.0 (JD 2451545.0 UT1), so
// T0 = -10958.5 / 36525. The cubic term left out stays below 1.1e-9 rad
// from 1956 to 2100 (-1.0e-9 rad at the end of 2100).
//
// FK4: Newcomb's expression used with the FK4 system, A = 6h 38m 45.836s =
// 23925.836 s, B = 8640184.542 s, C = 0.0929 s, D = 0, T from 1900 January
// 0.5 (JD 2415020.0), so T0 = 25566.5 / 36525; the quadratic is exact.
//
// The values were evaluated with 50 significant digits and are given to 18.
#include "palundra/palundra.h"

namespace palundra {
namespace {

constexpr double kFK4Constants[] = {
    1.72027915249492052e-2,   // c1
    5.06408971100224102e-15,  // c2
    1.73213060363866901,      // theta0
};

constexpr double kFK5Constants[] = {
    1.72027916940703643e-2,   // c1
    5.07551419432269465e-15,  // c2
    1.73213438565093493,      // theta0
};

}  // namespace

void getfk(int32_t selector, int64_t& handle) noexcept {
  const double* set = selector == 4 ? kFK4Constants : selector == 5 ? kFK5Constants : nullptr;
  handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(set));
}

}  // namespace palundra
