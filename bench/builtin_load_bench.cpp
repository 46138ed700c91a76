// SPDX-License-Identifier: BSD-3-Clause
// Loading the built-in timing constants, VellamorLoadBuiltin, against its
// limit of 8 ms and beside the raw cost of the same bytes: the same text
// split into lines and the seven fields of each record line converted with
// strtod, the least any reader of this text has to do. The table is emptied
// before each load (outside the timing), so every load adds all records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "strtod_record.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

// The load must not take longer than this.
constexpr auto kLimit = std::chrono::milliseconds(8);

// Each load is timed on its own (the clearing is not), and the counter
// "of_limit" gives the mean load time as a share of the limit.
void BM_VellamorLoadBuiltin(benchmark::State& state) {
  double seconds = 0.0;
  for (auto _ : state) {
    vellamor::cleartcon();
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = VellamorLoadBuiltin();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (status != 0) state.SkipWithError("VellamorLoadBuiltin failed");
  }
  int32_t count = 0;
  double first = 0.0, last = 0.0;
  vellamor::gettimespan(count, first, last);
  state.counters["records"] = count;
  state.counters["of_limit"] =
      seconds / static_cast<double>(state.iterations()) / std::chrono::duration<double>(kLimit).count();
}
BENCHMARK(BM_VellamorLoadBuiltin)->Unit(benchmark::kMillisecond)->UseManualTime();

// The text compiled into the library: data/default.tcon of this source tree
// (the build embeds it byte for byte).
std::string builtin_text() {
  const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "default.tcon";
  std::ifstream in(file, std::ios::binary);
  if (!in) std::abort();
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The peer: every line of the same text found with memchr, each record line's
// seven fields copied out and read with strtod.
void BM_SplitAndStrtodSameText(benchmark::State& state) {
  const std::string text = builtin_text();
  std::vector<vellamor::Tconstrecord> records;
  records.reserve(32768);
  for (auto _ : state) {
    records.clear();
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
      const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (feed == nullptr) feed = end;
      if (feed - at >= 62 && at[0] != '*') records.push_back(vellamor_bench::strtod_record(at));
      at = feed + 1;
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_SplitAndStrtodSameText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
