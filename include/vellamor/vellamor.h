// SPDX-License-Identifier: BSD-3-Clause
/* Vellamor: time-system services for orbit and astrodynamics software.
 *
 * This is the flat C interface: plain C99, includable from C and C++.
 *
 * Instants are `ds50` day counts: days since 1950 January 0.0, so that
 * 1950-01-01 00:00 is 1.0, 1956-01-01 00:00 is 2192.0 and 2000-01-01 00:00
 * is 18263.0. The fraction is the time of day; every day has 86400 s. The
 * time scale is named by the parameter (ds50UTC, ds50TAI, ds50UT1, ds50ET).
 *
 * Text conventions at this interface:
 *  - Input text is read as at most n characters (n is given per function);
 *    reading stops at the first NUL, so an array without terminator is safe.
 *  - Output text is written as exactly n characters into the caller's
 *    buffer and NO terminator is written. A caller that wants a C string
 *    passes a buffer of n + 1 characters and sets buffer[n] = '\0' itself.
 *
 * Status values returned by int32_t functions: 0 success; 1 a date text that
 * does not parse; 2 a timing-constants record line that cannot be read, or a
 * failed record synthesis; 100 + errno (100 and above) a file that could not
 * be opened, read or written, passed on from the file channel layer.
 *
 * Every function may be called from any thread. Messages go to the trace
 * log of the Orvinta base library (see orvinta/orvinta.h, OrvintaLogOpen).
 */
#ifndef VELLAMOR_VELLAMOR_H
#define VELLAMOR_VELLAMOR_H

#include <stdint.h>

#include "vellamor/export.h"
#include "vellamor/scale_numbers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ===== Start-up and information ======================================== */

/* VellamorInit
 * Given:     nothing.
 * Returned (function value): 0, always.
 * Notes:
 *  1. The library is ready from the moment it is loaded (empty timing-
 *     constants table, default 6P card); this call sets nothing up and may
 *     be repeated at any time. */
VELLAMOR_API int32_t VellamorInit(void) VELLAMOR_NOEXCEPT;

/* VellamorGetInfo
 * Returned:  infoStr   char[128]  library name, version and build date.
 * Notes:
 *  1. The text is "Vellamor <version> built <YYYY-MM-DD>", for example
 *     "Vellamor 0.1.0 built 2024-05-06"; the date is the UTC build date.
 *  2. Exactly 128 characters are written: the text, padded with blanks, and
 *     a NUL terminator within the 128 (infoStr[127] is NUL).
 *  3. A null infoStr is skipped. */
VELLAMOR_API void VellamorGetInfo(char infoStr[128]) VELLAMOR_NOEXCEPT;

/* ===== Calendar fields ================================================== */

/* UTCToYrDays
 * Given:     ds50UTC    double   instant (days since 1950 January 0.0)
 * Returned:  year       int32_t  four-digit year
 *            dayOfYear  double   real day of year, 1.0 is January 1 00:00
 * Notes:
 *  1. Instants before 1956-01-01 (ds50 2192.0) give 1956 and 1.0.
 *  2. Within 1.74e-9 day (0.15 ms) before a midnight the next day is given,
 *     with a day of year a hair below the whole day (2558.0 - 1e-9 gives
 *     1957 and 0.999999999).
 *  3. The split counts every fourth year as a leap year, exact through
 *     2100-12-31; ds50 55153.0 gives 2100 and 366.0, and from 55154.0 on the
 *     result runs one day behind the Gregorian calendar.
 *  4. A NaN instant gives 1956 and NaN. From ds50 2147483647.0 on (beyond
 *     the split's 32-bit day count) the year stays at 5881439 and the rest
 *     goes into the day of year: 1e300 gives 5881439 and 1e300, +inf gives
 *     5881439 and +inf (YrDaysToUTC takes both back). -inf gives 1956 and
 *     1.0 as every instant before 1956. Null outputs are skipped. */
VELLAMOR_API void UTCToYrDays(double ds50UTC, int32_t* year, double* dayOfYear) VELLAMOR_NOEXCEPT;

/* YrDaysToUTC
 * Given:     year       int32_t  year; 0..49 mean 2000-2049, 50..99 1950-1999
 *            dayOfYear  double   real day of year, 1.0 is January 1 00:00
 * Returned (function value): ds50UTC
 * Notes:
 *  1. No range check: day 400 runs into the next year.
 *  2. Leap days follow the Gregorian rule, proleptically before 1949:
 *     (1950, 1.0) gives 1.0, (2024, 1.0) and (24, 1.0) give 27029.0,
 *     (2101, 1.0) gives 55153.0.
 *  3. The day count is formed in 64 bits, exact for every int32_t year:
 *     INT32_MAX gives 784351583718.0 + dayOfYear - 1, INT32_MIN
 *     -784352278042.0 + dayOfYear - 1; negative years are windowed as
 *     two-digit ones (-1 is 1999). A NaN or infinite dayOfYear comes back
 *     in the result. */
VELLAMOR_API double YrDaysToUTC(int32_t year, double dayOfYear) VELLAMOR_NOEXCEPT;

/* UTCToTimeComps1
 * Given:     ds50UTC    double   instant
 * Returned:  year       int32_t  four-digit year
 *            dayOfYear  int32_t  1..366
 *            hour       int32_t  0..23
 *            minute     int32_t  0..59
 *            second     double   0 <= second < 60, rounded to 9 decimals
 * Notes:
 *  1. Rounding carries into minute, hour, day and year. An instant within
 *     the last half millisecond before a whole minute gives that minute with
 *     second 0.0.
 *  2. Instants before 1956 (and -inf) give 1956, day 1, 00:00:00.0; see
 *     UTCToYrDays for the split's range. Null outputs are skipped.
 *  3. A NaN instant, and one from ds50 2147483647.0 on (beyond the split's
 *     32-bit day count, +inf included), has no calendar fields: 1956, day 0
 *     (which no instant has), 00:00 and second 0.0 are returned. */
VELLAMOR_API void UTCToTimeComps1(double ds50UTC, int32_t* year, int32_t* dayOfYear, int32_t* hour,
                                  int32_t* minute, double* second) VELLAMOR_NOEXCEPT;

/* TimeComps1ToUTC
 * Given:     year       int32_t  year; 0..49 mean 2000-2049, 50..99 1950-1999
 *            dayOfYear  int32_t  day of year
 *            hour, minute  int32_t
 *            second     double
 * Returned (function value): ds50UTC
 * Notes:
 *  1. No field is range-checked: hour 25 adds 25/24 day, and every int32_t
 *     value of every field is summed as it is, without overflow (see
 *     YrDaysToUTC note 3 for the year). A NaN or infinite second comes back
 *     in the result. */
VELLAMOR_API double TimeComps1ToUTC(int32_t year, int32_t dayOfYear, int32_t hour, int32_t minute,
                                    double second) VELLAMOR_NOEXCEPT;

/* UTCToTimeComps2
 * Given:     ds50UTC    double   instant
 * Returned:  year       int32_t  four-digit year
 *            month      int32_t  1..12 (13 on day 366 of 2100, see note 2)
 *            dayOfMonth int32_t  1..31
 *            hour, minute  int32_t
 *            second     double   rounded to 9 decimals
 * Notes:
 *  1. As UTCToTimeComps1, then month and day from the day of year.
 *  2. ds50 55153.0 gives 2100, month 13, day 1 (the split's day 366 of 2100,
 *     which the Gregorian year does not have). Null outputs are skipped.
 *  3. An instant without calendar fields (UTCToTimeComps1 note 3: NaN, from
 *     ds50 2147483647.0 on) gives 1956, month 1, day 0 (which no date has),
 *     00:00 and second 0.0. */
VELLAMOR_API void UTCToTimeComps2(double ds50UTC, int32_t* year, int32_t* month, int32_t* dayOfMonth,
                                  int32_t* hour, int32_t* minute, double* second) VELLAMOR_NOEXCEPT;

/* TimeComps2ToUTC
 * Given:     year       int32_t  year; 0..49 mean 2000-2049, 50..99 1950-1999
 *            month      int32_t  1..12
 *            dayOfMonth int32_t  day of month
 *            hour, minute  int32_t
 *            second     double
 * Returned (function value): ds50UTC, or 0.0 for an invalid date
 * Notes:
 *  1. 0.0 is returned for a day beyond the month's length (2023-02-29), a
 *     month outside 1..12, or day 0 of January. Day 0 of another month is the
 *     last day of the month before.
 *  2. Hour, minute and second are not range-checked; every int32_t value is
 *     summed as it is, without overflow. A NaN or infinite second comes back
 *     in the result.
 *  3. The year is windowed (0..49, 50..99) and then given to the day count
 *     of TimeComps1ToUTC, which windows it again: only a year below -1950,
 *     still below 50 after the first window, is moved twice (INT32_MIN
 *     gives -784351547557.0 for January 1). */
VELLAMOR_API double TimeComps2ToUTC(int32_t year, int32_t month, int32_t dayOfMonth, int32_t hour,
                                    int32_t minute, double second) VELLAMOR_NOEXCEPT;

/* ===== Date-time groups ================================================= */

/* UTCToDTG20
 * Given:     ds50UTC  double    instant
 * Returned:  dtg20    char[20]  "YYYY/DDD HHMM SS.SSS" (day of year)
 * Notes:
 *  1. Exactly 20 characters are written; no terminator. The two blanks (before
 *     the hour and before the seconds) are part of the layout. A null dtg20 is
 *     skipped.
 *  2. The instant is rounded to the nearest millisecond (an instant exactly
 *     halfway goes down), carrying into minute, hour, day and year:
 *     2558.0 - 0.0004/86400 gives "1957/001 0000 00.000".
 *  3. Instants before 1956-01-01 give "1956/001 0000 00.000". The split counts
 *     every fourth year as a leap year, exact through 2100-12-31; ds50 55153.0
 *     gives "2100/366 0000 00.000" (see UTCToYrDays).
 *  4. A field too wide for its columns (a year beyond 9999) is filled with
 *     asterisks. A NaN instant, and one from ds50 2147483647.0 on (beyond the
 *     split's 32-bit day count), gives asterisks in every digit column, the
 *     separators kept. */
VELLAMOR_API void UTCToDTG20(double ds50UTC, char dtg20[20]) VELLAMOR_NOEXCEPT;

/* UTCToDTG19
 * Given:     ds50UTC  double    instant
 * Returned:  dtg19    char[19]  "YYYYMonDDHHMMSS.SSS" (month Jan..Dec)
 * Notes:
 *  1. Exactly 19 characters are written; no terminator. A null dtg19 is
 *     skipped. Every field is zero-padded ("2024May05160707.890").
 *  2. Rounding, the 1956 floor and asterisks as UTCToDTG20 notes 2-4.
 *  3. Day 366 of 2100 under the four-year split (ds50 55153.0 up to 55154.0)
 *     has no month name: the month columns show "***" ("2100***01000000.000").
 */
VELLAMOR_API void UTCToDTG19(double ds50UTC, char dtg19[19]) VELLAMOR_NOEXCEPT;

/* UTCToDTG17
 * Given:     ds50UTC  double    instant
 * Returned:  dtg17    char[17]  "YYYY/DDD.DDDDDDDD" (day of year and its
 *                               fraction, 8 decimals)
 * Notes:
 *  1. Exactly 17 characters are written; no terminator. A null dtg17 is
 *     skipped.
 *  2. The fraction of the day is rounded to 8 decimals; one that rounds to a
 *     whole day carries into the next day and year: 2558.0 - 1e-9 gives
 *     "1957/001.00000000", 2558.0 - 5.1e-9 gives "1956/366.99999999".
 *  3. The 1956 floor, the split's day 366 of 2100 and asterisks as
 *     UTCToDTG20 notes 3-4. */
VELLAMOR_API void UTCToDTG17(double ds50UTC, char dtg17[17]) VELLAMOR_NOEXCEPT;

/* UTCToDTG15
 * Given:     ds50UTC  double    instant
 * Returned:  dtg15    char[15]  "YYDDDHHMMSS.SSS" (year modulo 100)
 * Notes:
 *  1. Exactly 15 characters are written; no terminator. A null dtg15 is
 *     skipped. Every field is zero-padded: ds50 18264.0 gives
 *     "00002000000.000".
 *  2. Rounding to the millisecond, the 1956 floor and asterisks as
 *     UTCToDTG20 notes 2-4. */
VELLAMOR_API void UTCToDTG15(double ds50UTC, char dtg15[15]) VELLAMOR_NOEXCEPT;

/* DTGToUTC
 * Given:     dtg     const char[20]  date text: a date-time group or a
 *                                     compact date form (see notes)
 * Returned (function value): ds50UTC, or 0.0 when the text does not parse
 * Notes:
 *  1. At most 20 characters are read, stopping at the first NUL, so an
 *     array without terminator is safe; a shorter text is taken as padded
 *     with blanks. A null dtg reads as empty and gives 0.0. Leading blanks
 *     are ignored.
 *  2. A month name in characters 5-7 (any case, first three letters:
 *     "1995May03120000.000") selects the 19-character layout
 *     YYYYMonDDHHMMSS.SSS; the month's day must exist, the clock must lie
 *     in 00:00:00-23:59:59.999 or be a leap second, 23:59:60 on day of
 *     year 181, 182 or the year's last day ("1995Jun30235960.000" is
 *     1995-07-01 00:00). Years are not limited in that layout.
 *  3. Every other text is a compact form, blanks ignored, a "/" allowed
 *     after the year: YY, YYYY, YYDDD, YYYYDDD, YYDDDHH, YYDDDHHMM,
 *     YYYYDDDHHMM, YYDDDHHMMSS, YYYYDDDHHMMSS, YYDDD.ddd (real day of
 *     year), YYYYDDD.ddd, YYDDDHHMMSS.sss, YYYYDDDHHMMSS.sss, and each with
 *     "/" after the year. So the DTG20 "1995/123 1200 00.000", the DTG17
 *     "1995/123.50000000", the DTG15 "95123120000.000" and
 *     "1995123120000.000" all give 16559.5.
 *  4. Compact forms: two-digit years 00-49 are 2000-2049, 50-99 are
 *     1950-1999; the year must lie in 1950-2049. A four-digit year must
 *     begin with 19 or 20, and where the length fits both, a text that
 *     begins with 19 or 20 is read as a four-digit year ("1912312" is
 *     1912 day 123 and fails, "9512312" is 1995 day 123 at 12:00). Day of
 *     year 1-365 (366 in leap years), hour 0-23, minute 0-59, second below
 *     60 or a leap second; at most three decimals of the second are read.
 *  5. If the sixth character is ".", blanks are read as zeros: "95 12.5"
 *     is 1995 day 12.5.
 *  6. 0.0 (1949-12-31 00:00) is never a parsed instant, so it always means
 *     failure. */
VELLAMOR_API double DTGToUTC(const char* dtg) VELLAMOR_NOEXCEPT;

/* ===== Greenwich sidereal angle ========================================= */

/* ThetaGrnwch
 * Given:     fkPtr    int64_t  handle of a fundamental-catalogue constant set
 *                              (as the Palundra library's getfk hands it out)
 *            ds50UT1  double   instant in UT1
 * Returned (function value): the Greenwich sidereal angle in radians,
 *                            0 <= angle < 2 pi; NaN for fkPtr 0.
 * Notes:
 *  1. The angle is theta0 + (c1 + 2 pi) d + c2 d^2 reduced to one turn, d the
 *     days since ds50 7305.0 (1969-12-31 00:00 UT1), with c1 (rad/day beyond
 *     one turn), c2 (rad/day^2) and theta0 (rad) the first three reals of the
 *     constant set, in this order.
 *  2. fkPtr 0 is a caller error: NaN is returned and nothing is read. Any
 *     other value is taken to be the address of at least three doubles that
 *     stay valid during the call; it cannot be checked, and a wrong handle is
 *     undefined behaviour.
 *  3. A NaN or infinite instant gives NaN, and so does one so far out that
 *     the polynomial overflows (|ds50| beyond about 1.3e154); -0.0 and
 *     denormal instants are ordinary instants near ds50 0.0. */
VELLAMOR_API double ThetaGrnwch(int64_t fkPtr, double ds50UT1) VELLAMOR_NOEXCEPT;

/* ThetaGrnwchFK4
 * Given:     ds50UT1  double   instant in UT1
 * Returned (function value): the Greenwich sidereal angle in radians of the
 *                            FK4 system, 0 <= angle < 2 pi.
 * Notes:
 *  1. ThetaGrnwch with the FK4 constant set of the Palundra library: Newcomb's
 *     mean sidereal time expanded about 1969-12-31 00:00.
 *  2. NaN, infinite and overflowing instants give NaN (ThetaGrnwch note 3). */
VELLAMOR_API double ThetaGrnwchFK4(double ds50UT1) VELLAMOR_NOEXCEPT;

/* ThetaGrnwchFK5
 * Given:     ds50UT1  double   instant in UT1
 * Returned (function value): the Greenwich mean sidereal angle in radians of
 *                            the FK5 system, 0 <= angle < 2 pi.
 * Notes:
 *  1. ThetaGrnwch with the FK5 constant set of the Palundra library: the IAU
 *     1982 expression of GMST expanded about 1969-12-31 00:00 to the quadratic
 *     term. The cubic term left out stays below 1.1e-9 rad from 1956 to 2100.
 *  2. NaN, infinite and overflowing instants give NaN (ThetaGrnwch note 3).
 */
VELLAMOR_API double ThetaGrnwchFK5(double ds50UT1) VELLAMOR_NOEXCEPT;

/* ===== Timing-constants table =========================================== */

/* TConAddOne
 * Given:     ds50UTC      double  epoch from which the record holds (UTC)
 *            taiMinusUTC  double  TAI - UTC, s
 *            ut1MinusUTC  double  UT1 - UTC at the epoch, s
 *            ut1Rate      double  rate of UT1 - UTC, ms/day
 *            polarX       double  polar motion X, arcsec
 *            polarY       double  polar motion Y, arcsec
 * Returned (function value): 0 the record was added; 2 ds50UTC is NaN or
 *            infinite: the record is refused, an error line goes to the
 *            trace log and the table is unchanged.
 * Notes:
 *  1. Records are kept in ascending order of epoch whatever the order they
 *     are added in. A record whose epoch is within 1e-7 day (8.64 ms) of a
 *     stored epoch replaces that record, its epoch included.
 *  2. The rate is stored in s/day (ut1Rate * 0.001); UTCToTConRec returns it
 *     in ms/day again. The other values are stored unchanged, unchecked:
 *     NaN, infinities and 1e300 included, which the conversions then
 *     carry into their results. Every finite epoch is accepted; a record at
 *     epoch 0.0 or -0.0 counts as no constants wherever it is in force
 *     (the conversions return their input).
 *  3. Other threads may convert meanwhile; they see the table before or
 *     after the addition, never between.
 *  4. If memory runs out, the process stops with "Error allocating <n>
 *     bytes" on standard error and in the trace log. */
VELLAMOR_API int32_t TConAddOne(double ds50UTC, double taiMinusUTC, double ut1MinusUTC, double ut1Rate,
                                double polarX, double polarY) VELLAMOR_NOEXCEPT;

/* TConRemoveAll
 * Given:     nothing.
 * Returned (function value): 0, always.
 * Notes:
 *  1. Removes every timing-constants record and releases the table's memory.
 *     The information line "TConRemoveAll: Deallocate TCon array
 *     successfully." goes to the trace log when the table had memory (it had
 *     records, or was loaded with zero records); on a table that never had
 *     any, or was already cleared, nothing is logged. */
VELLAMOR_API int32_t TConRemoveAll(void) VELLAMOR_NOEXCEPT;

/* IsTConFileLoaded
 * Given:     nothing.
 * Returned (function value): 1 the table holds at least one record
 *            (loaded from a file or added one by one); 0 it is empty. */
VELLAMOR_API int32_t IsTConFileLoaded(void) VELLAMOR_NOEXCEPT;

/* TConTimeSpan
 * Returned:  numOfRecs     int32_t  number of records
 *            startDs50UTC  double   epoch of the first record
 *            endDs50UTC    double   epoch of the last record
 * Notes:
 *  1. An empty table gives 0, 0.0 and 0.0; a table of one record gives 1
 *     and its epoch twice. The three values come from one table state.
 *  2. Null outputs are skipped. */
VELLAMOR_API void TConTimeSpan(int32_t* numOfRecs, double* startDs50UTC, double* endDs50UTC) VELLAMOR_NOEXCEPT;

/* UTCToTConRec
 * Given:     ds50UTC      double  instant (UTC)
 * Returned:  taiMinusUTC  double  TAI - UTC, s
 *            ut1MinusUTC  double  UT1 - UTC at the record's epoch, s
 *            ut1Rate      double  rate of UT1 - UTC, ms/day
 *            polarX       double  polar motion X, arcsec
 *            polarY       double  polar motion Y, arcsec
 * Notes:
 *  1. The record in force is the last one whose epoch is at or before the
 *     instant, the first record for instants before it. Its values are
 *     returned as stored: UT1 - UTC is not advanced by the rate.
 *  2. Polar motion is interpolated linearly towards the next record, except
 *     for the first and the last record (whose values stand).
 *  3. An empty table gives 0.0 in all five outputs. A NaN instant and -inf
 *     give the first record, +inf the last. Null outputs are skipped. */
VELLAMOR_API void UTCToTConRec(double ds50UTC, double* taiMinusUTC, double* ut1MinusUTC, double* ut1Rate,
                               double* polarX, double* polarY) VELLAMOR_NOEXCEPT;
/* TConAddARec
 * Given:     refDs50UTC   double  reference instant, ds50 UTC
 *            leapDs50UTC  double  instant of a (positive) leap second, ds50 UTC
 *            taiMinusUTC  double  TAI-UTC at the reference instant (s)
 *            ut1MinusUTC  double  UT1-UTC at the reference instant (s)
 *            ut1Rate      double  rate of UT1-UTC (ms/day)
 *            polarX, polarY double  polar motion (arcsec)
 * Returned (function value):
 *            0  records derived (the table takes them, see note 2)
 *            2  nothing derived, an error line logged: the two instants are
 *               equal, or one of them is not finite (NaN or infinity)
 * Notes:
 *  1. With the leap second before the reference instant three records are
 *     derived: at leapDs50UTC - 1 (TAI-UTC - 1), at the leap second and at
 *     the reference instant; with it after, two: at the reference instant and
 *     at the leap second (TAI-UTC + 1). UT1-UTC is carried along the rate
 *     from the reference instant and steps by 1 s with TAI-UTC.
 *  2. The derived records replace the whole table when it is empty or when
 *     the last derived epoch is later than the table's last epoch; otherwise
 *     the table is left as it was (status 0 all the same).
 *  3. Status 2 leaves the table unchanged.
 *  4. Finite instants of any size are taken, and the five values as given
 *     (NaN and infinities included); UT1-UTC is carried along the rate as
 *     computed, so far-apart instants give values of that size. With
 *     |leapDs50UTC| beyond about 1e16 the day before the leap second rounds
 *     to the leap second itself, and two records share one epoch. */
VELLAMOR_API int32_t TConAddARec(double refDs50UTC, double leapDs50UTC, double taiMinusUTC, double ut1MinusUTC,
                                 double ut1Rate, double polarX, double polarY) VELLAMOR_NOEXCEPT;

/* ===== Time-scale conversion ============================================ */
/* Common notes for the five conversions:
 *  1. The record in force is chosen by UTC (UTCTo...) or by TAI, with the
 *     record's TAI epoch ds50UTC + (TAI - UTC)/86400 (TAITo...): the last
 *     record at or before the instant, the first record before it.
 *  2. With no records loaded the instant is returned unchanged, in every
 *     scale (UTCToET then adds nothing either).
 *  3. TAI = UTC + (TAI - UTC)/86400; ET = TAI + 32.184/86400; UT1 = UTC +
 *     (UT1 - UTC + rate * (UTC - epoch))/86400, the record's rate applied
 *     from its epoch, before the first and after the last record too.
 *  4. TAI instants within an inserted leap second convert with the offset
 *     before the leap and so fall into the first second after it.
 *  5. A NaN instant gives NaN (unchanged with no records). An infinite
 *     instant gives the same infinity, except UT1 from a record whose rate is
 *     0, which gives NaN (0 times infinity). */

/* UTCToTAI
 * Given:     ds50UTC  double  instant (UTC)
 * Returned (function value): the instant in TAI */
VELLAMOR_API double UTCToTAI(double ds50UTC) VELLAMOR_NOEXCEPT;

/* UTCToUT1
 * Given:     ds50UTC  double  instant (UTC)
 * Returned (function value): the instant in UT1 */
VELLAMOR_API double UTCToUT1(double ds50UTC) VELLAMOR_NOEXCEPT;

/* UTCToET
 * Given:     ds50UTC  double  instant (UTC)
 * Returned (function value): the instant in ET (TAI + 32.184 s) */
VELLAMOR_API double UTCToET(double ds50UTC) VELLAMOR_NOEXCEPT;

/* TAIToUTC
 * Given:     ds50TAI  double  instant (TAI)
 * Returned (function value): the instant in UTC */
VELLAMOR_API double TAIToUTC(double ds50TAI) VELLAMOR_NOEXCEPT;

/* TAIToUT1
 * Given:     ds50TAI  double  instant (TAI)
 * Returned (function value): the instant in UT1 */
VELLAMOR_API double TAIToUT1(double ds50TAI) VELLAMOR_NOEXCEPT;

/* TimeConvFrTo
 * Given:     frTimeType, toTimeType  int32_t  not read
 * Returned:  timeArr  double[3]  0.0, 0.0, 0.0
 * Notes:
 *  1. Converts nothing: it only sets the three values to 0.0. A null timeArr
 *     is skipped. */
VELLAMOR_API void TimeConvFrTo(int32_t frTimeType, int32_t toTimeType, double timeArr[3]) VELLAMOR_NOEXCEPT;

/* ===== Time scales, arrays and error texts (extension) ================== */
/* Our extension beside the 34 exports: every scale from and to every other,
 * for one instant or an array of them, and the calling thread's last error
 * line. docs/scales.md describes the relations and their accuracy. */

/* The scale numbers (VELLAMOR_SCALE_UTC 0 ... VELLAMOR_SCALE_GPS 7) and the
 * statuses VELLAMOR_STATUS_BAD_ARGUMENT 3, VELLAMOR_STATUS_NOT_FINITE 4 and
 * VELLAMOR_STATUS_NO_CONSTANTS 5 are in vellamor/scale_numbers.h, included
 * above. */

/* VellamorConvert
 * Given:     fromScale  int32_t  scale of ds50In, VELLAMOR_SCALE_UTC..._GPS (0..7)
 *            toScale    int32_t  scale wanted, 0..7
 *            ds50In     double   instant, ds50 in fromScale
 * Returned:  ds50Out    double   the same instant, ds50 in toScale
 * Returned (function value):
 *            0  converted
 *            3  VELLAMOR_STATUS_BAD_ARGUMENT: a scale number outside 0..7
 *               or a null ds50Out; nothing written
 *            4  VELLAMOR_STATUS_NOT_FINITE: ds50In is NaN, infinite or
 *               beyond +-1e7 days (27,000 years either side of 1950), or
 *               the table's values give no finite result; NaN written
 *            5  VELLAMOR_STATUS_NO_CONSTANTS: UTC or UT1 is on one side and
 *               the timing-constants table is empty; nothing written
 * Notes:
 *  1. UTC and UT1 use the record in force as UTCToTAI and UTCToUT1 do
 *     (the same results bit for bit for UTC to TAI, UTC to UT1 and TAI to
 *     UTC, except where note 3 says otherwise, and where TAIToUTC comes out
 *     an ulp below the epoch of the record it used: here the epoch itself);
 *     the other scales need no table: TT = TAI + 32.184 s, GPS = TAI - 19 s,
 *     TCG from TT and TCB from TDB by the IAU 2000/2006 defining relations,
 *     TDB - TT by the Fairhead & Bretagnon (1990) series at the geocentre.
 *     Converting to or from TT gives what UTCToET calls ET (to 1 unit in
 *     the last place: the offsets are summed first, then added once).
 *  2. UT1 to UTC inverts UT1 = UTC + UT1 - UTC within the record whose UT1
 *     at its epoch is the last at or before the instant: exact, no
 *     iteration. TDB to TT takes the series at the TDB instant (within
 *     1e-12 s of the exact inverse).
 *  3. An instant inside an inserted leap second (TAI, TT, ... or UT1 within
 *     the second UTC repeats) converts to UTC as TAIToUTC does: with the
 *     offset before the leap, so into the first second after the leap
 *     epoch. Within 0.75 microsecond of that second's end, which a ds50 of
 *     another scale cannot tell apart from the leap epoch, it gives the
 *     leap epoch. Round trips are exact to 1 microsecond for 1972-2100
 *     except through UTC from inside an inserted second.
 *  4. fromScale == toScale gives ds50In itself (-0.0 included) for every
 *     instant that converts; NaN and the instants beyond +-1e7 days give NaN
 *     and status 4, as for any other pair.
 *  5. Every failure writes an error line to the trace log, which
 *     VellamorLastErrorText returns. */
VELLAMOR_API int32_t VellamorConvert(int32_t fromScale, int32_t toScale, double ds50In,
                                     double* ds50Out) VELLAMOR_NOEXCEPT;

/* VellamorConvertArray
 * Given:     fromScale, toScale  int32_t  as VellamorConvert
 *            ds50In   const double[n]  instants, ds50 in fromScale
 *            n        int64_t          number of instants, >= 0
 * Returned:  ds50Out  double[n]        the instants, ds50 in toScale; may be
 *                                      ds50In itself (converted in place)
 * Returned (function value):
 *            0  every instant converted (also for n = 0, when neither
 *               pointer is read)
 *            3  VELLAMOR_STATUS_BAD_ARGUMENT: a bad scale number, n < 0, a
 *               null pointer, or arrays that overlap without being the same;
 *               nothing written
 *            4  VELLAMOR_STATUS_NOT_FINITE: some instants could not be
 *               converted (as VellamorConvert); NaN written for each of
 *               them, every other one converted
 *            5  VELLAMOR_STATUS_NO_CONSTANTS: as VellamorConvert; nothing
 *               written
 * Notes:
 *  1. Each element gets what VellamorConvert gives for it.
 *  2. The whole array is converted inside one reader access to the table,
 *     so it sees one table state even while another thread loads or clears
 *     it (that thread waits until the call returns). Instants in ascending
 *     order walk from record to record instead of searching. */
VELLAMOR_API int32_t VellamorConvertArray(int32_t fromScale, int32_t toScale, const double* ds50In,
                                          double* ds50Out, int64_t n) VELLAMOR_NOEXCEPT;

/* VellamorLastErrorText
 * Given:     n     int32_t  size of text in characters
 * Returned:  text  char[n]  the last error line of the calling thread, as
 *                           the trace log shows it after its level (control
 *                           characters escaped), NUL-terminated
 * Returned (function value): the length of the whole line, without the
 *            NUL; 0 when this thread has written no error line since it
 *            started or since VellamorClearLastError
 * Notes:
 *  1. Lines are kept per thread whether or not a trace log is open, so a
 *     caller learns why its own call failed; other threads' errors never
 *     show here. Information lines do not change it. A line is kept to at
 *     most 2048 characters.
 *  2. At most n - 1 characters are written, then a NUL; a result of n or
 *     more means the line was cut. With n <= 0 or a null text nothing is
 *     written (ask for the length that way). */
VELLAMOR_API int32_t VellamorLastErrorText(char* text, int32_t n) VELLAMOR_NOEXCEPT;

/* VellamorClearLastError
 * Given:     nothing.
 * Notes:
 *  1. Forgets the calling thread's last error line: VellamorLastErrorText
 *     then returns 0 until the thread writes another. Clear before a call
 *     to know that a line afterwards is that call's. */
VELLAMOR_API void VellamorClearLastError(void) VELLAMOR_NOEXCEPT;

/* ===== Timing-constants files =========================================== */

/* TConLoadFile
 * Given:     tconFile   char[512]  name of a timing-constants file
 * Returned (function value): status
 *            0          the file and every file it references were loaded
 *            2          a record line could not be read, or a file ends in
 *                       a record line without its line feed (note 5)
 *            100+errno  a file could not be opened or read (100 + EINVAL for
 *                       a directory, FIFO or device)
 * Notes:
 *  1. tconFile is read as at most 512 characters, up to its first NUL, so
 *     an array without terminator is safe; leading and trailing blanks are
 *     dropped. A null, empty or all-blank tconFile names no file: 100 +
 *     ENOENT, table and card unchanged.
 *  2. The file holds comment lines ("*" in column 1), blank lines, records
 *     of types 2, 3 and 4, 6P lines (fixed columns or keyword form), and
 *     "TIMCON"/"TIMFIL" lines naming further files (relative names from the
 *     working directory). Referenced files are loaded first, in the order of
 *     their lines, wherever those lines stand; references inside them are
 *     passed over.
 *  3. Records are added to what the table holds; a record at an epoch already
 *     present (within 1e-7 day) replaces it, so the named file's records win
 *     over those of its references. Other threads may convert meanwhile and
 *     see the records added so far.
 *  4. A failing load keeps every record and 6P line read before the failure.
 *     Loads and saves run one at a time. Only regular files are read.
 *  5. Lines are cut at 512 characters; CRLF line ends and NUL bytes are
 *     read safely. A record field that is not a number, overflows, or a day
 *     of year outside its year gives status 2. So does a record line that
 *     ends the file without a line feed: that is what a write cut short
 *     leaves (a killed append), its last field possibly cut and still a
 *     number; the line is not loaded and the error line "ReadTConstFrFile:
 *     The last line is a record line without its line feed: the file is
 *     cut short." is logged. Any other last line may lack its line feed.
 *  6. Trace log: "TConLoadFile: Reading timing constants records from file
 *     "<name>".", then the lines of the reader ("ReadTConstFrFile: ...",
 *     "ReadTConstRec: Error reading timing constant record."). */
VELLAMOR_API int32_t TConLoadFile(const char* tconFile) VELLAMOR_NOEXCEPT;

/* VellamorLoadFile
 * Given:     inputFile  char[512]  name of a timing-constants/6P input file
 * Returned (function value): status, as TConLoadFile
 * Notes:
 *  1. The same load as TConLoadFile; only its first trace-log line reads
 *     "VellamorLoadFile: Reading timing constants/6P-Card records from file
 *     "<name>".". */
VELLAMOR_API int32_t VellamorLoadFile(const char* inputFile) VELLAMOR_NOEXCEPT;

/* VellamorLoadBuiltin
 * Given:     nothing.
 * Returned (function value): status, as TConLoadFile
 *            0          the built-in timing constants were loaded
 *            2          a record line could not be read (not expected: the
 *                       data is checked when it is made)
 *            100+ENOMEM no memory for the records (an error line is logged)
 * Notes:
 *  1. Our extension beside the 34 exports. The library carries a timing-
 *     constants file compiled in (data/default.tcon of the source tree,
 *     made by the command 'vellamor import' from the IERS EOP C04 series,
 *     the IERS finals2000A series and the NTP leap-second list): one record
 *     per day at 0h UTC from 1972-01-01 to the last day of the EOP data,
 *     with TAI-UTC, UT1-UTC, its rate to the next day and polar motion; the
 *     last year of days holds the IERS prediction. 'vellamor info' (or
 *     VellamorGetBuiltinMetadata) shows its span, sources, the leap-second
 *     list's expiry and the last observed and predicted EOP day.
 *  2. It is loaded as TConLoadFile loads a file, from memory: nothing is
 *     read from disk, so it works offline and after installation.
 *  3. Records are added to what the table holds, as by TConLoadFile; call
 *     TConRemoveAll first for the built-in data alone. After the last EOP
 *     day UT1-UTC is carried on with the last rate (the mean of the last 365
 *     days) and polar motion stays at its last value: load a newer file for
 *     later instants.
 *  4. Trace log: "VellamorLoadBuiltin: Reading the built-in timing constants
 *     records.", then "ReadTConstBuiltin: ..." and the lines of the reader. */
VELLAMOR_API int32_t VellamorLoadBuiltin(void) VELLAMOR_NOEXCEPT;

/* VellamorGetBuiltinMetadata
 * Given:     size       int32_t  the characters text can take, its terminator
 *                                included
 * Returned:  text       char[size]  the importer's comment lines of the
 *                                built-in timing constants, NUL-terminated
 * Returned (function value): the length of the whole text in bytes (without
 *            terminator), whatever size is; -1 when no memory was left
 * Notes:
 *  1. Our extension beside the 34 exports. The lines are those that
 *     'vellamor import' writes after the records, "* import.KEY: VALUE",
 *     each ending in a line feed: the leap-second list and its expiry
 *     ("leap-seconds-expire"), the EOP sources and their junctions, the
 *     last observed and last predicted EOP day, the rate that carries
 *     UT1-UTC on beyond the last day, and the error tables of UT1-UTC
 *     ("ut1-prediction-error: DAY SECONDS", "ut1-extrapolation-error: DAYS
 *     MEDIAN P95"). docs/timing-constants-files.md describes them.
 *  2. At most size - 1 bytes are copied, then a NUL; a null text or a size
 *     of 0 or less writes nothing. Call with size 0 for the length to
 *     allocate (the length plus one).
 *  3. The text is part of the library: it does not change with what the
 *     table holds. */
VELLAMOR_API int32_t VellamorGetBuiltinMetadata(char* text, int32_t size) VELLAMOR_NOEXCEPT;

/* TConSaveFile
 * Given:     tconFile  const char[512]  file name; leading and trailing blanks
 *                                       are ignored
 *            saveMode  int32_t  0 replaces the file, anything else appends
 *            saveForm  int32_t  0 writes the table; anything else nothing
 * Returned (function value):
 *            0      saved (or, saveForm != 0, the file could be opened)
 *            >= 100 100 + errno: the file could not be opened (no message;
 *                   e.g. a missing directory, or an existing file that is not
 *                   writable), or a write or the close failed (an error line
 *                   is logged and the file is left as it was, see note 3)
 * Notes:
 *  1. The file holds three empty lines, an 18-line comment block describing
 *     the columns, then one 80-column line per record in epoch order (or the
 *     line "*** No timing constants file/record was loaded ***"). It loads
 *     again with TConLoadFile.
 *  2. A record line holds the epoch as a whole day (year, day of year, date),
 *     TAI-UTC in whole seconds (cut toward zero, except that a value within
 *     1e-6 s of a whole number is that number), UT1-UTC with 5 decimals, the
 *     rate in ms/day with 3, polar motion with 4. A value too wide for its
 *     columns, NaN or infinity fills them with asterisks. Any record the line
 *     cannot hold exactly (a time of day, a year outside 1956-2049, a field
 *     of asterisks, a cut TAI-UTC) is written all the same and gets an error
 *     line naming its epoch and what was lost; the status stays 0.
 *  3. saveMode 0 writes a temporary file beside the target and renames it
 *     into place only when everything was written (the permissions of an
 *     existing file are kept; through a symbolic link its target is
 *     replaced). Appending truncates the file back to its former length when
 *     a write fails. A device or pipe is written in place.
 *  4. saveForm != 0 writes nothing: an existing file is neither emptied nor
 *     changed, and a missing one is not created.
 *  5. The table is copied at once and written afterwards: conversions and
 *     table changes in other threads do not wait for the disk. Loads and
 *     saves run one at a time.
 *  6. At most 512 characters of tconFile are read, up to its first NUL, so
 *     an array without terminator is safe. A null, empty or all-blank
 *     tconFile names no file: 100 + ENOENT, nothing written. Every int32_t
 *     value of saveMode and saveForm is one of the two cases above. */
VELLAMOR_API int32_t TConSaveFile(const char* tconFile, int32_t saveMode, int32_t saveForm) VELLAMOR_NOEXCEPT;

/* ===== Prediction-interval (6P) card ==================================== */

/* Set6P
 * Given:     startSinceEpoch  int32_t  1: startTime counts from an epoch;
 *                                      any other value: startTime is a ds50
 *            stopSinceEpoch   int32_t  the same for stopTime
 *            startTime        double   start of the prediction
 *            stopTime         double   stop of the prediction
 *            interval         double   step of the prediction
 * Notes:
 *  1. The flags are stored as 1 or 0 (2 and -1 store 0). The card's
 *     "read from a file" mark is left as it is.
 *  2. The values are stored as given, NaN, infinities and denormals
 *     included; the library never computes with them. */
VELLAMOR_API void Set6P(int32_t startSinceEpoch, int32_t stopSinceEpoch, double startTime, double stopTime,
                        double interval) VELLAMOR_NOEXCEPT;

/* Get6P
 * Returned:  startSinceEpoch  int32_t  1: startTime counts from an epoch; 0: a ds50
 *            stopSinceEpoch   int32_t  the same for stopTime
 *            startTime, stopTime, interval  double
 * Notes:
 *  1. Before any Set6P or 6P line: 1, 1, 0.0, 1440.0, 360.0.
 *  2. The five values come from one state of the card. Null outputs are
 *     skipped. */
VELLAMOR_API void Get6P(int32_t* startSinceEpoch, int32_t* stopSinceEpoch, double* startTime, double* stopTime,
                        double* interval) VELLAMOR_NOEXCEPT;

/* Get6PCardLine
 * Returned:  card6PLine  char[512]  the 6P card as an 80-column line,
 *                                   blank-padded to 512 characters
 * Notes:
 *  1. Columns 1-15: the start as a DTG15 (YYDDDHHMMSS.SSS) when it is a
 *     date, else blanks in 1-9 and the number in 10-15; 16-20: the interval;
 *     21: blank; 22-36: the stop as the start; 37-78: blanks; 79-80: "6P".
 *     A number too wide for its columns is written in E-notation ("1E300"),
 *     as closely as the columns allow ("0.000" for a denormal interval), or
 *     as asterisks when nothing fits and for NaN and infinities. A date
 *     prints as UTCToDTG15 writes it: asterisks without calendar fields
 *     (NaN, +inf, from ds50 2147483647.0 on), 1956 day 1 before 1956.
 *  2. Exactly 512 characters are written; no terminator. A null card6PLine
 *     is skipped. */
VELLAMOR_API void Get6PCardLine(char card6PLine[512]) VELLAMOR_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELLAMOR_VELLAMOR_H */
