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
VELLAMOR_API int32_t VellamorInit(void);

/* VellamorGetInfo
 * Returned:  infoStr   char[128]  library name, version and build date.
 * Notes:
 *  1. The text is "Vellamor <version> built <YYYY-MM-DD>", for example
 *     "Vellamor 0.1.0 built 2024-05-06"; the date is the UTC build date.
 *  2. Exactly 128 characters are written: the text, padded with blanks, and
 *     a NUL terminator within the 128 (infoStr[127] is NUL).
 *  3. A null infoStr is skipped. */
VELLAMOR_API void VellamorGetInfo(char infoStr[128]);

/* ===== Calendar fields ================================================== */

/* ===== Date-time groups ================================================= */

/* ===== Greenwich sidereal angle ========================================= */

/* ===== Timing-constants table =========================================== */

/* ===== Time-scale conversion ============================================ */

/* ===== Timing-constants files =========================================== */

/* ===== Prediction-interval (6P) card ==================================== */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELLAMOR_VELLAMOR_H */
