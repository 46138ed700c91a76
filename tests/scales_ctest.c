// SPDX-License-Identifier: BSD-3-Clause
/* The time-scale extension from a plain C99 program: scale numbers and
 * statuses as macros, an array converted in place, a refused call writing
 * nothing, and the error line read back into a small buffer. Exits non-zero
 * on the first failed check. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vellamor/vellamor.h"

static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  double instants[3] = {24472.5, 24473.0, 25734.5};
  double one = -1.0;
  char text[16];
  int32_t length;

  TConRemoveAll();
  check(VellamorConvert(VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_TAI, 24473.0, &one) == VELLAMOR_STATUS_NO_CONSTANTS,
        "UTC to TAI with no constants: status 5");
  check(one == -1.0, "nothing written without constants");
  check(VellamorConvert(VELLAMOR_SCALE_TAI, VELLAMOR_SCALE_TT, 24473.0, &one) == 0 &&
            fabs((one - 24473.0) * 86400.0 - 32.184) < 1e-6,
        "TAI to TT needs no table");

  check(VellamorLoadBuiltin() == 0, "the built-in constants load");
  check(VellamorConvertArray(VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_GPS, instants, instants, 3) == 0,
        "an array converted in place");
  check(fabs((instants[1] - 24473.0) * 86400.0 - 18.0) < 1e-6, "GPS is UTC + 18 s from 2017");
  check(fabs((instants[0] - 24472.5) * 86400.0 - 17.0) < 1e-6, "GPS is UTC + 17 s in 2016");

  VellamorClearLastError();
  check(VellamorLastErrorText(NULL, 0) == 0, "no error line after clearing");
  check(VellamorConvertArray(VELLAMOR_SCALE_UTC, 8, instants, instants, 3) == VELLAMOR_STATUS_BAD_ARGUMENT,
        "scale 8 is refused");
  check(fabs((instants[1] - 24473.0) * 86400.0 - 18.0) < 1e-6, "a refused call writes nothing");
  memset(text, '#', sizeof text);
  length = VellamorLastErrorText(text, 10);
  check(length > 20, "the whole line's length is returned");
  check(strcmp(text, "VellamorC") == 0, "nine characters and a NUL in a buffer of ten");
  check(text[10] == '#', "nothing beyond the buffer");
  return failures == 0 ? 0 : 1;
}
