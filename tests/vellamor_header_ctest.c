/* The public header compiles as plain C99 and its exports link and answer
 * from a C program. Exits non-zero on the first failed check. */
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

static void check_startup(void) {
  check(VellamorInit() == 0, "VellamorInit returns 0");
  check(VellamorInit() == 0, "VellamorInit returns 0 when repeated");
}

static void check_info(void) {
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

int main(void) {
  check_startup();
  check_info();
  if (failures == 0) printf("vellamor header C test passed\n");
  return failures == 0 ? 0 : 1;
}
