// SPDX-License-Identifier: BSD-3-Clause
// Timing-constants lookups and conversions, each beside its peer or limit:
//  - UTCToTAI with the 28 leap-second records of 1972-2017, beside ERFA's
//    eraUtctai (peer), std::upper_bound over the same epochs plus the offset
//    (the limit: the search and the addition, nothing else) and the
//    library's own search on the same records outside any table access;
//  - UTCToUT1 over 20,000 daily records, beside the same search and UT1
//    arithmetic on the same records outside any table access (the limit)
//    and beside std::upper_bound plus linear interpolation (a peer); and
//    the same with a writer reloading the whole table every 5 ms;
//  - loading 5,000 / 10,000 / 20,000 records through TConAddOne (linear
//    growth: the time per record should stay flat);
//  - throughput of UTCToTAI and UTCToUT1 from 1 to every core's thread,
//    without and with a writer reloading the whole table every 5 ms, beside
//    the limit run on each thread's own copy of the records (nothing
//    shared: the machine's own scaling). The writer reports the median and
//    the worst time of its reloads (writer_median_us, writer_max_us).
// bench/plot_scaling.py draws the thread runs from this program's JSON output.
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;

constexpr double kDay = 86400.0;
constexpr double kDs50JulianDate = 2433281.5;
constexpr std::size_t kInstants = 4096;  // a power of two
constexpr int kDailyRecords = 20000;
constexpr double kFirstDailyEpoch = 20000.0;
constexpr auto kReloadEvery = std::chrono::milliseconds(5);

// TAI - UTC from 1972 on: the ds50 of each leap epoch and the new offset.
// clang-format off
constexpr struct {
  double ds50UTC, taiMinusUTC;
} kLeapSeconds[] = {
    {8036, 10}, {8218, 11}, {8402, 12}, {8767, 13}, {9132, 14}, {9497, 15}, {9863, 16},
    {10228, 17}, {10593, 18}, {10958, 19}, {11505, 20}, {11870, 21}, {12235, 22}, {12966, 23},
    {13880, 24}, {14611, 25}, {14976, 26}, {15523, 27}, {15888, 28}, {16253, 29}, {16802, 30},
    {17349, 31}, {17898, 32}, {20455, 33}, {21551, 34}, {22828, 35}, {23923, 36}, {24473, 37},
};
// clang-format on

std::vector<Tconstrecord> leap_records() {
  std::vector<Tconstrecord> records;
  for (const auto& leap : kLeapSeconds) records.push_back({leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0});
  return records;
}

std::vector<Tconstrecord> daily_records(int count) {
  std::vector<Tconstrecord> records;
  for (int d = 0; d < count; ++d) {
    const double epoch = kFirstDailyEpoch + d;
    records.push_back({epoch, 37.0, 0.1 + 1e-4 * std::sin(d * 0.01), 1e-5, 0.1, 0.2});
  }
  return records;
}

void load_leap_seconds() {
  TConRemoveAll();
  for (const auto& leap : kLeapSeconds) TConAddOne(leap.ds50UTC, leap.taiMinusUTC, 0, 0, 0, 0);
}

void load_daily() {
  TConRemoveAll();
  vellamor::updatetconarr(daily_records(kDailyRecords));
}

std::vector<double> instants(double from, double to, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(from, to);
  std::vector<double> result(kInstants);
  for (double& t : result) t = uniform(random);
  return result;
}

std::vector<double> leap_instants(unsigned seed) { return instants(8036.0, 27000.0, seed); }
std::vector<double> daily_instants(unsigned seed) {
  return instants(kFirstDailyEpoch, kFirstDailyEpoch + kDailyRecords - 1, seed);
}

// The limits: the unavoidable work on records nobody else touches.
double tai_by_upper_bound(std::span<const Tconstrecord> records, double t) {
  auto next = std::upper_bound(records.begin(), records.end(), t,
                               [](double v, const Tconstrecord& r) { return v < r.ds50UTC; });
  const Tconstrecord& r = next == records.begin() ? *next : *(next - 1);
  return t + r.taiMinusUTC / kDay;
}

// The library's own search (the same records, no table access).
double tai_by_search(std::span<const Tconstrecord> records, double t) {
  return t + records[vellamor::findrecidxtcons(records, t) - 1].taiMinusUTC / kDay;
}

double ut1_by_search(std::span<const Tconstrecord> records, double t) {
  const Tconstrecord& r = records[vellamor::findrecidxtcons(records, t) - 1];
  return (r.ut1MinusUTC + r.ut1Rate * (t - r.ds50UTC)) / kDay + t;
}

// A limit timed on records of the calling thread's own.
template <double (*lookup)(std::span<const Tconstrecord>, double)>
void lookup_own_records(benchmark::State& state, const std::vector<Tconstrecord>& records,
                        const std::vector<double>& ts) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(lookup(records, ts[i++ & (kInstants - 1)]));
  state.SetItemsProcessed(state.iterations());
}

// ---- One thread ----

void BM_UTCToTAI_LeapTable(benchmark::State& state) {
  load_leap_seconds();
  const auto ts = leap_instants(1);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToTAI(ts[i++ & (kInstants - 1)]));
  TConRemoveAll();
}
BENCHMARK(BM_UTCToTAI_LeapTable);

void BM_UpperBound_LeapTable(benchmark::State& state) {
  lookup_own_records<tai_by_upper_bound>(state, leap_records(), leap_instants(1));
}
BENCHMARK(BM_UpperBound_LeapTable);

void BM_SearchWithoutAccess_LeapTable(benchmark::State& state) {
  lookup_own_records<tai_by_search>(state, leap_records(), leap_instants(1));
}
BENCHMARK(BM_SearchWithoutAccess_LeapTable);

void BM_eraUtctai(benchmark::State& state) {
  const auto ts = leap_instants(1);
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

void BM_UTCToUT1_Daily20000(benchmark::State& state) {
  load_daily();
  const auto ts = daily_instants(2);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToUT1(ts[i++ & (kInstants - 1)]));
  TConRemoveAll();
}
BENCHMARK(BM_UTCToUT1_Daily20000);

void BM_SearchWithoutAccess_Daily20000(benchmark::State& state) {
  lookup_own_records<ut1_by_search>(state, daily_records(kDailyRecords), daily_instants(2));
}
BENCHMARK(BM_SearchWithoutAccess_Daily20000);

void BM_UpperBoundInterpolation_Daily20000(benchmark::State& state) {
  const auto records = daily_records(kDailyRecords);
  const auto ts = daily_instants(2);
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = ts[i++ & (kInstants - 1)];
    auto next = std::upper_bound(records.begin(), records.end(), t,
                                 [](double v, const Tconstrecord& r) { return v < r.ds50UTC; });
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

// ---- The reloading writer ----

// Every kReloadEvery the whole table is replaced by a copy of the records,
// handed over at once. updatetconarr replaces a table whose last epoch is
// earlier, so each copy's last epoch lies kLastEpochStep later than the one
// before (a few microseconds, which no lookup here notices). Clearing the
// table first instead would leave the readers a moment of empty table, in
// which a lookup costs next to nothing and the throughput measured rises
// above what a full table gives. Each reload's duration is kept for the
// median and the worst case.
constexpr double kLastEpochStep = 1e-10;  // days

class ReloadingWriter {
 public:
  void start(std::vector<Tconstrecord> records) {
    stop_ = false;
    {
      std::lock_guard lock(mutex_);
      durations_.clear();
    }
    thread_ = std::thread([this, records = std::move(records)]() mutable {
      const double lastEpoch = records.back().ds50UTC;
      for (int reload = 1; !stop_.load(); ++reload) {
        records.back().ds50UTC = lastEpoch + kLastEpochStep * reload;
        const auto begin = std::chrono::steady_clock::now();
        vellamor::updatetconarr(records);
        const auto took = std::chrono::steady_clock::now() - begin;
        {
          std::lock_guard lock(mutex_);
          durations_.push_back(std::chrono::duration<double, std::micro>(took).count());
        }
        std::this_thread::sleep_for(kReloadEvery);
      }
    });
  }
  void stop() {
    stop_ = true;
    thread_.join();
  }
  // Median and worst reload so far, microseconds.
  std::pair<double, double> latency() {
    std::lock_guard lock(mutex_);
    if (durations_.empty()) return {0.0, 0.0};
    std::vector<double> sorted = durations_;
    std::sort(sorted.begin(), sorted.end());
    return {sorted[sorted.size() / 2], sorted.back()};
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<double> durations_;
};

ReloadingWriter writer;

void report_writer(benchmark::State& state) {
  const auto [median, worst] = writer.latency();
  state.counters["writer_median_us"] = median;
  state.counters["writer_max_us"] = worst;
}

void BM_UTCToUT1_Daily20000_Reloading(benchmark::State& state) {
  load_daily();
  writer.start(daily_records(kDailyRecords));
  const auto ts = daily_instants(2);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(UTCToUT1(ts[i++ & (kInstants - 1)]));
  report_writer(state);
  writer.stop();
  TConRemoveAll();
}
BENCHMARK(BM_UTCToUT1_Daily20000_Reloading);

// ---- Throughput from many threads ----

void thread_counts(benchmark::internal::Benchmark* b) {
  b->DenseThreadRange(1, static_cast<int>(std::thread::hardware_concurrency()))->UseRealTime();
}

template <double (*convert)(double) noexcept>
void convert_on_threads(benchmark::State& state, const std::vector<double>& ts) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(convert(ts[i++ & (kInstants - 1)]));
  state.SetItemsProcessed(state.iterations());
}

void BM_UTCToTAI_Threads(benchmark::State& state) {
  convert_on_threads<UTCToTAI>(state, leap_instants(3 + static_cast<unsigned>(state.thread_index())));
}
void BM_UTCToTAI_Threads_Reloading(benchmark::State& state) {
  BM_UTCToTAI_Threads(state);
  if (state.thread_index() == 0) report_writer(state);
}
void BM_UTCToUT1_Threads(benchmark::State& state) {
  convert_on_threads<UTCToUT1>(state, daily_instants(3 + static_cast<unsigned>(state.thread_index())));
}
void BM_UTCToUT1_Threads_Reloading(benchmark::State& state) {
  BM_UTCToUT1_Threads(state);
  if (state.thread_index() == 0) report_writer(state);
}

// The limits on each thread's own records: what the machine gives when
// nothing at all is shared.
void BM_UpperBound_LeapTable_Threads(benchmark::State& state) {
  lookup_own_records<tai_by_upper_bound>(state, leap_records(),
                                         leap_instants(3 + static_cast<unsigned>(state.thread_index())));
}
void BM_SearchWithoutAccess_Daily20000_Threads(benchmark::State& state) {
  lookup_own_records<ut1_by_search>(state, daily_records(kDailyRecords),
                                    daily_instants(3 + static_cast<unsigned>(state.thread_index())));
}

void load_leap_table(const benchmark::State&) { load_leap_seconds(); }
void load_daily_table(const benchmark::State&) { load_daily(); }
void clear_table(const benchmark::State&) { TConRemoveAll(); }
void start_leap_writer(const benchmark::State&) {
  load_leap_seconds();
  writer.start(leap_records());
}
void start_daily_writer(const benchmark::State&) {
  load_daily();
  writer.start(daily_records(kDailyRecords));
}
void stop_writer(const benchmark::State&) {
  writer.stop();
  TConRemoveAll();
}

BENCHMARK(BM_UpperBound_LeapTable_Threads)->Apply(thread_counts);
BENCHMARK(BM_UTCToTAI_Threads)->Setup(load_leap_table)->Teardown(clear_table)->Apply(thread_counts);
BENCHMARK(BM_UTCToTAI_Threads_Reloading)->Setup(start_leap_writer)->Teardown(stop_writer)->Apply(thread_counts);
BENCHMARK(BM_SearchWithoutAccess_Daily20000_Threads)->Apply(thread_counts);
BENCHMARK(BM_UTCToUT1_Threads)->Setup(load_daily_table)->Teardown(clear_table)->Apply(thread_counts);
BENCHMARK(BM_UTCToUT1_Threads_Reloading)
    ->Setup(start_daily_writer)
    ->Teardown(stop_writer)
    ->Apply(thread_counts);

}  // namespace

BENCHMARK_MAIN();
