// SPDX-License-Identifier: BSD-3-Clause
// Saving a 20,000-record table with TConSaveFile, beside writing the same
// bytes with fwrite: plainly (the raw limit), and with the fsyncs of file and
// directory and the rename that a save which never leaves a half-written file
// also pays.
//
// The ratio of interest is save / fwrite of the same bytes in CPU time,
// measured in the same run on the same file system, best taken in turn
// (BM_SaveDurableFwriteInTurn); the durable peer shows what the fsyncs and
// the rename cost by themselves, and the formatting row the save's own share
// (line by line, and in one call as the save makes it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "files/tcon_record_line.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

constexpr int kRecords = 20000;

// A directory beside the build, on the disk the library would write to
// (not a memory file system).
const std::string& bench_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::current_path() / "files-save-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

void fill_table() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  vellamor::cleartcon();
  std::mt19937_64 random(20240101);
  std::uniform_real_distribution<double> ut1(-0.9, 0.9), rate(-3.0, 3.0), polar(-0.6, 0.6);
  std::vector<vellamor::Tconstrecord> records;
  records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    records.push_back(
        {2192.0 + i, 10.0 + i / 800, ut1(random), rate(random) * 0.001, polar(random), polar(random)});
  }
  vellamor::updatetconarr(records);
}

std::string name_field(const std::string& path) {
  std::string field(512, ' ');
  field.replace(0, path.size(), path);
  return field;
}

// The bytes a save writes, taken from a save.
const std::string& saved_bytes() {
  static const std::string bytes = [] {
    fill_table();
    const std::string path = bench_dir() + "/reference.txt";
    if (TConSaveFile(name_field(path).c_str(), 0, 0) != 0) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }();
  return bytes;
}

void BM_TConSaveFile(benchmark::State& state) {
  fill_table();
  const std::string field = name_field(bench_dir() + "/ours.txt");
  for (auto _ : state) {
    if (TConSaveFile(field.c_str(), 0, 0) != 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * saved_bytes().size()));
}

// The plain peer: fopen, fwrite, fclose. False on a failure.
bool fwrite_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  return ok;
}

// The durable peer: the same bytes into a temporary, fsync, rename over
// path, and the directory synced to make the rename itself durable.
bool fwrite_fsync_rename_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  const int directory = open(bench_dir().c_str(), O_RDONLY | O_DIRECTORY);
  ok = ok && directory >= 0 && fsync(directory) == 0;
  if (directory >= 0) close(directory);
  return ok;
}

void BM_FwriteSameBytes(benchmark::State& state) {
  const std::string& bytes = saved_bytes();
  const std::string path = bench_dir() + "/peer.txt";
  for (auto _ : state) {
    if (!fwrite_file(path, bytes)) state.SkipWithError("fwrite failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_FwriteFsyncRenameSameBytes(benchmark::State& state) {
  const std::string& bytes = saved_bytes();
  const std::string path = bench_dir() + "/peer-durable.txt";
  for (auto _ : state) {
    if (!fwrite_fsync_rename_file(path, bytes)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The save, the durable peer and plain fwrite taken in turn, each timed by
// this thread's CPU clock: on a shared machine whose speed drifts from one
// second to the next, the three see the same machine, where the rows above
// each see their own stretch of it. Counters: each one's CPU time a call,
// and the save's and the durable peer's over fwrite's; and the wall-clock
// time of the save and of the durable peer.
void BM_SaveDurableFwriteInTurn(benchmark::State& state) {
  fill_table();
  const std::string& bytes = saved_bytes();
  const std::string field = name_field(bench_dir() + "/ours-in-turn.txt");
  const std::string durablePath = bench_dir() + "/peer-durable-in-turn.txt";
  const std::string plainPath = bench_dir() + "/peer-in-turn.txt";
  using Clock = std::chrono::steady_clock;
  double save = 0.0, durable = 0.0, plain = 0.0;
  Clock::duration saveWall{}, durableWall{};
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    const Clock::time_point startWall = Clock::now();
    if (TConSaveFile(field.c_str(), 0, 0) != 0) state.SkipWithError("save failed");
    const double saved = thread_cpu_seconds();
    const Clock::time_point savedWall = Clock::now();
    if (!fwrite_fsync_rename_file(durablePath, bytes)) state.SkipWithError("durable write failed");
    const double durablyWritten = thread_cpu_seconds();
    const Clock::time_point durablyWrittenWall = Clock::now();
    if (!fwrite_file(plainPath, bytes)) state.SkipWithError("fwrite failed");
    const double written = thread_cpu_seconds();
    save += saved - start;
    durable += durablyWritten - saved;
    plain += written - durablyWritten;
    saveWall += savedWall - startWall;
    durableWall += durablyWrittenWall - savedWall;
  }
  const auto calls = static_cast<double>(state.iterations());
  const auto milliseconds = [calls](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / calls;
  };
  state.counters["save_ms"] = 1e3 * save / calls;
  state.counters["durable_ms"] = 1e3 * durable / calls;
  state.counters["fwrite_ms"] = 1e3 * plain / calls;
  state.counters["save_over_fwrite"] = plain > 0.0 ? save / plain : 0.0;
  state.counters["durable_over_fwrite"] = plain > 0.0 ? durable / plain : 0.0;
  // Wall-clock time, the waits for the disk included.
  state.counters["save_wall_ms"] = milliseconds(saveWall);
  state.counters["durable_wall_ms"] = milliseconds(durableWall);
}

// The formatting alone: 20,000 record lines into memory, as the save
// writes them one after another.
void BM_FormatRecordLines(benchmark::State& state) {
  fill_table();
  const auto records = vellamor::tconsnapshot();
  std::vector<char> lines(records.size() * vellamor::detail::kRecordLineLength);
  for (auto _ : state) {
    vellamor::detail::RecordLineWriter writer;
    char* line = lines.data();
    for (const auto& record : records) {
      benchmark::DoNotOptimize(writer.write(record, line));
      line += vellamor::detail::kRecordLineLength;
    }
    benchmark::ClobberMemory();
  }
}

// The same lines with their line feeds in one call, as the save writes them.
void BM_FormatRecordLinesInOneCall(benchmark::State& state) {
  fill_table();
  const auto records = vellamor::tconsnapshot();
  std::vector<char> text(records.size() * vellamor::detail::RecordLineWriter::kLineBytes);
  for (auto _ : state) {
    vellamor::detail::RecordLineWriter writer;
    writer.write_lines(
        records, text.data(), [](void*, std::size_t, uint32_t) {}, nullptr);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_TConSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteFsyncRenameSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDurableFwriteInTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatRecordLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatRecordLinesInOneCall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(bench_dir(), ignored);
  return 0;
}
