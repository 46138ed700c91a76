// SPDX-License-Identifier: BSD-3-Clause
// The peer of the file-load benchmarks: the seven fields of a type-4 record
// line (year, day of year, TAI-UTC, UT1-UTC, rate, polar X, polar Y) each
// copied out of its columns and read with strtod, the least any reader of
// the layout does per line.
#ifndef VELLAMOR_BENCH_STRTOD_RECORD_H
#define VELLAMOR_BENCH_STRTOD_RECORD_H

#include <cstdlib>
#include <cstring>

#include "vellamor/tcon.h"

namespace vellamor_bench {

// line holds at least 62 characters.
inline vellamor::Tconstrecord strtod_record(const char* line) {
  static constexpr struct {
    int first, last;
  } kFields[] = {{2, 3}, {6, 8}, {22, 24}, {27, 34}, {37, 42}, {46, 52}, {56, 62}};
  double values[7];
  for (int f = 0; f < 7; ++f) {
    char field[16];
    const int width = kFields[f].last - kFields[f].first + 1;
    std::memcpy(field, line + kFields[f].first - 1, static_cast<std::size_t>(width));
    field[width] = '\0';
    values[f] = std::strtod(field, nullptr);
  }
  return {values[0] * 1000.0 + values[1], values[2], values[3], values[4] * 0.001, values[5], values[6]};
}

}  // namespace vellamor_bench

#endif  // VELLAMOR_BENCH_STRTOD_RECORD_H
