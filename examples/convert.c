// SPDX-License-Identifier: BSD-3-Clause
/* Converts one UTC instant to TAI, UT1 and ET through the flat C interface
 * and prints each as a date-time group.
 *
 *   vellamor_example_c [TIMING-CONSTANTS-FILE [UTC-DTG]]
 *
 * Without a file the program adds one record of its own (TAI-UTC = 37 s, in
 * force since 2017 January 1), so TAI and ET are right for any later
 * instant, and UT1 equals UTC. The instant is any text DTGToUTC reads
 * ("2022/330 1200 00.000", "22330120000.000", "2022Nov26120000.000", ...).
 *
 * Build: cc convert.c $(pkg-config --cflags --libs vellamor)
 */
#include <stdio.h>
#include <string.h>

#include "vellamor/vellamor.h"

/* Output texts come back as exactly n characters with no terminator: hand
 * the library n + 1 characters and terminate the text here. */
static const char* dtg20(double ds50, char text[21]) {
  UTCToDTG20(ds50, text);
  text[20] = '\0';
  return text;
}

int main(int argc, char** argv) {
  char info[128];
  char utcText[21], taiText[21], ut1Text[21], etText[21], firstText[21], lastText[21];
  const char* instant = argc > 2 ? argv[2] : "2022/330 1200 00.000";
  double utc, taiMinusUTC, ut1MinusUTC, ut1Rate, polarX, polarY, first, last;
  int32_t records;
  size_t length;

  VellamorGetInfo(info); /* blank-padded, NUL-terminated within its 128 characters */
  for (length = strlen(info); length > 0 && info[length - 1] == ' '; --length) info[length - 1] = '\0';
  printf("%s\n", info);

  if (argc > 1) {
    /* A file name is read as at most 512 characters. */
    int32_t status;
    if (strlen(argv[1]) > 512) {
      fprintf(stderr, "file name longer than 512 characters\n");
      return 1;
    }
    status = TConLoadFile(argv[1]);
    if (status != 0) {
      fprintf(stderr, "cannot load %s: status %d\n", argv[1], (int)status);
      return 1;
    }
  } else {
    TConAddOne(TimeComps2ToUTC(2017, 1, 1, 0, 0, 0.0), 37.0, 0.0, 0.0, 0.0, 0.0);
  }
  TConTimeSpan(&records, &first, &last);
  printf("timing constants: %d record(s), %s to %s\n", (int)records, dtg20(first, firstText),
         dtg20(last, lastText));

  utc = DTGToUTC(instant);
  if (utc == 0.0) { /* 0.0 is the parser's failure value */
    fprintf(stderr, "not a date: %s\n", instant);
    return 1;
  }
  UTCToTConRec(utc, &taiMinusUTC, &ut1MinusUTC, &ut1Rate, &polarX, &polarY);

  /* The DTG formatters print the instant in whatever scale it is given. */
  printf("UTC  %s  ds50 %.6f\n", dtg20(utc, utcText), utc);
  printf("TAI  %s\n", dtg20(UTCToTAI(utc), taiText));
  printf("UT1  %s\n", dtg20(UTCToUT1(utc), ut1Text));
  printf("ET   %s\n", dtg20(UTCToET(utc), etText));
  printf("TAI-UTC %.0f s, UT1-UTC %.5f s (rate %.3f ms/day), polar motion x %.4f y %.4f arcsec\n", taiMinusUTC,
         ut1MinusUTC, ut1Rate, polarX, polarY);
  return 0;
}
