// SPDX-License-Identifier: BSD-3-Clause
// Palundra: the environment-constants library of the family.
//
// Holds the constant sets of the fundamental catalogues. A constant set is an
// array of reals; its first three are the Greenwich sidereal coefficients
// (c1 rad/day beyond one turn, c2 rad/day^2, theta0 rad at ds50 7305.0).
// getfk hands out a constant set's address as a 64-bit handle.
//
//   int64_t fk5 = 0;
//   palundra::getfk(5, fk5);   // fk5 now addresses the FK5 set
#ifndef PALUNDRA_PALUNDRA_H
#define PALUNDRA_PALUNDRA_H

#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
#define PALUNDRA_API __attribute__((visibility("default")))
#else
#define PALUNDRA_API
#endif

namespace palundra {

// Stores in handle the address of the constant set of catalogue selector
// (4: FK4, 5: FK5). Any other selector stores 0.
PALUNDRA_API void getfk(int32_t selector, int64_t& handle) noexcept;

}  // namespace palundra

#endif  // PALUNDRA_PALUNDRA_H
