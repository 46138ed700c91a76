// SPDX-License-Identifier: BSD-3-Clause
// Array conversions and TDB - TT, each beside its peer or limit in the same
// run (docs/benchmarks.md holds the figures):
//  - VellamorConvertArray UTC -> TAI over 10^6 instants 1972-2023 with the
//    built-in table (one record a day), random and ascending, beside the
//    same instants one call at a time (UTCToTAI), ERFA's eraUtctai per
//    instant, and a limit that does only the unavoidable work: a branch-free
//    search of the 28 leap epochs and one addition per instant;
//  - the same for UTC -> UT1 (random), beside UTCToUT1 per instant and a
//    limit of std::upper_bound over the records' epochs plus the record's
//    value and rate;
//  - the floor under every array call: reading the input and writing the
//    output (out = in + constant);
//  - TDB - TT at one instant, beside eraDtdb at the geocentre.
// Figures are per instant (items per second in the output).
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vellamor/scales.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kDay = 86400.0;
constexpr double kDs50JulianDate = 2433281.5;
constexpr std::size_t kArray = 1000000;
constexpr double kFirst = 8036.0;  // 1972-01-01
constexpr double kLast = 26664.0;  // 2023-01-01

std::vector<double> random_instants(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(kFirst, kLast);
  std::vector<double> result(count);
  for (double& t : result) t = uniform(random);
  return result;
}

std::vector<double> ascending_instants(std::size_t count) {
  auto result = random_instants(count, 2);
  std::sort(result.begin(), result.end());
  return result;
}

void load_builtin() {
  TConRemoveAll();
  VellamorLoadBuiltin();
}

void per_instant(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kArray));
}

// ---- UTC -> TAI ----------------------------------------------------------

void array_call(benchmark::State& state, int32_t from, int32_t to, const std::vector<double>& in) {
  load_builtin();
  std::vector<double> out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        VellamorConvertArray(from, to, in.data(), out.data(), static_cast<int64_t>(in.size())));
    benchmark::ClobberMemory();
  }
  per_instant(state);
}

void BM_ConvertArray_UTCToTAI_Random(benchmark::State& state) {
  array_call(state, VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_TAI, random_instants(kArray, 1));
}
BENCHMARK(BM_ConvertArray_UTCToTAI_Random)->Unit(benchmark::kMillisecond);

void BM_ConvertArray_UTCToTAI_Ascending(benchmark::State& state) {
  array_call(state, VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_TAI, ascending_instants(kArray));
}
BENCHMARK(BM_ConvertArray_UTCToTAI_Ascending)->Unit(benchmark::kMillisecond);

// The same instants, one call of a single conversion export each.
void per_call(benchmark::State& state, double (*conversion)(double) noexcept) {
  load_builtin();
  const auto in = random_instants(kArray, 1);
  std::vector<double> out(kArray);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kArray; ++i) out[i] = conversion(in[i]);
    benchmark::ClobberMemory();
  }
  per_instant(state);
}

void BM_UTCToTAI_PerCall_Random(benchmark::State& state) { per_call(state, UTCToTAI); }
BENCHMARK(BM_UTCToTAI_PerCall_Random)->Unit(benchmark::kMillisecond);

void BM_eraUtctai_Random(benchmark::State& state) {
  const auto in = random_instants(kArray, 1);
  std::vector<double> out(kArray);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kArray; ++i) {
      const double day = std::floor(in[i]);
      double a1 = 0, a2 = 0;
      eraUtctai(kDs50JulianDate + day, in[i] - day, &a1, &a2);
      out[i] = (a1 - kDs50JulianDate) + a2;
    }
    benchmark::ClobberMemory();
  }
  per_instant(state);
}
BENCHMARK(BM_eraUtctai_Random)->Unit(benchmark::kMillisecond);

// TAI - UTC from 1972 on: the leap epochs and the offset from each on.
constexpr double kLeapEpochs[] = {8036,  8218,  8402,  8767,  9132,  9497,  9863,  10228, 10593, 10958,
                                  11505, 11870, 12235, 12966, 13880, 14611, 14976, 15523, 15888, 16253,
                                  16802, 17349, 17898, 20455, 21551, 22828, 23923, 24473};

void leap_limit(benchmark::State& state, const std::vector<double>& in) {
  constexpr std::size_t kLeaps = std::size(kLeapEpochs);
  std::vector<double> out(in.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Halving by conditional moves: the count of epochs at or before t.
      const double t = in[i];
      std::size_t base = 0;
      for (std::size_t count = kLeaps; count > 1;) {
        const std::size_t half = count / 2;
        base = kLeapEpochs[base + half] <= t ? base + half : base;
        count -= half;
      }
      out[i] = t + (10.0 + static_cast<double>(base)) / kDay;
    }
    benchmark::ClobberMemory();
  }
  per_instant(state);
}

void BM_Limit_LeapSearch_Random(benchmark::State& state) { leap_limit(state, random_instants(kArray, 1)); }
BENCHMARK(BM_Limit_LeapSearch_Random)->Unit(benchmark::kMillisecond);

void BM_Limit_LeapSearch_Ascending(benchmark::State& state) { leap_limit(state, ascending_instants(kArray)); }
BENCHMARK(BM_Limit_LeapSearch_Ascending)->Unit(benchmark::kMillisecond);

void BM_Limit_ReadAddWrite(benchmark::State& state) {
  const auto in = random_instants(kArray, 1);
  std::vector<double> out(kArray);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kArray; ++i) out[i] = in[i] + 37.0 / kDay;
    benchmark::ClobberMemory();
  }
  per_instant(state);
}
BENCHMARK(BM_Limit_ReadAddWrite)->Unit(benchmark::kMillisecond);

// ---- UTC -> UT1 ----------------------------------------------------------

void BM_ConvertArray_UTCToUT1_Random(benchmark::State& state) {
  array_call(state, VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_UT1, random_instants(kArray, 1));
}
BENCHMARK(BM_ConvertArray_UTCToUT1_Random)->Unit(benchmark::kMillisecond);

void BM_ConvertArray_UTCToUT1_Ascending(benchmark::State& state) {
  array_call(state, VELLAMOR_SCALE_UTC, VELLAMOR_SCALE_UT1, ascending_instants(kArray));
}
BENCHMARK(BM_ConvertArray_UTCToUT1_Ascending)->Unit(benchmark::kMillisecond);

void BM_UTCToUT1_PerCall_Random(benchmark::State& state) { per_call(state, UTCToUT1); }
BENCHMARK(BM_UTCToUT1_PerCall_Random)->Unit(benchmark::kMillisecond);

void BM_Limit_UpperBoundUT1_Random(benchmark::State& state) {
  load_builtin();
  const auto records = vellamor::tconsnapshot();
  std::vector<double> epochs;
  for (const auto& r : records) epochs.push_back(r.ds50UTC);
  const auto in = random_instants(kArray, 1);
  std::vector<double> out(kArray);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kArray; ++i) {
      const double t = in[i];
      const auto found = std::upper_bound(epochs.begin(), epochs.end(), t);
      const auto& r =
          records[found == epochs.begin() ? 0 : static_cast<std::size_t>(found - epochs.begin()) - 1];
      out[i] = t + (r.ut1MinusUTC + r.ut1Rate * (t - r.ds50UTC)) / kDay;
    }
    benchmark::ClobberMemory();
  }
  per_instant(state);
}
BENCHMARK(BM_Limit_UpperBoundUT1_Random)->Unit(benchmark::kMillisecond);

// ---- TDB - TT ------------------------------------------------------------

constexpr std::size_t kSeriesInstants = 1024;

void BM_TdbMinusTt(benchmark::State& state) {
  const auto in = random_instants(kSeriesInstants, 3);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vellamor::tdb_minus_tt(in[i++ % kSeriesInstants]));
}
BENCHMARK(BM_TdbMinusTt);

void BM_eraDtdb(benchmark::State& state) {
  const auto in = random_instants(kSeriesInstants, 3);
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = in[i++ % kSeriesInstants];
    benchmark::DoNotOptimize(eraDtdb(kDs50JulianDate, t, 0.0, 0.0, 0.0, 0.0));
  }
}
BENCHMARK(BM_eraDtdb);

}  // namespace

BENCHMARK_MAIN();
