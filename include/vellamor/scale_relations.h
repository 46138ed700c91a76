// SPDX-License-Identifier: BSD-3-Clause
// The time scales and the relations between them that need no timing
// constants: the scale numbers and names, the defining constants of TT,
// GPS, TCG and TCB, TDB - TT at the geocentre (Fairhead & Bretagnon 1990),
// and the linear relations of TCG to TT and of TCB to TDB, each with its
// inverse. Results are seconds; arguments ds50 day counts in the scale named
// (days of 86400 s since 1950 January 0.0 of that scale).
//
//   double seconds = vellamor::tdb_minus_tt(26663.5);  // about -1.6e-3
//   double tcb = 26663.5 + vellamor::tcb_minus_tdb(26663.5) / 86400.0;
//   auto scale = vellamor::scale_of_name("tdb");       // Scale::tdb
//
// vellamor/scales.h converts between all eight scales, UTC and UT1 with the
// timing constants.
#ifndef VELLAMOR_SCALE_RELATIONS_H
#define VELLAMOR_SCALE_RELATIONS_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/scale_numbers.h"

namespace vellamor {

// The scale numbers of the C interface.
enum class Scale : int32_t {
  utc = VELLAMOR_SCALE_UTC,
  tai = VELLAMOR_SCALE_TAI,
  tt = VELLAMOR_SCALE_TT,
  ut1 = VELLAMOR_SCALE_UT1,
  tdb = VELLAMOR_SCALE_TDB,
  tcg = VELLAMOR_SCALE_TCG,
  tcb = VELLAMOR_SCALE_TCB,
  gps = VELLAMOR_SCALE_GPS,
};
inline constexpr int32_t kScaleCount = 8;

// The scale of a C scale number; none outside 0..7.
constexpr std::optional<Scale> scale_of_number(int32_t number) noexcept {
  if (number < 0 || number >= kScaleCount) return std::nullopt;
  return static_cast<Scale>(number);
}
// "utc", "tai", "tt", "ut1", "tdb", "tcg", "tcb", "gps" in any letter case.
VELLAMOR_API std::optional<Scale> scale_of_name(std::string_view name) noexcept;
// "UTC", "TAI", "TT", "UT1", "TDB", "TCG", "TCB", "GPS".
VELLAMOR_API std::string_view scale_name(Scale scale) noexcept;

// ---- Defining constants (IAU 1991, 2000 and 2006 resolutions) ----
inline constexpr double kTtMinusTaiSeconds = 32.184;
inline constexpr double kTaiMinusGpsSeconds = 19.0;
inline constexpr double kLG = 6.969290134e-10;    // 1 - d(TT)/d(TCG)
inline constexpr double kLB = 1.550519768e-8;     // 1 - d(TDB)/d(TCB)
inline constexpr double kTdb0Seconds = -6.55e-5;  // TDB - TCB at T0
// T0: 1977-01-01 00:00:00 TAI, read as 1977-01-01T00:00:32.184 in TT, TCG, TDB and TCB.
inline constexpr double kRelativisticEpochDs50 = 9863.0 + kTtMinusTaiSeconds / 86400.0;

// ---- Relations that need no table (results in seconds) ----
// TDB - TT at the geocentre: the 787 terms of Fairhead & Bretagnon (1990)
// and the adjustment to JPL planetary masses, summed as ERFA's eraDtdb sums
// them for u = v = 0 (the topocentric part, up to about 2 us, is left out).
// The argument may be TT or TDB: 1.7 ms of difference moves the result by
// less than 1e-12 s.
VELLAMOR_API double tdb_minus_tt(double ds50TT) noexcept;
// TT - TDB at an instant given in TDB: -(TDB - TT) summed at the TDB
// instant, one fixed-point step of TT = TDB - (TDB - TT)(TT); further steps
// would change it by less than |d(TDB - TT)/dt| (3.5e-10) times 1.7 ms, so
// below 1e-12 s.
VELLAMOR_API double tt_minus_tdb(double ds50TDB) noexcept;
// TCG - TT at a TT instant, and TT - TCG at a TCG instant (exact inverses).
VELLAMOR_API double tcg_minus_tt(double ds50TT) noexcept;
VELLAMOR_API double tt_minus_tcg(double ds50TCG) noexcept;
// TCB - TDB at a TDB instant, and TDB - TCB at a TCB instant (exact inverses).
VELLAMOR_API double tcb_minus_tdb(double ds50TDB) noexcept;
VELLAMOR_API double tdb_minus_tcb(double ds50TCB) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_SCALE_RELATIONS_H
