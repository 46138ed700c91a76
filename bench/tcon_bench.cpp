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
//  - each of the two beside its limit in turn, blocks of calls of the two
//    alternating (..._InTurn);
//  - loading 5,000 / 10,000 / 20,000 records through TConAddOne (linear
//    growth: the time per record should stay flat);
//  - throughput of UTCToTAI and UTCToUT1 from 1 to every core's thread,
//    without and with a writer reloading the whole table every 5 ms, beside
//    the limit run on each thread's own copy of the records (nothing
//    shared: the machine's own scaling). The writer reports the median and
//    the worst time of its reloads (writer_median_us, writer_max_us);
//  - the same scaling at every core's thread measured in turn: phases of one
//    thread and of all threads alternating, so that both rates come from
//    the same stretch of a machine whose speed drifts, and between them the
//    same phases of the twin that shares nothing (BM_ScalingInTurn); in
//    two more rows the twin is the lookup itself, which shows the spread
//    of the method alone.
// bench/plot_scaling.py draws the thread runs from this program's JSON output.
#include <benchmark/benchmark.h>
#include <erfa.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "in_turn.h"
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

// Each lookup beside its limit in turn: blocks of 4,096 calls over the same
// instants alternating, so that both see the same stretch of the machine.
template <double (*lookup)(double), double (*limit)(std::span<const Tconstrecord>, double)>
void lookup_beside_limit(benchmark::State& state, void (*load)(), const std::vector<Tconstrecord>& records,
                         const std::vector<double>& ts) {
  load();
  vellamor_bench::in_turn(
      state, kInstants, [&](std::size_t i) { benchmark::DoNotOptimize(lookup(ts[i])); },
      [&](std::size_t i) { benchmark::DoNotOptimize(limit(records, ts[i])); });
  TConRemoveAll();
}

void BM_UTCToTAI_UpperBound_InTurn(benchmark::State& state) {
  lookup_beside_limit<UTCToTAI, tai_by_upper_bound>(state, load_leap_seconds, leap_records(), leap_instants(1));
}
BENCHMARK(BM_UTCToTAI_UpperBound_InTurn);

void BM_UTCToUT1_SearchWithoutAccess_InTurn(benchmark::State& state) {
  lookup_beside_limit<UTCToUT1, ut1_by_search>(state, load_daily, daily_records(kDailyRecords),
                                               daily_instants(2));
}
BENCHMARK(BM_UTCToUT1_SearchWithoutAccess_InTurn);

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
    paused_ = false;
    {
      std::lock_guard lock(mutex_);
      durations_.clear();
    }
    thread_ = std::thread([this, records = std::move(records)]() mutable {
      const double lastEpoch = records.back().ds50UTC;
      for (int reload = 1; !stop_.load(); ++reload) {
        reloading_ = true;
        if (paused_.load()) {
          reloading_ = false;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        records.back().ds50UTC = lastEpoch + kLastEpochStep * reload;
        const auto begin = std::chrono::steady_clock::now();
        vellamor::updatetconarr(records);
        const auto took = std::chrono::steady_clock::now() - begin;
        reloading_ = false;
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
  // Holds the reloads off (returning once none is under way), or lets them
  // go on.
  void pause(bool paused) {
    paused_ = paused;
    while (paused && reloading_.load()) std::this_thread::yield();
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
  std::atomic<bool> paused_{false};
  std::atomic<bool> reloading_{false};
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

// ---- Scaling measured in turn ----
//
// On a shared machine whose speed drifts by a factor of two within a
// minute, one thread's rate measured at one moment and 15 threads' at
// another say little about scaling. Here the same worker threads run in
// short phases, one thread, then all, then all, then one, again and again,
// so that both rates come from the same stretch of the machine. Each worker
// times its own phase (its first and last lookup), so waking the threads
// costs no phase anything. Worker i runs on the i-th processor, and the
// one-thread phases go round the workers: the processors of a virtual
// machine run at different speeds (the host's other guests take some more
// than others), and the reference is their mean. With the writer, it reloads only during the
// phases of all threads; the one-thread phases run without it, as the
// scaling's reference is one thread's rate without a writer.
//
// Between the lookup's phases the same workers run the same pattern with
// the lookup's twin that shares nothing (the search on each worker's own
// copy of the records), without the writer: the machine's own scaling,
// measured in the same stretch, and the lookup's scaling over it. In the
// rows whose twin is the lookup itself, that ratio would be 1 on a steady
// machine: its spread is the method's own, the floor under any difference
// between a lookup and its twin.

enum class Lookup { kUtcToTai, kUtcToUt1, kUpperBoundOwn, kSearchOwn };

constexpr auto kPhase = std::chrono::milliseconds(25);
constexpr int kRounds = 30;  // of four phases of the lookup and four of its twin

// The search on a worker's own records that does what the lookup does.
constexpr Lookup shared_nothing_twin(Lookup lookup) noexcept {
  return lookup == Lookup::kUtcToTai ? Lookup::kUpperBoundOwn : Lookup::kSearchOwn;
}

class PhasedWorkers {
 public:
  PhasedWorkers(Lookup lookup, Lookup twin, int count)
      : lookup_(lookup), twin_(twin), phaseLookup_(lookup), slots_(static_cast<std::size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, i] { work(i); });
    }
  }
  ~PhasedWorkers() {
    quit_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PhasedWorkers(const PhasedWorkers&) = delete;
  PhasedWorkers& operator=(const PhasedWorkers&) = delete;

  // Runs a phase of the lookup (or of its twin) on active workers from
  // first on (modulo their number); returns their lookups a second, summed
  // over the workers.
  double run_phase(int active, int first = 0, bool twin = false) {
    phaseLookup_ = twin ? twin_ : lookup_;
    first_ = first;
    active_ = active;
    done_ = 0;
    running_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    std::this_thread::sleep_for(kPhase);
    running_ = false;
    while (done_.load() < active) std::this_thread::yield();
    double rate = 0.0;
    for (int i = 0; i < active; ++i) rate += slots_[static_cast<std::size_t>(worker(i))].rate;
    return rate;
  }

 private:
  struct alignas(64) Slot {
    double rate = 0.0;
  };

  int worker(int i) const noexcept { return (first_.load() + i) % static_cast<int>(slots_.size()); }
  bool is_active(int index) const noexcept {
    const int count = static_cast<int>(slots_.size());
    return (index - first_.load() + count) % count < active_.load();
  }

  // Worker index on the index-th processor the process may use, so that
  // one-thread phases taken in turn by every worker visit every processor.
  static void pin(int index) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      if (seen++ == index) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        return;
      }
    }
  }

  template <typename Convert>
  double lookups_a_second(Convert convert) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    std::uint64_t count = 0;
    while (running_.load(std::memory_order_relaxed)) {
      for (int k = 0; k < 1024; ++k, ++count) benchmark::DoNotOptimize(convert(count));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
  }

  void work(int index) {
    pin(index);
    const unsigned seed = 3 + static_cast<unsigned>(index);
    const bool daily = lookup_ == Lookup::kUtcToUt1;
    const std::vector<double> ts = daily ? daily_instants(seed) : leap_instants(seed);
    const std::vector<Tconstrecord> own = daily ? daily_records(kDailyRecords) : leap_records();
    const auto at = [&ts](std::uint64_t i) { return ts[i & (kInstants - 1)]; };
    std::uint64_t seen = 0;
    for (;;) {
      generation_.wait(seen);
      seen = generation_.load();
      if (quit_) return;
      if (!is_active(index)) continue;
      double rate = 0.0;
      switch (phaseLookup_.load()) {
        case Lookup::kUtcToTai:
          rate = lookups_a_second([&](std::uint64_t i) { return UTCToTAI(at(i)); });
          break;
        case Lookup::kUtcToUt1:
          rate = lookups_a_second([&](std::uint64_t i) { return UTCToUT1(at(i)); });
          break;
        case Lookup::kUpperBoundOwn:
          rate = lookups_a_second([&](std::uint64_t i) { return tai_by_upper_bound(own, at(i)); });
          break;
        case Lookup::kSearchOwn:
          rate = lookups_a_second([&](std::uint64_t i) { return ut1_by_search(own, at(i)); });
          break;
      }
      slots_[static_cast<std::size_t>(index)].rate = rate;
      done_.fetch_add(1);
    }
  }

  Lookup lookup_;
  Lookup twin_;
  std::atomic<Lookup> phaseLookup_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> first_{0};
  std::atomic<int> active_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
};

// Arguments: the lookup, whether the writer reloads during the phases of
// all threads, the number of threads, and whether the twin is the lookup
// itself (1) or the search that shares nothing (0). Counters: the scaling (all
// threads' rate over that number times one thread's), both rates in
// lookups a second, the twin's scaling and the lookup's over it, and the
// writer's reloads.
void BM_ScalingInTurn(benchmark::State& state) {
  const auto lookup = static_cast<Lookup>(state.range(0));
  const bool withWriter = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  const Lookup twinLookup = state.range(3) != 0 ? lookup : shared_nothing_twin(lookup);
  const bool daily = lookup == Lookup::kUtcToUt1;
  if (daily) {
    load_daily();
  } else {
    load_leap_seconds();
  }
  if (withWriter) {
    writer.start(daily ? daily_records(kDailyRecords) : leap_records());
    writer.pause(true);
  }
  double one = 0.0, all = 0.0, twinOne = 0.0, twinAll = 0.0;
  {
    PhasedWorkers workers(lookup, twinLookup, threads);
    // One thread, all, all, one thread: each one-thread phase next to one of
    // all threads, for the lookup and for its twin alike (how far a phase
    // is from the last change in the number of busy processors moves its
    // rate on this machine). The two blocks swap places from round to round.
    const auto block = [&](int round, bool twin) {
      double& single = twin ? twinOne : one;
      double& every = twin ? twinAll : all;
      single += workers.run_phase(1, 2 * round, twin);
      if (withWriter && !twin) writer.pause(false);
      every += workers.run_phase(threads, 0, twin);
      every += workers.run_phase(threads, 0, twin);
      if (withWriter && !twin) writer.pause(true);
      single += workers.run_phase(1, 2 * round + 1, twin);
    };
    for (auto _ : state) {
      for (int round = 0; round < kRounds; ++round) {
        block(round, /*twin=*/round % 2 != 0);
        block(round, /*twin=*/round % 2 == 0);
      }
    }
  }
  const double scaling = one > 0.0 ? all / (threads * one) : 0.0;
  const double twinScaling = twinOne > 0.0 ? twinAll / (threads * twinOne) : 0.0;
  state.counters["scaling"] = scaling;
  state.counters["twin_scaling"] = twinScaling;
  state.counters["scaling_over_twin"] = twinScaling > 0.0 ? scaling / twinScaling : 0.0;
  state.counters["one_thread_per_s"] = one / (2.0 * kRounds * static_cast<double>(state.iterations()));
  state.counters["all_threads_per_s"] = all / (2.0 * kRounds * static_cast<double>(state.iterations()));
  if (withWriter) {
    report_writer(state);
    writer.stop();
  }
  TConRemoveAll();
}

void scaling_in_turn(benchmark::internal::Benchmark* b) {
  const auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  b->ArgNames({"lookup", "writer", "threads", "self_twin"});
  for (const Lookup lookup : {Lookup::kUtcToTai, Lookup::kUtcToUt1}) {
    for (const int64_t withWriter : {0, 1}) b->Args({static_cast<int64_t>(lookup), withWriter, cores, 0});
  }
  for (const Lookup lookup : {Lookup::kUtcToTai, Lookup::kUtcToUt1})
    b->Args({static_cast<int64_t>(lookup), 0, cores, 1});
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ScalingInTurn)->Apply(scaling_in_turn);

}  // namespace

BENCHMARK_MAIN();
