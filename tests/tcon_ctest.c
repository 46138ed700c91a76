// SPDX-License-Identifier: BSD-3-Clause
/* The timing-constants exports called from plain C99. */
#include <math.h>
#include <stdio.h>

#include "vellamor/vellamor.h"

// Runs the timing-constants calls in a fixed order on one shared table, each check relying on the
// records left by earlier calls, and turns the failure count into the exit status.
static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  double times[3] = {1.0, 2.0, 3.0};
  int32_t count = -1;
  // No check expects -1, so an output left unwritten fails.
  double first = -1.0, last = -1.0, tai = -1.0, ut1 = -1.0, rate = -1.0, x = -1.0, y = -1.0;

  TConRemoveAll();
  check(IsTConFileLoaded() == 0, "empty table is not loaded");
  check(UTCToTAI(18263.5) == 18263.5, "no constants: input unchanged");
  check(TConAddOne(24472.0, 37.0, 0.1, 1.5, 0.2, 0.3) == 0, "TConAddOne status");
  // The refused record must not be stored: the time span below still counts one.
  check(TConAddOne(NAN, 38.0, 0.0, 0.0, 0.0, 0.0) == 2, "non-finite epoch refused");
  check(IsTConFileLoaded() == 1, "one record is loaded");
  TConTimeSpan(&count, &first, &last);
  check(count == 1 && first == 24472.0 && last == 24472.0, "time span of one record");
  // 25000 lies after the record's epoch 24472, so its 37 s apply, about 0.000428 day; 1e-11 day is
  // about 0.9 microseconds.
  check(fabs(UTCToTAI(25000.0) - (25000.0 + 37.0 / 86400.0)) < 1e-11, "UTCToTAI");
  check(fabs(UTCToET(25000.0) - (25000.0 + (37.0 + 32.184) / 86400.0)) < 1e-11, "UTCToET");
  check(fabs(TAIToUTC(UTCToTAI(25000.0)) - 25000.0) < 1e-11, "TAIToUTC");
  UTCToTConRec(25000.0, &tai, &ut1, &rate, &x, &y);
  check(tai == 37.0 && ut1 == 0.1 && fabs(rate - 1.5) < 1e-12 && x == 0.2 && y == 0.3, "UTCToTConRec");
  TimeConvFrTo(1, 2, times);
  // The inputs were 1, 2 and 3, so zeroes here must have been written by the call.
  check(times[0] == 0.0 && times[1] == 0.0 && times[2] == 0.0, "TimeConvFrTo zeroes");
  check(TConRemoveAll() == 0 && IsTConFileLoaded() == 0, "TConRemoveAll");
  return failures == 0 ? 0 : 1;
}
