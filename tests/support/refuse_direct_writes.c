/* SPDX-License-Identifier: BSD-3-Clause */
/* Preloaded into a test program (LD_PRELOAD) to play a file system that
 * refuses writes past the page cache, the way some do (FUSE, older memory
 * file systems), so that the file channel's way around it runs here too.
 * VELLAMOR_TEST_REFUSE_DIRECT says how:
 *   flag     setting O_DIRECT with fcntl fails with EINVAL;
 *   write    every write with O_DIRECT set fails with EINVAL;
 *   midway   with O_DIRECT set, writes alternate: one writes up to 8 KiB,
 *            the next fails with EINVAL.
 * At exit the process fails (status 3) if no refusal happened: a test that
 * no longer reaches the direct path must not pass unnoticed. (The two
 * functions are exported by name: the build hides symbols by default.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum way { kNone, kFlag, kWrite, kMidway };

static enum way refusal_way(void) {
  const char* way = getenv("VELLAMOR_TEST_REFUSE_DIRECT");
  if (way == NULL) return kNone;
  if (strcmp(way, "flag") == 0) return kFlag;
  if (strcmp(way, "write") == 0) return kWrite;
  if (strcmp(way, "midway") == 0) return kMidway;
  return kNone;
}

static int refusals = 0;
static int directWrites = 0;

typedef int (*fcntl_function)(int, int, ...);
typedef ssize_t (*write_function)(int, const void*, size_t);

static fcntl_function real_fcntl(void) {
  static fcntl_function real = NULL;
  if (real == NULL) real = (fcntl_function)dlsym(RTLD_NEXT, "fcntl");
  return real;
}

__attribute__((visibility("default"))) int fcntl(int fd, int cmd, ...) {
  va_list arguments;
  va_start(arguments, cmd);
  const long argument = va_arg(arguments, long);
  va_end(arguments);
  if (refusal_way() == kFlag && cmd == F_SETFL && (argument & O_DIRECT) != 0) {
    ++refusals;
    errno = EINVAL;
    return -1;
  }
  return real_fcntl()(fd, cmd, argument);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* bytes, size_t count) {
  static write_function real = NULL;
  if (real == NULL) real = (write_function)dlsym(RTLD_NEXT, "write");
  const enum way way = refusal_way();
  if ((way == kWrite || way == kMidway) && (real_fcntl()(fd, F_GETFL) & O_DIRECT) != 0) {
    if (way == kMidway && directWrites++ % 2 == 0) return real(fd, bytes, count < 8192 ? count : 8192);
    ++refusals;
    errno = EINVAL;
    return -1;
  }
  return real(fd, bytes, count);
}

__attribute__((destructor)) static void fail_if_never_refused(void) {
  if (refusal_way() != kNone && refusals == 0) {
    fputs("refuse_direct_writes: no write past the page cache was tried\n", stderr);
    _exit(3);
  }
}
