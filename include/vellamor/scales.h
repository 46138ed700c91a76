// Time scales: UTC, TAI, TT, UT1, TDB, TCG, TCB and GPS, each from and to
// every other, one instant or a whole array at a time.
//
// Every instant is a ds50 day count in its own scale: days of 86400 s since
// 1950 January 0.0 of that scale (a ds50 TT of 18263.5 is 2000-01-01 12:00
// TT, that is J2000.0). How the scales relate:
//
//   TAI = UTC + (TAI - UTC)               the timing-constants record in force
//   UT1 = UTC + (UT1 - UTC)               the record's value carried along its rate
//   TT  = TAI + 32.184 s                  the library's ET (UTCToET)
//   GPS = TAI - 19 s
//   TCG = TT + L_G / (1 - L_G) (TT - T0)  L_G = 6.969290134e-10
//   TDB = TT + (TDB - TT)                 Fairhead & Bretagnon (1990) at the geocentre
//   TCB = TDB + (L_B (TDB - T0) - TDB0) / (1 - L_B)
//                                         L_B = 1.550519768e-8, TDB0 = -6.55e-5 s
//   T0 = 1977-01-01T00:00:32.184 TT (TAI 1977-01-01 00:00), the same reading in TCG, TDB and TCB
//
// The routines of the first group need no table; convert() uses the shared
// timing-constants table for every conversion that has UTC or UT1 on one
// side, and nothing else. A conversion is summed as an offset in seconds
// along the path between the scales (TCB - TDB - TT - TAI, with TCG and GPS
// beside TT and TAI, and UTC and UT1 beside TAI) and added to the instant
// once, so each result carries a single rounding of the ds50.
//
//   double tdb = 0.0;
//   vellamor::convert(vellamor::Scale::tt, vellamor::Scale::tdb, 26663.5, tdb);
//   std::vector<double> utc = ..., tai(utc.size());
//   int32_t status = vellamor::convert(vellamor::Scale::utc, vellamor::Scale::tai, utc, tai);
//   double seconds = vellamor::tdb_minus_tt(26663.5);   // about -1.6e-3
//
// docs/scales.md gives the accuracy of each relation and the rule for the
// inserted second of a leap second.
#ifndef VELLAMOR_SCALES_H
#define VELLAMOR_SCALES_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/vellamor.h"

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
inline constexpr double kLG = 6.969290134e-10;   // 1 - d(TT)/d(TCG)
inline constexpr double kLB = 1.550519768e-8;    // 1 - d(TDB)/d(TCB)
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

// ---- Conversion ----
// Statuses of convert (the C interface's values).
inline constexpr int32_t kConvertDone = 0;
inline constexpr int32_t kConvertBadArgument = VELLAMOR_STATUS_BAD_ARGUMENT;
inline constexpr int32_t kConvertNotFinite = VELLAMOR_STATUS_NOT_FINITE;
inline constexpr int32_t kConvertNoConstants = VELLAMOR_STATUS_NO_CONSTANTS;
// Instants convert while |ds50| <= this (about 27,000 years either side
// of 1950); beyond, and for NaN and infinities, the result is NaN.
inline constexpr double kConvertibleDs50 = 1.0e7;

// One instant, ds50 in `from`, into ds50 in `to` (the scalar C export's
// routine): kConvertDone; kConvertNotFinite with NaN written for an instant
// that is NaN, infinite or beyond kConvertibleDs50, or that gives no finite
// result (a table of nonsense values); kConvertNoConstants, nothing written,
// when the conversion has UTC or UT1 on one side and the table holds no
// record. Every failure writes an error line to the trace log (kept as the
// thread's last error). from == to gives the instant itself (-0.0
// included); NaN and instants beyond kConvertibleDs50 give NaN and
// kConvertNotFinite there too.
VELLAMOR_API int32_t convert(Scale from, Scale to, double ds50In, double& ds50Out) noexcept;

// Every instant of in into out (the same size; out may be in itself, but
// may not overlap it otherwise): the statuses above, with kConvertNotFinite
// when any element was given NaN (the others are converted), and
// kConvertBadArgument, nothing written, for sizes that differ or arrays that
// overlap partly. The whole array is converted under one reader access, so
// it sees one state of the table even while another thread reloads it;
// ascending instants walk the records instead of searching them.
VELLAMOR_API int32_t convert(Scale from, Scale to, std::span<const double> in, std::span<double> out) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_SCALES_H
