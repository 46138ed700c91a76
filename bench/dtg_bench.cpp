// SPDX-License-Identifier: BSD-3-Clause
// UTCToDTG20 beside the same text made with ERFA: eraD2dtf for the calendar
// fields (rounded to the millisecond), eraCal2jd for the day of year, and
// snprintf for the columns. Both run over the same instants 1956-2100.
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "vellamor/vellamor.h"

namespace {

constexpr double kDs50ZeroJd = 2433281.5;  // ds50 0.0 as a Julian date

const std::vector<double>& instants() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> anyInstant(2192.0, 55152.0);
    std::vector<double> v(4096);
    for (double& x : v) x = anyInstant(random);
    return v;
  }();
  return values;
}

void erfa_dtg20(double ds50, char dtg20[20]) {
  int year = 0, month = 0, day = 0, hms[4] = {};
  eraD2dtf("TT", 3, kDs50ZeroJd, ds50, &year, &month, &day, hms);
  double jd0 = 0.0, jdDate = 0.0, jdJanuary1 = 0.0;
  eraCal2jd(year, month, day, &jd0, &jdDate);
  eraCal2jd(year, 1, 1, &jd0, &jdJanuary1);
  const int dayOfYear = static_cast<int>(jdDate - jdJanuary1) + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%03d %02d%02d %02d.%03d", year, dayOfYear, hms[0], hms[1], hms[2],
                hms[3]);
  std::memcpy(dtg20, text, 20);
}

// Formats the instants in turn, the same sequence for both paths.
void format_instants(benchmark::State& state, void (*format)(double, char*)) {
  const std::vector<double>& xs = instants();
  char dtg20[20];
  std::size_t i = 0;
  for (auto _ : state) {
    format(xs[i++ & 4095], dtg20);
    benchmark::DoNotOptimize(dtg20);
  }
}

void BM_UTCToDTG20(benchmark::State& state) { format_instants(state, UTCToDTG20); }
BENCHMARK(BM_UTCToDTG20);

void BM_EraD2dtfSnprintf(benchmark::State& state) { format_instants(state, erfa_dtg20); }
BENCHMARK(BM_EraD2dtfSnprintf);

}  // namespace

// The two paths must make the same text on every instant they are timed on,
// or the ratio would compare different work.
int main(int argc, char** argv) {
  for (double x : instants()) {
    char ours[20], peer[20];
    UTCToDTG20(x, ours);
    erfa_dtg20(x, peer);
    if (std::memcmp(ours, peer, 20) != 0) {
      std::fprintf(stderr, "different text at ds50 %.17g: \"%.20s\" vs \"%.20s\"\n", x, ours, peer);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
