// SPDX-License-Identifier: BSD-3-Clause
/* The numbers of the time scales and the statuses of the conversions, for C
 * and C++ alike: vellamor.h (VellamorConvert, VellamorConvertArray) and the
 * C++ routines of vellamor/scales.h both use them. Plain C99 macros, nothing
 * else, so that every layer of the library may include this file. */
#ifndef VELLAMOR_SCALE_NUMBERS_H
#define VELLAMOR_SCALE_NUMBERS_H

/* Scale numbers of VellamorConvert and VellamorConvertArray. Every instant
 * is a ds50 in its own scale (days of 86400 s since 1950 January 0.0 of
 * that scale). */
#define VELLAMOR_SCALE_UTC 0 /* Coordinated Universal Time */
#define VELLAMOR_SCALE_TAI 1 /* International Atomic Time */
#define VELLAMOR_SCALE_TT 2  /* Terrestrial Time, TAI + 32.184 s: the ET of UTCToET */
#define VELLAMOR_SCALE_UT1 3 /* Universal Time, from UTC and UT1 - UTC */
#define VELLAMOR_SCALE_TDB 4 /* Barycentric Dynamical Time, at the geocentre */
#define VELLAMOR_SCALE_TCG 5 /* Geocentric Coordinate Time */
#define VELLAMOR_SCALE_TCB 6 /* Barycentric Coordinate Time */
#define VELLAMOR_SCALE_GPS 7 /* GPS time, TAI - 19 s */

/* Statuses of the conversions, beside 0 (done), 1, 2 and 100 + errno. */
#define VELLAMOR_STATUS_BAD_ARGUMENT 3 /* a scale number, count or pointer that is not usable */
#define VELLAMOR_STATUS_NOT_FINITE 4   /* an instant that cannot be converted: NaN written */
#define VELLAMOR_STATUS_NO_CONSTANTS 5 /* UTC or UT1 asked with no timing constants loaded */

#endif /* VELLAMOR_SCALE_NUMBERS_H */
