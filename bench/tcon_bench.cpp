// Timing-constants lookups and conversions, each beside its peer or limit:
//  - UTCToTAI with the leap-second table beside ERFA's eraUtctai (JD pair);
//  - UTCToUT1 over 20,000 daily records beside std::upper_bound plus linear
//    interpolation over the same records;
//  - loading 5,000 / 10,000 / 20,000 records through TConAddOne (linear
//    growth: the time per record should stay flat);
//  - UTCToTAI throughput with 1, 2, 4, 8 and all-core threads, without and
//    with a writer reloading the table every 10 ms.
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kDay = 86400.0;
constexpr double kDs50JulianDate = 2433281.5;
constexpr std::size_t kInstants = 4096;  // a power of two

// TAI - UTC from 1972 on: the ds50 of each leap epoch and the new offset.
constexpr struct {
  double ds50UTC, taiMinusUTC;
} kLeapSeconds[] = {
    {8036, 10}, {8218, 11}, {8402, 12}, {8767, 13}, {9132, 14}, {9497, 15}, {9863, 16},
    {10228, 17}, {10593, 18}, {10958, 19}, {11505, 20}, {11870, 21}, {12235, 22}, {12966, 23},
    {13880, 24}, {14611, 25}, {14976, 26}, {15523, 27}, {15888, 28}, {16253, 29}, {16802, 30},
    {17349, 31}, {17898, 32}, {20455, 33}, {21551, 34}, {22828, 35}, {23923, 36}, {24473, 37},
};

void load_leap_seconds() {
  TConRemoveAll();
  for (const auto& leap : kLeapSeconds) TConAddOne(leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0);
}

std::vector<vellamor::Tconstrecord> daily_records(int count) {
  std::vector<vellamor::Tconstrecord> records;
  for (int d = 0; d < count; ++d) {
    const double epoch = 20000.0 + d;
    records.push_back({epoch, 37.0, 0.1 + 1e-4 * std::sin(d * 0.01), 1e-5, 0.1, 0.2});
  }
  return records;
}

std::vector<double> instants(double from, double to, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(from, to);
  std::vector<double> result(kInstants);
  for (double& t : result) t = uniform(random);
  return result;
}

// ---- UTC -> TAI beside ERFA ----

void BM_UTCToTAI_LeapTable(benchmark::State& state) {
  load_leap_seconds();
  const auto ts = instants(8036.0, 27000.0, 1);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToTAI(ts[i++ & (kInstants - 1)]));
  TConRemoveAll();
}
BENCHMARK(BM_UTCToTAI_LeapTable);

void BM_eraUtctai(benchmark::State& state) {
  const auto ts = instants(8036.0, 27000.0, 1);
  std::vector<std::pair<double, double>> jd;
  for (double t : ts) jd.emplace_back(kDs50JulianDate + std::floor(t), t - std::floor(t));
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [u1, u2] = jd[i++ & (kInstants - 1)];
    double a1 = 0, a2 = 0;
    benchmark::DoNotOptimize(eraUtctai(u1, u2, &a1, &a2));
    benchmark::DoNotOptimize(a2);
  }
}
BENCHMARK(BM_eraUtctai);

// ---- UTC -> UT1 over daily records beside the ideal lookup ----

void BM_UTCToUT1_Daily20000(benchmark::State& state) {
  const auto records = daily_records(20000);
  TConRemoveAll();
  vellamor::updatetconarr(records);
  const auto ts = instants(20000.0, 39999.0, 2);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToUT1(ts[i++ & (kInstants - 1)]));
  TConRemoveAll();
}
BENCHMARK(BM_UTCToUT1_Daily20000);

void BM_UpperBoundInterpolation_Daily20000(benchmark::State& state) {
  const auto records = daily_records(20000);
  const auto ts = instants(20000.0, 39999.0, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = ts[i++ & (kInstants - 1)];
    auto next = std::upper_bound(records.begin(), records.end(), t,
                                 [](double v, const vellamor::Tconstrecord& r) { return v < r.ds50UTC; });
    if (next == records.begin()) ++next;
    if (next == records.end()) --next;
    const auto& a = *(next - 1);
    const auto& b = *next;
    const double f = (t - a.ds50UTC) / (b.ds50UTC - a.ds50UTC);
    benchmark::DoNotOptimize(t + (a.ut1MinusUTC + (b.ut1MinusUTC - a.ut1MinusUTC) * f) / kDay);
  }
}
BENCHMARK(BM_UpperBoundInterpolation_Daily20000);

// ---- Loading record by record ----

void BM_TConAddOne_Ascending(benchmark::State& state) {
  const auto records = daily_records(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TConRemoveAll();
    for (const auto& r : records) {
      TConAddOne(r.ds50UTC, r.taiMinusUTC, r.ut1MinusUTC, r.ut1Rate * 1000.0, r.polarX, r.polarY);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  TConRemoveAll();
}
BENCHMARK(BM_TConAddOne_Ascending)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- Throughput from many threads ----

std::atomic<bool> writerStop{false};
std::thread writer;

void start_reloading_writer(const benchmark::State&) {
  load_leap_seconds();
  writerStop = false;
  writer = std::thread([] {
    std::vector<vellamor::Tconstrecord> records;
    for (const auto& leap : kLeapSeconds) records.push_back({leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0});
    while (!writerStop.load()) {
      TConRemoveAll();
      vellamor::updatetconarr(records);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

void stop_reloading_writer(const benchmark::State&) {
  writerStop = true;
  writer.join();
  TConRemoveAll();
}

void load_for_threads(const benchmark::State&) { load_leap_seconds(); }
void clear_after_threads(const benchmark::State&) { TConRemoveAll(); }

void BM_UTCToTAI_Threads(benchmark::State& state) {
  const auto ts = instants(8036.0, 27000.0, 3 + static_cast<unsigned>(state.thread_index()));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToTAI(ts[i++ & (kInstants - 1)]));
  state.SetItemsProcessed(state.iterations());
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int n : {1, 2, 4, 8}) b->Threads(n);
  if (cores != 1 && cores != 2 && cores != 4 && cores != 8) b->Threads(cores);
  b->UseRealTime();
}

// The machine's own scaling ceiling: ERFA touches no shared writable state.
void BM_eraUtctai_Threads(benchmark::State& state) {
  const auto ts = instants(8036.0, 27000.0, 3 + static_cast<unsigned>(state.thread_index()));
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = ts[i++ & (kInstants - 1)];
    double a1 = 0, a2 = 0;
    benchmark::DoNotOptimize(eraUtctai(kDs50JulianDate + std::floor(t), t - std::floor(t), &a1, &a2));
    benchmark::DoNotOptimize(a2);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_eraUtctai_Threads)->Apply(thread_counts);

BENCHMARK(BM_UTCToTAI_Threads)->Name("BM_UTCToTAI_Threads/no_writer")->Setup(load_for_threads)
    ->Teardown(clear_after_threads)->Apply(thread_counts);
BENCHMARK(BM_UTCToTAI_Threads)->Name("BM_UTCToTAI_Threads/writer_every_10ms")->Setup(start_reloading_writer)
    ->Teardown(stop_reloading_writer)->Apply(thread_counts);

}  // namespace

BENCHMARK_MAIN();
