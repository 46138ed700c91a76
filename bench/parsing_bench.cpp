// SPDX-License-Identifier: BSD-3-Clause
// DTGToUTC beside the C library's way of reading the same text: strptime for
// the calendar fields, strtod for the seconds with their decimals, then the
// same instant as a ds50. Texts: the DTG20 "1995/123 1200 00.000" and the
// compact "95123120000.000" (a DTG15), both layouts the formatting routines
// write, and "95/123120000.000", a compact form no routine writes (the
// general cleaning and scan). Before timing, both paths must agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace {

constexpr const char kDtg20[] = "1995/123 1200 00.000";
constexpr const char kCompact[] = "95123120000.000";
constexpr const char kGeneral[] = "95/123120000.000";

// Days from 1950 January 0.0 to January 1 of a Gregorian year, minus one:
// the ds50 of January 0.0 of that year.
double ds50_before_year(int year) {
  const auto leapsBefore = [](int y) { return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
  return 365.0 * (year - 1950) + (leapsBefore(year) - leapsBefore(1950));
}

// strptime reads year, day of year, hour and minute; strtod the seconds
// that follow.
double strptime_ds50(const char* text, const char* format) {
  std::tm fields{};
  const char* rest = strptime(text, format, &fields);
  if (rest == nullptr) return 0.0;
  char* end = nullptr;
  const double second = std::strtod(rest, &end);
  if (end == rest) return 0.0;
  return ds50_before_year(fields.tm_year + 1900) + (fields.tm_yday + 1) +
         (fields.tm_hour * 3600.0 + fields.tm_min * 60.0 + second) / 86400.0;
}

void BM_DTGToUTC_Dtg20(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DTGToUTC(kDtg20));
}

void BM_Strptime_Dtg20(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(strptime_ds50(kDtg20, "%Y/%j %H%M"));
}

void BM_DTGToUTC_Compact(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DTGToUTC(kCompact));
}

void BM_Strptime_Compact(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(strptime_ds50(kCompact, "%y%j%H%M"));
}

void BM_DTGToUTC_General(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DTGToUTC(kGeneral));
}

void BM_Strptime_General(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(strptime_ds50(kGeneral, "%y/%j%H%M"));
}

// The routine below the export, for the share of the C frame's copy.
void BM_DateIn_Dtg20(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vellamor::datestr2ds50(kDtg20));
}

BENCHMARK(BM_DTGToUTC_Dtg20);
BENCHMARK(BM_Strptime_Dtg20);
BENCHMARK(BM_DTGToUTC_Compact);
BENCHMARK(BM_Strptime_Compact);
BENCHMARK(BM_DTGToUTC_General);
BENCHMARK(BM_Strptime_General);
BENCHMARK(BM_DateIn_Dtg20);

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* text;
    const char* format;
  } kTexts[] = {{kDtg20, "%Y/%j %H%M"}, {kCompact, "%y%j%H%M"}, {kGeneral, "%y/%j%H%M"}};
  for (const auto& t : kTexts) {
    const double ours = DTGToUTC(t.text), peer = strptime_ds50(t.text, t.format);
    if (ours != 16559.5 || std::fabs(peer - ours) > 1e-9) {
      std::fprintf(stderr, "\"%s\": DTGToUTC %.9f, strptime %.9f, want 16559.5\n", t.text, ours, peer);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
