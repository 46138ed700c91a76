// Loading a 20,000-record type-4 timing-constants file with TConLoadFile,
// beside the raw limit: the same file's lines read with fgets and the same
// seven fields converted with strtod. Both are timed idle and while 8 threads
// convert instants (UT1 of UTC) against the shared table the whole time.
// The table's share is timed apart: the same records added one by one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/test_support.h"
#include "strtod_record.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

constexpr int kRecords = 20000;
constexpr int kConvertingThreads = 8;

// The file: daily records from 1956 on, in the writer's columns.
class LoadFile {
 public:
  LoadFile() : path_(directory_.file("load.tcon")) {
    std::FILE* out = std::fopen(path_.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fputs("* 20,000 daily records\n", out);
    int year = 1956, dayOfYear = 1;
    for (int i = 0; i < kRecords; ++i) {
      const int taiMinusUTC = 10 + i / 700;
      std::fprintf(out, " %02d  %03d   01-Jan-%02d %3d  %8.5f  %6.3f   %7.4f   %7.4f                  \n",
                   year % 100, dayOfYear, year % 100, taiMinusUTC, 0.5 - (i % 700) * 0.0014, -1.4 + (i % 17) * 0.01,
                   0.05 + (i % 365) * 0.001, 0.3 - (i % 365) * 0.0005);
      const int daysInYear = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
      if (++dayOfYear > daysInYear) {
        dayOfYear = 1;
        ++year;
      }
    }
    std::fclose(out);
  }
  const std::string& path() const { return path_; }

 private:
  vellamor_test::TempDir directory_;
  std::string path_;
};

const LoadFile& load_file() {
  static const LoadFile file;
  return file;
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

void load_with_tconloadfile(benchmark::State& state) {
  const std::string& path = load_file().path();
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
  if (count != kRecords) state.SkipWithError("wrong record count");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The raw limit: fgets every line, strtod each of the seven fields of a
// record line from a NUL-terminated copy of its columns.
void load_with_fgets_strtod(benchmark::State& state) {
  const std::string& path = load_file().path();
  std::vector<vellamor::Tconstrecord> records(kRecords);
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
    if (count != kRecords) state.SkipWithError("wrong line count");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The table's share of a load: the same records added one by one, as the
// reader adds them, without the file.
void add_records_one_by_one(benchmark::State& state) {
  vellamor::cleartcon();
  TConLoadFile(load_file().path().c_str());
  const std::vector<vellamor::Tconstrecord> records = vellamor::tconsnapshot();
  for (auto _ : state) {
    state.PauseTiming();
    vellamor::cleartcon();
    state.ResumeTiming();
    for (const auto& record : records) vellamor::tconaddrec(record);
    vellamor::trimtimebuf();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_TConLoadFile(benchmark::State& state) { load_with_tconloadfile(state); }
BENCHMARK(BM_TConLoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FgetsStrtod(benchmark::State& state) { load_with_fgets_strtod(state); }
BENCHMARK(BM_FgetsStrtod)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TConLoadFileWhile8Convert(benchmark::State& state) {
  // A table to convert against before the first load of the run.
  TConLoadFile(load_file().path().c_str());
  const Converters converters;
  load_with_tconloadfile(state);
}
BENCHMARK(BM_TConLoadFileWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FgetsStrtodWhile8Convert(benchmark::State& state) {
  TConLoadFile(load_file().path().c_str());
  const Converters converters;
  load_with_fgets_strtod(state);
}
BENCHMARK(BM_FgetsStrtodWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TconaddrecOnly(benchmark::State& state) { add_records_one_by_one(state); }
BENCHMARK(BM_TconaddrecOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TconaddrecOnlyWhile8Convert(benchmark::State& state) {
  TConLoadFile(load_file().path().c_str());
  const Converters converters;
  add_records_one_by_one(state);
}
BENCHMARK(BM_TconaddrecOnlyWhile8Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
