// SPDX-License-Identifier: BSD-3-Clause
// The time-scale conversions on the shared table, for the C exports: the
// routines of vellamor/tcon.h without their optional table argument, so that
// the frame passes the instant alone (no argument object to build on the
// stack and test on every call). Same lookups, same results.
#ifndef VELLAMOR_SRC_TCON_TCON_CONVERSIONS_H
#define VELLAMOR_SRC_TCON_TCON_CONVERSIONS_H

namespace vellamor::detail {

double shared_utc2tai(double ds50UTC) noexcept;  // utc2tai(ds50UTC)
double shared_utc2ut1(double ds50UTC) noexcept;  // utc2ut1(ds50UTC)
double shared_utc2et(double ds50UTC) noexcept;   // utc2et(ds50UTC)
double shared_tai2utc(double ds50TAI) noexcept;  // tai2utc(ds50TAI)
double shared_tai2ut1(double ds50TAI) noexcept;  // tai2ut1(ds50TAI)

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_TCON_TCON_CONVERSIONS_H
