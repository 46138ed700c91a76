// SPDX-License-Identifier: BSD-3-Clause
/* The file loads and the 6P card from a C program: status values, the
 * 512-character text conventions, and null pointers. Exits non-zero on the
 * first failed check. */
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

static const char* const kFile = "files_reader_ctest.tcon";

/* A file name in a 512-character field, as the exports declare it. */
static const char* name_field(const char* text) {
  static char field[512];
  memset(field, 0, sizeof field);
  strncpy(field, text, sizeof field - 1);
  return field;
}

static void check_loads(void) {
  char name[512];
  FILE* out = fopen(kFile, "w");
  check(out != NULL, "the test file can be written");
  if (out == NULL) return;
  fputs("* two records and a 6P keyword line\n", out);
  fputs(" 16  001   01-Jan-16  36  -0.02800  -1.000    0.0300    0.2800\n", out);
  fputs(" 17  001   01-Jan-17  37   0.59270  -1.100    0.0804    0.2631\n", out);
  fputs("INTERVAL = 15\n", out);
  fclose(out);

  check(TConLoadFile(name_field(kFile)) == 0, "TConLoadFile loads a type-4 file");
  check(VellamorLoadFile(name_field(kFile)) == 0, "VellamorLoadFile loads the same file");
  check(TConLoadFile(name_field("no such file.tcon")) >= 100, "a missing file gives 100 + errno");
  check(TConLoadFile(name_field(".")) >= 100, "a directory is refused");
  check(TConLoadFile(NULL) >= 100, "a null name reads as an empty name");

  /* 512 characters without a terminator: the name, then blanks. */
  memset(name, ' ', sizeof name);
  memcpy(name, kFile, strlen(kFile));
  check(TConLoadFile(name) == 0, "a blank-padded name without terminator loads");
  remove(kFile);
}

static void check_card(void) {
  int32_t startFlag = -1, stopFlag = -1;
  double start = -1.0, stop = -1.0, interval = -1.0;
  char line[512 + 8];
  size_t i;

  Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
  check(interval == 15.0, "the 6P line of the file set the interval");

  Set6P(2, 1, 27154.5, 2880.0, 30.0);
  Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
  check(startFlag == 0 && stopFlag == 1, "Set6P stores only 1 as since-epoch");
  check(start == 27154.5 && stop == 2880.0 && interval == 30.0, "Set6P and Get6P keep the values");
  Get6P(NULL, NULL, NULL, NULL, NULL); /* skipped, no crash */

  memset(line, '#', sizeof line);
  Get6PCardLine(line);
  check(memcmp(line, "24126120000.000", 15) == 0, "a date start prints as a DTG15");
  check(line[78] == '6' && line[79] == 'P', "columns 79-80 hold 6P");
  for (i = 80; i < 512; ++i) check(line[i] == ' ', "the card line is blank-padded to 512");
  for (i = 512; i < sizeof line; ++i) check(line[i] == '#', "nothing is written beyond 512");
  Get6PCardLine(NULL); /* skipped, no crash */
}

int main(void) {
  check_loads();
  check_card();
  return failures == 0 ? 0 : 1;
}
