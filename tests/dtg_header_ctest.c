/* The date-time-group and sidereal-angle exports called from plain C99:
 * exactly NN characters written, no terminator, null outputs skipped. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vellamor/vellamor.h"

/* Runs each export in turn, printing a mismatch and counting it here instead of stopping, so one
   run reports them all and the count decides the exit code. */
static int failures = 0;

static void expect_text(const char* name, const char* got, const char* want, size_t n) {
  /* The output has no terminator, so n bytes are compared with memcmp, and got[n] must still hold
     the '#' put there beforehand. */
  if (memcmp(got, want, n) != 0 || got[n] != '#') {
    printf("%s: got \"%.*s\" (guard '%c'), want \"%s\"\n", name, (int)n, got, got[n], want);
    ++failures;
  }
}

int main(void) {
  const double when = 27154.67161909722; /* 2024 day 126, 16:07:07.890 */
  char buffer[21];

  memset(buffer, '#', sizeof buffer);
  UTCToDTG20(when, buffer);
  expect_text("UTCToDTG20", buffer, "2024/126 1607 07.890", 20);
  /* Refilled before each call: the 20-character text leaves '0' at index 19, which is the guard
     position for the 19-character layout. */
  memset(buffer, '#', sizeof buffer);
  UTCToDTG19(when, buffer);
  expect_text("UTCToDTG19", buffer, "2024May05160707.890", 19);
  memset(buffer, '#', sizeof buffer);
  UTCToDTG17(when, buffer);
  expect_text("UTCToDTG17", buffer, "2024/126.67161910", 17);
  memset(buffer, '#', sizeof buffer);
  UTCToDTG15(when, buffer);
  expect_text("UTCToDTG15", buffer, "24126160707.890", 15);

  UTCToDTG20(when, NULL);
  UTCToDTG19(when, NULL);
  UTCToDTG17(when, NULL);
  UTCToDTG15(when, NULL);

  {
    const double constants[3] = {0.01, 0.0, 1.0};
    /* The handle is the array's own address as an integer, so the array must outlive the call. */
    const double angle = ThetaGrnwch((int64_t)(intptr_t)constants, 7306.25);
    const double fk5 = ThetaGrnwchFK5(7305.0);
    const double fk4 = ThetaGrnwchFK4(7305.0);
    if (fabs(angle - 2.5832963267948967) > 1e-14) {
      printf("ThetaGrnwch: %.17g\n", angle);
      ++failures;
    }
    if (!isnan(ThetaGrnwch(0, 7305.0))) {
      printf("ThetaGrnwch with handle 0 is not NaN\n");
      ++failures;
    }
    /* FK4 is only checked to lie strictly between 0 and two pi; the negated test also fails a NaN. */
    if (fabs(fk5 - 1.7321343856509) > 1e-12 || !(fk4 > 0.0 && fk4 < 6.283185307179586)) {
      printf("ThetaGrnwchFK5/FK4: %.17g %.17g\n", fk5, fk4);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
