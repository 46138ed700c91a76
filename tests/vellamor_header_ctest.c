// SPDX-License-Identifier: BSD-3-Clause
/* The public header compiles as plain C99 and its exports link and answer
 * from a C program. Exits non-zero on the first failed check. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vellamor/vellamor.h"

// Counts failed checks over the whole run. Each check group calls the library and passes its
// findings to check(), which prints a failure to stderr and carries on, so one run lists them all.
// main runs the groups in turn and exits with 1 if the count is above zero.
static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

static void check_startup(void) {
  check(VellamorInit() == 0, "VellamorInit returns 0");
  check(VellamorInit() == 0, "VellamorInit returns 0 when repeated");
}

static void check_info(void) {
  // Eight guard bytes follow the 128; prefilled with 'x', they reveal a write past the end, and
  // the NUL at 127 must come from the call.
  char info[128 + 8];
  size_t i;
  memset(info, 'x', sizeof info);
  VellamorGetInfo(info);
  check(info[127] == '\0', "VellamorGetInfo ends with NUL at position 127");
  check(strncmp(info, "Vellamor ", 9) == 0, "VellamorGetInfo starts with the library name");
  check(strstr(info, " built ") != NULL, "VellamorGetInfo names the build date");
  for (i = 128; i < sizeof info; ++i) check(info[i] == 'x', "VellamorGetInfo stays within 128");
  VellamorGetInfo(NULL); /* skipped, no crash */
}

/* Exactly n characters written, none beyond them, no terminator. */
static void check_dtg(void (*dtgExport)(double, char*), size_t n, const char* want, const char* what) {
  // Room for the longest text, 20 characters, plus one '#' that must survive.
  char buffer[21];
  memset(buffer, '#', sizeof buffer);
  dtgExport(27154.67161909722, buffer); /* 2024 day 126, 16:07:07.890 */
  check(memcmp(buffer, want, n) == 0, what);
  check(buffer[n] == '#', what);
  dtgExport(27154.67161909722, NULL); /* skipped, no crash */
}

static void check_dtgs(void) {
  check_dtg(UTCToDTG20, 20, "2024/126 1607 07.890", "UTCToDTG20 writes 20 characters");
  check_dtg(UTCToDTG19, 19, "2024May05160707.890", "UTCToDTG19 writes 19 characters");
  // The day fraction .67161909722 rounds to eight decimals here.
  check_dtg(UTCToDTG17, 17, "2024/126.67161910", "UTCToDTG17 writes 17 characters");
  check_dtg(UTCToDTG15, 15, "24126160707.890", "UTCToDTG15 writes 15 characters");
}

static void check_sidereal(void) {
  const double constants[3] = {0.01, 0.0, 1.0}; /* c1, c2, theta0 */
  // The handle is the array's address as an integer. Expected: 1.0 + 0.01 * 1.25 days past 7305.0
  // + a quarter turn (pi/2) for the .25 day = 2.58330; c2 = 0 adds nothing.
  const double angle = ThetaGrnwch((int64_t)(intptr_t)constants, 7306.25);
  const double fk4 = ThetaGrnwchFK4(7305.0);
  check(fabs(angle - 2.5832963267948967) < 1e-14, "ThetaGrnwch reads the constant set");
  check(isnan(ThetaGrnwch(0, 7305.0)), "ThetaGrnwch with handle 0 gives NaN");
  check(fabs(ThetaGrnwchFK5(7305.0) - 1.7321343856509) < 1e-12, "ThetaGrnwchFK5 at 1969-12-31");
  check(fk4 > 1.73213 && fk4 < 1.73214, "ThetaGrnwchFK4 at 1969-12-31");
}

int main(void) {
  check_startup();
  check_info();
  check_dtgs();
  check_sidereal();
  if (failures == 0) printf("vellamor header C test passed\n");
  return failures == 0 ? 0 : 1;
}
