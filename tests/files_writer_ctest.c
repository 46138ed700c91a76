// SPDX-License-Identifier: BSD-3-Clause
/* Saving the table and adding records from a leap-second pair, from a C
 * program. Exits non-zero on the first failed check. */
#define _XOPEN_SOURCE 700
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vellamor/vellamor.h"

static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* The number of lines of a file, or -1. */
static long count_lines(const char* path) {
  FILE* file = fopen(path, "r");
  long lines = 0;
  int character;
  if (file == NULL) return -1;
  while ((character = fgetc(file)) != EOF) {
    if (character == '\n') ++lines;
  }
  fclose(file);
  return lines;
}

int main(void) {
  char path[] = "/tmp/vellamor-writer-ctest-XXXXXX";
  char name[512];
  const int fd = mkstemp(path);
  if (fd < 0) return 2;
  close(fd);
  /* A file name in a 512-character array without terminator: blank padded. */
  memset(name, ' ', sizeof name);
  memcpy(name, path, strlen(path));

  check(TConAddARec(20.0, 20.0, 37.0, 0.5, 10.0, 0.1, 0.2) == 2, "equal instants give status 2");
  check(TConAddARec(20000.0, 19990.0, 37.0, 0.5, 10.0, 0.1, 0.2) == 0, "a leap-second pair gives status 0");
  check(TConSaveFile(name, 0, 0) == 0, "TConSaveFile saves");
  /* Three empty lines, 18 header lines, three records. */
  check(count_lines(path) == 3 + 18 + 3, "the saved file holds the header and three records");
  check(TConSaveFile(name, 0, 1) == 0, "saveForm 1 opens the file");
  check(count_lines(path) == 3 + 18 + 3, "saveForm 1 leaves the file as it was");
  check(TConSaveFile(NULL, 0, 0) >= 100, "a null name is an empty name, which does not open");
  unlink(path);
  return failures == 0 ? 0 : 1;
}
