// SPDX-License-Identifier: BSD-3-Clause
// Loading timing-constants files with TConLoadFile, beside the limit and a
// peer measured in the same run:
//  - the limit: every line of the same file read with getline and nothing
//    else (the reading no load can skip);
//  - the peer: the lines read with fgets and the seven fields of a record
//    converted with strtod.
// The 20,000-record type-4 file (the writer's own layout) is timed idle and
// while 8 threads convert instants (UT1 of UTC) against the shared table the
// whole time; the table's share is timed apart (the same records added one
// by one with tconaddrec).
//
// Growth with the input: type-2 files (a record every 15 minutes, so that
// 10^6 epochs fit the two-digit years) of 5,000 to 100,000 records in
// ascending order, and of 10^5 and 10^6 records in descending order, each
// beside getline over the same file; a file of N lines "TIMFIL <itself>"
// and ten records, and a file naming a 20,000-record file 100 times.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../tests/support/test_support.h"
#include "strtod_record.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

constexpr int kType4Records = 20000;
constexpr int kConvertingThreads = 8;

// Files made once per run, in one private directory.
vellamor_test::TempDir& directory() {
  static vellamor_test::TempDir dir;
  return dir;
}

std::FILE* create(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) std::abort();
  return out;
}

// Daily type-4 records from 1956 on, in the writer's columns.
std::string write_type4_file() {
  const std::string path = directory().file("type4.tcon");
  std::FILE* out = create(path);
  std::fputs("* 20,000 daily records\n", out);
  int year = 1956, dayOfYear = 1;
  for (int i = 0; i < kType4Records; ++i) {
    const int taiMinusUTC = 10 + i / 700;
    std::fprintf(out, " %02d  %03d   01-Jan-%02d %3d  %8.5f  %6.3f   %7.4f   %7.4f                  \n",
                 year % 100, dayOfYear, year % 100, taiMinusUTC, 0.5 - (i % 700) * 0.0014,
                 -1.4 + (i % 17) * 0.01, 0.05 + (i % 365) * 0.001, 0.3 - (i % 365) * 0.0005);
    const int daysInYear = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
    if (++dayOfYear > daysInYear) {
      dayOfYear = 1;
      ++year;
    }
  }
  std::fclose(out);
  return path;
}

const std::string& type4_file() {
  static const std::string path = write_type4_file();
  return path;
}

bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Type-2 records every 15 minutes from 1956 on: TAI-UTC, UT1-UTC and rate
// (ms/day) in columns 2-46, the epoch as year, day, hour, minute, second in
// 62-76, "TP" in 79-80.
void put_type2_line(std::FILE* out, int i) {
  int dayIndex = i / 96, year = 1956;
  while (dayIndex >= (leap(year) ? 366 : 365)) dayIndex -= leap(year) ? 366 : 365, ++year;
  const int minuteOfDay = (i % 96) * 15;
  std::fprintf(out, " %15.1f%15.7f%15.4f               %02d%3d%2d%2d%6.2f  TP\n", 10.0 + i / 70000,
               0.5 - (i % 700) * 0.0014, -1.4 + (i % 17) * 0.01, year % 100, dayIndex + 1, minuteOfDay / 60,
               minuteOfDay % 60, 0.0);
}

const std::string& type2_file(int records, bool descending) {
  static std::map<std::pair<int, bool>, std::string> made;
  auto& path = made[{records, descending}];
  if (path.empty()) {
    path = directory().file("type2-" + std::to_string(records) + (descending ? "-descending" : "") + ".tcon");
    std::FILE* out = create(path);
    for (int k = 0; k < records; ++k) put_type2_line(out, descending ? records - 1 - k : k);
    std::fclose(out);
  }
  return path;
}

// N lines naming the file itself, then ten type-2 records.
const std::string& self_referencing_file(int references) {
  static std::map<int, std::string> made;
  auto& path = made[references];
  if (path.empty()) {
    path = directory().file("self-" + std::to_string(references) + ".tcon");
    std::FILE* out = create(path);
    for (int k = 0; k < references; ++k) std::fprintf(out, "TIMFIL %s\n", path.c_str());
    for (int k = 0; k < 10; ++k) put_type2_line(out, k);
    std::fclose(out);
  }
  return path;
}

// 100 lines naming the 20,000-record type-4 file.
const std::string& repeated_reference_file() {
  static const std::string path = [] {
    const std::string name = directory().file("repeated.tcon");
    std::FILE* out = create(name);
    for (int k = 0; k < 100; ++k) std::fprintf(out, "TIMFIL %s\n", type4_file().c_str());
    std::fclose(out);
    return name;
  }();
  return path;
}

// 8 threads converting against the shared table for the life of the object.
class Converters {
 public:
  Converters() {
    for (int i = 0; i < kConvertingThreads; ++i) {
      threads_.emplace_back([this, i] {
        double t = 2192.0 + i;
        double sum = 0.0;
        while (running_.load(std::memory_order_relaxed)) {
          sum += vellamor::utc2ut1(t);
          t = t > 22000.0 ? 2192.0 : t + 0.37;
        }
        benchmark::DoNotOptimize(sum);
      });
    }
  }
  ~Converters() {
    running_ = false;
    for (auto& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

// Loads path into an emptied table each iteration; the table must then hold
// `records` records.
void load_with_tconloadfile(benchmark::State& state, const std::string& path, int records) {
  for (auto _ : state) {
    state.PauseTiming();
    vellamor::cleartcon();
    state.ResumeTiming();
    const int32_t status = TConLoadFile(path.c_str());
    if (status != 0) state.SkipWithError("TConLoadFile failed");
    benchmark::DoNotOptimize(status);
  }
  int32_t count = 0;
  double first = 0.0, last = 0.0;
  vellamor::gettimespan(count, first, last);
  if (count != records) state.SkipWithError("wrong record count");
  state.SetItemsProcessed(state.iterations() * records);
}

// The limit: getline of every line, nothing else.
void read_with_getline(benchmark::State& state, const std::string& path, int records) {
  char* line = nullptr;
  std::size_t capacity = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
      state.SkipWithError("fopen failed");
      break;
    }
    std::size_t lines = 0;
    while (getline(&line, &capacity, in) >= 0) ++lines;
    std::fclose(in);
    benchmark::DoNotOptimize(lines);
  }
  std::free(line);
  state.SetItemsProcessed(state.iterations() * records);
}

// The peer: fgets every line, strtod each of the seven fields of a record
// line from a NUL-terminated copy of its columns.
void load_with_fgets_strtod(benchmark::State& state) {
  const std::string& path = type4_file();
  std::vector<vellamor::Tconstrecord> records(kType4Records);
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
      state.SkipWithError("fopen failed");
      break;
    }
    char line[514];
    std::size_t count = 0;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      if (line[0] == '*' || count == records.size()) continue;
      records[count++] = vellamor_bench::strtod_record(line);
    }
    std::fclose(in);
    benchmark::DoNotOptimize(records.data());
    if (count != kType4Records) state.SkipWithError("wrong line count");
  }
  state.SetItemsProcessed(state.iterations() * kType4Records);
}

// The table's share of a load: the same records added one by one, as the
// reader once added them, without the file.
void add_records_one_by_one(benchmark::State& state) {
  vellamor::cleartcon();
  TConLoadFile(type4_file().c_str());
  const std::vector<vellamor::Tconstrecord> records = vellamor::tconsnapshot();
  for (auto _ : state) {
    state.PauseTiming();
    vellamor::cleartcon();
    state.ResumeTiming();
    for (const auto& record : records) vellamor::tconaddrec(record);
    vellamor::trimtimebuf();
  }
  state.SetItemsProcessed(state.iterations() * kType4Records);
}

// ---- The 20,000-record type-4 file ----

void BM_TConLoadFile(benchmark::State& state) { load_with_tconloadfile(state, type4_file(), kType4Records); }
BENCHMARK(BM_TConLoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetlineOnly(benchmark::State& state) { read_with_getline(state, type4_file(), kType4Records); }
BENCHMARK(BM_GetlineOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FgetsStrtod(benchmark::State& state) { load_with_fgets_strtod(state); }
BENCHMARK(BM_FgetsStrtod)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TConLoadFileWhile8Convert(benchmark::State& state) {
  // A table to convert against before the first load of the run.
  TConLoadFile(type4_file().c_str());
  const Converters converters;
  load_with_tconloadfile(state, type4_file(), kType4Records);
}
BENCHMARK(BM_TConLoadFileWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FgetsStrtodWhile8Convert(benchmark::State& state) {
  TConLoadFile(type4_file().c_str());
  const Converters converters;
  load_with_fgets_strtod(state);
}
BENCHMARK(BM_FgetsStrtodWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TconaddrecOnly(benchmark::State& state) { add_records_one_by_one(state); }
BENCHMARK(BM_TconaddrecOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TconaddrecOnlyWhile8Convert(benchmark::State& state) {
  TConLoadFile(type4_file().c_str());
  const Converters converters;
  add_records_one_by_one(state);
}
BENCHMARK(BM_TconaddrecOnlyWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Growth with the input (argument: records) ----

// The record counts the growth is timed at, in milliseconds of real time.
void growth_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(5000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_TConLoadFileAscending(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  load_with_tconloadfile(state, type2_file(records, false), records);
}
BENCHMARK(BM_TConLoadFileAscending)->Apply(growth_sizes);

void BM_GetlineAscending(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  read_with_getline(state, type2_file(records, false), records);
}
BENCHMARK(BM_GetlineAscending)->Apply(growth_sizes);

// Each record in front of all those before it: quadratic when every one is
// inserted on its own.
void BM_TConLoadFileDescending(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  load_with_tconloadfile(state, type2_file(records, true), records);
}
BENCHMARK(BM_TConLoadFileDescending)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetlineDescending(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  read_with_getline(state, type2_file(records, true), records);
}
BENCHMARK(BM_GetlineDescending)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- References (argument: lines naming the file) ----

void BM_TConLoadFileSelfReferences(benchmark::State& state) {
  load_with_tconloadfile(state, self_referencing_file(static_cast<int>(state.range(0))), 10);
}
BENCHMARK(BM_TConLoadFileSelfReferences)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TConLoadFile100References(benchmark::State& state) {
  load_with_tconloadfile(state, repeated_reference_file(), kType4Records);
}
BENCHMARK(BM_TConLoadFile100References)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
