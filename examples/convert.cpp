// SPDX-License-Identifier: BSD-3-Clause
// Converts one UTC instant to TAI, UT1 and ET through the routine-level C++
// interface and prints each as a date-time group.
//
//   vellamor_example_cpp [TIMING-CONSTANTS-FILE [UTC-DATE]]
//
// Without a file the program adds one record of its own (TAI-UTC = 37 s, in
// force since 2017 January 1). The instant is any compact date text
// ("22330120000.000", "2022330.5", "22/330", ...) or a fixed DTG layout
// ("2022Nov26120000.000", "2022 11 26 12 00 00.000").
//
// Build: c++ -std=c++20 convert.cpp $(pkg-config --cflags --libs vellamor)
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vellamor/calendar.h"
#include "vellamor/dtg.h"
#include "vellamor/parsing.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

std::string dtg20(double ds50) {
  const auto text = vellamor::ds50todate20(ds50);
  return std::string(text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view instant = argc > 2 ? argv[2] : "22330120000.000";

  char info[128];  // the C call: blank-padded, NUL-terminated within its 128 characters
  VellamorGetInfo(info);
  const std::string_view name(info);
  std::printf("%.*s\n", static_cast<int>(name.find_last_not_of(' ') + 1), info);

  if (argc > 1) {
    // Files are loaded through the C interface, which takes names of up to
    // 512 characters.
    if (std::strlen(argv[1]) > 512) {
      std::fprintf(stderr, "file name longer than 512 characters\n");
      return 1;
    }
    if (const int32_t status = TConLoadFile(argv[1]); status != 0) {
      std::fprintf(stderr, "cannot load %s: status %d\n", argv[1], static_cast<int>(status));
      return 1;
    }
  } else {
    vellamor::Tconstrecord record;
    record.ds50UTC = vellamor::yrdays2ds50(2017, 1.0);
    record.taiMinusUTC = 37.0;
    vellamor::tconaddrec(record);
  }
  int32_t records = 0;
  double first = 0.0, last = 0.0;
  vellamor::gettimespan(records, first, last);
  std::printf("timing constants: %d record(s), %s to %s\n", static_cast<int>(records), dtg20(first).c_str(),
              dtg20(last).c_str());

  // dtg2ds50utc reads the fixed DTG layouts and hands every other text to
  // the compact-form parser; 0.0 means the text is no date.
  const double utc = vellamor::dtg2ds50utc(instant);
  if (utc == 0.0) {
    std::fprintf(stderr, "not a date: %.*s\n", static_cast<int>(instant.size()), instant.data());
    return 1;
  }
  const vellamor::Ds50timetypes scales = vellamor::utc2types(utc);
  const vellamor::Tconstrecord constants = vellamor::gettconst(utc);

  std::printf("UTC  %s  ds50 %.6f\n", dtg20(scales.ds50UTC).c_str(), scales.ds50UTC);
  std::printf("TAI  %s\n", dtg20(scales.ds50TAI).c_str());
  std::printf("UT1  %s\n", dtg20(scales.ds50UT1).c_str());
  std::printf("ET   %s\n", dtg20(scales.ds50ET).c_str());
  std::printf("TAI-UTC %.0f s, UT1-UTC %.5f s (rate %.3f ms/day), polar motion x %.4f y %.4f arcsec\n",
              constants.taiMinusUTC, constants.ut1MinusUTC, constants.ut1Rate * 1000.0, constants.polarX,
              constants.polarY);
  return 0;
}
