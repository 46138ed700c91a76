// SPDX-License-Identifier: BSD-3-Clause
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
// The relations that need no table are in vellamor/scale_relations.h;
// convert() uses the shared timing-constants table for every conversion
// that has UTC or UT1 on one side, and nothing else. A conversion is summed
// as an offset in seconds along the path between the scales (TCB - TDB - TT
// - TAI, with TCG and GPS beside TT and TAI, and UTC and UT1 beside TAI) and
// added to the instant once, so each result carries a single rounding of the
// ds50.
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
#include <span>

#include "vellamor/export.h"
#include "vellamor/scale_numbers.h"
#include "vellamor/scale_relations.h"

namespace vellamor {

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
