// SPDX-License-Identifier: BSD-3-Clause
// Saving a 20,000-record table with TConSaveFile, beside writing the same
// bytes with fwrite: plainly (the raw limit), and with the fsyncs of file and
// directory and the rename that a save which never leaves a half-written file
// also pays.
//
// The ratio of interest is save / fwrite of the same bytes in CPU time,
// measured in the same run on the same file system; the durable peer shows
// what the fsyncs and the rename cost by themselves, and the formatting row
// the save's own share (line by line, and in one call as the save makes it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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

void BM_FwriteSameBytes(benchmark::State& state) {
  const std::string& bytes = saved_bytes();
  const std::string path = bench_dir() + "/peer.txt";
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      state.SkipWithError("fwrite failed");
    }
    if (file != nullptr) std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_FwriteFsyncRenameSameBytes(benchmark::State& state) {
  const std::string& bytes = saved_bytes();
  const std::string path = bench_dir() + "/peer-durable.txt";
  const std::string temporary = path + ".tmp";
  for (auto _ : state) {
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) state.SkipWithError("write failed");
    // The rename itself is made durable by syncing the directory.
    const int directory = open(bench_dir().c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || fsync(directory) != 0) state.SkipWithError("directory sync failed");
    if (directory >= 0) close(directory);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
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
