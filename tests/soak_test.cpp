// SPDX-License-Identifier: BSD-3-Clause
// Soak: 16 threads mix conversions, formatting, parsing, the 6P card, file
// loads, saves, single additions and clears of the timing-constants table for
// VELLAMOR_SOAK_SECONDS (default 2; CI runs it for 30 s under the ctest label
// "soak").
//
// Every value any thread writes is built so that a torn or mixed state shows:
// a record of source k holds TAI-UTC 30 + k, UT1-UTC 0.001 k s, rate
// 0.5 k ms/day and polar motion 0.01 k, -0.01 k, all at whole days from ds50
// 27000 on; a 6P card holds stop = start + 1000 and interval = start mod 97
// + 1 with both since-epoch flags set. Sources 0-3 are files (file 3 also
// references file 0), source 4 the single additions. While the threads run,
// each lookup, conversion, card read and saved file must show one whole
// record or card; afterwards the table and the card must be a state that some
// order of the operations gives, and the memory in use must not have grown.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvinta/orvinta.h"
#include "support/test_support.h"
#include "vellamor/calendar.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLAMOR_SOAK_SANITIZER_ALLOCATOR 1
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kThreads = 16;
constexpr int kFileSources = 4;
constexpr int kAddOneSource = 4;
constexpr int kEpochs = 120;
constexpr double kFirstEpoch = 27000.0;  // 2023-12-03 00:00 UTC
constexpr double kSecondsPerDay = 86400.0;
// Growth of the memory in use from mid-run to the end that still counts as
// flat: far below what one leaked byte per operation would give.
constexpr long long kMemoryGrowthBound = 1 << 20;

struct Source {
  double taiMinusUTC, ut1MinusUTC, rateMsPerDay, polarX, polarY;
};

constexpr Source source(int k) { return {30.0 + k, 0.001 * k, 0.5 * k, 0.01 * k, -0.01 * k}; }

bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The source whose TAI-UTC this is, if the other values belong to it too.
bool is_source_record(double tai, double ut1, double rateMsPerDay, double x, double y, bool withPolar) {
  const double k = tai - 30.0;
  if (k < 0 || k > kAddOneSource || k != std::floor(k)) return false;
  const Source s = source(static_cast<int>(k));
  return near(ut1, s.ut1MinusUTC) && near(rateMsPerDay, s.rateMsPerDay) &&
         (!withPolar || (near(x, s.polarX) && near(y, s.polarY)));
}

bool is_epoch(double ds50) {
  const double day = ds50 - kFirstEpoch;
  return day >= 0 && day < kEpochs && day == std::floor(day);
}

// A card as Set6P and the files' 6P lines write it, or the default card.
bool is_whole_card(int32_t startFlag, int32_t stopFlag, double start, double stop, double interval) {
  if (startFlag == 1 && stopFlag == 1 && start == 0.0 && stop == 1440.0 && interval == 360.0) return true;
  return startFlag == 1 && stopFlag == 1 && stop == start + 1000.0 && interval == std::fmod(start, 97.0) + 1.0;
}

std::size_t memory_in_use() {
#ifdef VELLAMOR_SOAK_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

double soak_seconds() {
  const char* text = std::getenv("VELLAMOR_SOAK_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0.0;
  return seconds > 0.0 ? seconds : 2.0;
}

// The first failures of any thread, and how many there were.
class Failures {
 public:
  void add(const std::string& what) {
    ++count_;
    std::lock_guard lock(mutex_);
    if (first_.size() < 20) first_.push_back(what);
  }
  int count() const { return count_.load(); }
  std::string report() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : first_) text += line + "\n";
    return text;
  }

 private:
  std::atomic<int> count_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> first_;
};

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Text right-aligned to end in column last.
void place(std::string& line, std::size_t last, const std::string& text) {
  line.replace(last - text.size(), text.size(), text);
}

// Source k's records saved by the library, then its 6P line (and for the
// last file a reference to the first).
std::string write_source_file(const vellamor_test::TempDir& dir, int k, const std::string& reference) {
  TConRemoveAll();
  const Source s = source(k);
  for (int day = 0; day < kEpochs; ++day) {
    TConAddOne(kFirstEpoch + day, s.taiMinusUTC, s.ut1MinusUTC, s.rateMsPerDay, s.polarX, s.polarY);
  }
  const std::string name = dir.file("source" + std::to_string(k) + ".tcon");
  EXPECT_EQ(TConSaveFile(name.c_str(), 0, 0), 0);
  TConRemoveAll();
  const double start = 20000.0 + k;
  std::string card(80, ' ');
  place(card, 15, number_text(start));                         // columns 10-15
  place(card, 20, number_text(std::fmod(start, 97.0) + 1.0));  // 16-20
  place(card, 36, number_text(start + 1000.0));                // 31-36
  card.replace(78, 2, "6P");
  std::string content = vellamor_test::read_file(name) + card + "\n";
  if (!reference.empty()) content = "TIMFIL " + reference + "\n" + content;
  return dir.write("source" + std::to_string(k) + ".tcon", content);
}

// Every record line of a saved file must be a whole record of one source,
// the epochs ascending.
bool saved_file_is_whole(const std::string& path, std::string& why) {
  std::istringstream in(vellamor_test::read_file(path));
  std::string line;
  double previous = -1.0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    if (line.size() < 62) {
      why = "short line \"" + line + "\"";
      return false;
    }
    const double epoch =
        vellamor::yrdays2ds50(std::atoi(line.substr(1, 2).c_str()), std::atof(line.substr(5, 3).c_str()));
    const double tai = std::atof(line.substr(21, 3).c_str());
    const double ut1 = std::atof(line.substr(26, 8).c_str());
    const double rate = std::atof(line.substr(36, 6).c_str());
    const double x = std::atof(line.substr(45, 7).c_str());
    const double y = std::atof(line.substr(55, 7).c_str());
    if (!is_epoch(epoch) || epoch <= previous || !is_source_record(tai, ut1, rate, x, y, true)) {
      why = "record line \"" + line + "\"";
      return false;
    }
    previous = epoch;
  }
  return true;
}

class Worker {
 public:
  Worker(int index, const std::vector<std::string>& files, const std::string& saveFile, Failures& failures)
      : index_(index),
        random_(static_cast<unsigned>(index) * 7919u + 17u),
        files_(files),
        saveFile_(saveFile),
        failures_(failures) {}

  void run(std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
      const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
      if (pick < 35) {
        convert();
      } else if (pick < 55) {
        format_and_parse();
      } else if (pick < 75) {
        card();
      } else if (pick < 83) {
        load();
      } else if (pick < 89) {
        save();
      } else if (pick < 96) {
        add_one();
      } else {
        if (TConRemoveAll() != 0) fail("TConRemoveAll status");
      }
      ++operations_;
    }
  }

  long operations() const { return operations_; }

 private:
  double instant(double first, double last) {
    return std::uniform_real_distribution<double>(first, last)(random_);
  }

  void fail(const std::string& what) { failures_.add("thread " + std::to_string(index_) + ": " + what); }

  // Lookups see one whole record (or none); a conversion uses one.
  void convert() {
    const double t = instant(kFirstEpoch - 10.0, kFirstEpoch + kEpochs + 10.0);
    double tai = -1, ut1 = -1, rate = -1, x = -1, y = -1;
    UTCToTConRec(t, &tai, &ut1, &rate, &x, &y);
    const bool empty = tai == 0 && ut1 == 0 && rate == 0 && x == 0 && y == 0;
    if (!empty && !is_source_record(tai, ut1, rate, x, y, false)) {
      fail("UTCToTConRec(" + number_text(t) + ") gave a mixed record, TAI-UTC " + number_text(tai));
    }
    const double offset = (UTCToTAI(t) - t) * kSecondsPerDay;
    const double k = std::round(offset - 30.0);
    if (std::fabs(offset) > 1e-5 && (k < 0 || k > kAddOneSource || std::fabs(offset - 30.0 - k) > 1e-5)) {
      fail("UTCToTAI(" + number_text(t) + ") offset " + number_text(offset));
    }
    const double et = UTCToET(t), back = TAIToUTC(UTCToTAI(t));
    if (!std::isfinite(et) || !std::isfinite(back) || std::fabs(back - t) > 1.0 / kSecondsPerDay * 40) {
      fail("ET/TAI round trip at " + number_text(t));
    }
    if (!std::isfinite(UTCToUT1(t)) || !std::isfinite(TAIToUT1(t))) fail("UT1 at " + number_text(t));
  }

  // Formatting and parsing have no shared state: every DTG reads back.
  void format_and_parse() {
    const double t = instant(2192.0, 36500.0);
    char dtg20[21] = {};
    UTCToDTG20(t, dtg20);
    if (std::fabs(DTGToUTC(dtg20) - t) > 0.6e-3 / kSecondsPerDay) fail(std::string("DTG20 ") + dtg20);
    char dtg19[20] = {};
    UTCToDTG19(t, dtg19);
    if (std::fabs(DTGToUTC(dtg19) - t) > 0.6e-3 / kSecondsPerDay) fail(std::string("DTG19 ") + dtg19);
    char dtg17[18] = {};
    UTCToDTG17(t, dtg17);
    if (std::fabs(DTGToUTC(dtg17) - t) > 1e-8) fail(std::string("DTG17 ") + dtg17);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    UTCToTimeComps2(t, &year, &month, &day, &hour, &minute, &second);
    if (std::fabs(TimeComps2ToUTC(year, month, day, hour, minute, second) - t) > 1e-8) {
      fail("time components at " + number_text(t));
    }
    const double angle = ThetaGrnwchFK5(t);
    if (!(angle >= 0.0 && angle < 6.283185307179587)) fail("sidereal angle at " + number_text(t));
  }

  // The card is always one whole Set6P or 6P line; its line shows one too.
  void card() {
    const int pick = std::uniform_int_distribution<int>(0, 2)(random_);
    if (pick == 0) {
      const double start = index_ * 1000.0 + static_cast<double>(operations_ % 1000);
      Set6P(1, 1, start, start + 1000.0, std::fmod(start, 97.0) + 1.0);
    } else if (pick == 1) {
      int32_t startFlag = -1, stopFlag = -1;
      double start = -1, stop = -1, interval = -1;
      Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
      if (!is_whole_card(startFlag, stopFlag, start, stop, interval)) {
        fail("Get6P gave start " + number_text(start) + " stop " + number_text(stop) + " interval " +
             number_text(interval));
      }
    } else {
      std::string line(512, '#');
      Get6PCardLine(line.data());
      const double start = std::atof(line.substr(9, 6).c_str());
      const double interval = std::atof(line.substr(15, 5).c_str());
      const double stop = std::atof(line.substr(30, 6).c_str());
      const bool blanks =
          line.substr(0, 9) == std::string(9, ' ') && line.substr(20, 10) == std::string(10, ' ') &&
          line.substr(36, 42) == std::string(42, ' ') && line.substr(80) == std::string(432, ' ');
      if (!blanks || line.substr(78, 2) != "6P" || !is_whole_card(1, 1, start, stop, interval)) {
        fail("Get6PCardLine gave \"" + line.substr(0, 80) + "\"");
      }
    }
  }

  void load() {
    const std::string& file =
        files_[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, kFileSources - 1)(random_))];
    const int32_t status = (operations_ % 2 == 0 ? TConLoadFile : VellamorLoadFile)(file.c_str());
    if (status != 0) fail("load of " + file + " gave status " + std::to_string(status));
  }

  // A save writes one whole table state.
  void save() {
    const int32_t status = TConSaveFile(saveFile_.c_str(), 0, 0);
    std::string why;
    if (status != 0) {
      fail("save status " + std::to_string(status));
    } else if (!saved_file_is_whole(saveFile_, why)) {
      fail("saved " + why);
    }
  }

  void add_one() {
    const Source s = source(kAddOneSource);
    const double epoch = kFirstEpoch + std::uniform_int_distribution<int>(0, kEpochs - 1)(random_);
    if (TConAddOne(epoch, s.taiMinusUTC, s.ut1MinusUTC, s.rateMsPerDay, s.polarX, s.polarY) != 0) {
      fail("TConAddOne status");
    }
  }

  int index_;
  std::mt19937 random_;
  const std::vector<std::string>& files_;
  std::string saveFile_;
  Failures& failures_;
  long operations_ = 0;
};

TEST(Soak, SixteenThreadsMixEveryKindOfCall) {
  const vellamor_test::TempDir dir;
  std::vector<std::string> files;
  for (int k = 0; k < kFileSources; ++k) {
    files.push_back(write_source_file(dir, k, k == kFileSources - 1 ? files.front() : std::string()));
  }
  // Messages go through the log's locking path, not to the disk.
  ASSERT_EQ(OrvintaLogOpen("/dev/null"), 0);

  const double seconds = soak_seconds();
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
  Failures failures;
  std::vector<Worker> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back(t, files, dir.file("saved" + std::to_string(t)), failures);
  std::vector<std::thread> threads;
  for (auto& worker : workers) threads.emplace_back([&worker, until] { worker.run(until); });

  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const std::size_t midRun = memory_in_use();
  for (auto& thread : threads) thread.join();
  OrvintaLogClose();
  const std::size_t atEnd = memory_in_use();

  long operations = 0;
  for (const auto& worker : workers) operations += worker.operations();
  std::printf("soak: %d threads, %.1f s, %ld operations; memory in use mid-run %zu bytes, at the end %zu\n",
              kThreads, seconds, operations, midRun, atEnd);
  EXPECT_EQ(failures.count(), 0) << failures.report();
  EXPECT_LT(static_cast<long long>(atEnd) - static_cast<long long>(midRun), kMemoryGrowthBound);

  // The table: whole records of the sources at the fixed epochs, ascending,
  // as the records added one at a time by loads, additions and clears give.
  const auto records = vellamor::tconsnapshot();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    SCOPED_TRACE(testing::Message() << "record " << i + 1 << " at " << r.ds50UTC);
    EXPECT_TRUE(is_epoch(r.ds50UTC));
    EXPECT_TRUE(is_source_record(r.taiMinusUTC, r.ut1MinusUTC, r.ut1Rate * 1000.0, r.polarX, r.polarY, true));
    if (i > 0) {
      EXPECT_GT(r.ds50UTC, records[i - 1].ds50UTC);
    }
  }
  int32_t count = -1;
  double first = -1, last = -1;
  TConTimeSpan(&count, &first, &last);
  ASSERT_EQ(count, static_cast<int32_t>(records.size()));
  if (count > 0) {
    EXPECT_TRUE(first == records.front().ds50UTC && last == records.back().ds50UTC);
  }

  // The card: one whole Set6P or 6P line.
  int32_t startFlag = -1, stopFlag = -1;
  double cardStart = -1, cardStop = -1, interval = -1;
  Get6P(&startFlag, &stopFlag, &cardStart, &cardStop, &interval);
  EXPECT_TRUE(is_whole_card(startFlag, stopFlag, cardStart, cardStop, interval))
      << cardStart << " " << cardStop << " " << interval;

  // And the library still answers as on the first day: a clear and one load
  // give exactly that file, its reference first.
  TConRemoveAll();
  ASSERT_EQ(TConLoadFile(files.back().c_str()), 0);
  const auto loaded = vellamor::tconsnapshot();
  ASSERT_EQ(loaded.size(), static_cast<std::size_t>(kEpochs));
  for (const auto& r : loaded) EXPECT_EQ(r.taiMinusUTC, source(kFileSources - 1).taiMinusUTC);
  Get6P(&startFlag, &stopFlag, &cardStart, &cardStop, &interval);
  EXPECT_EQ(cardStart, 20000.0 + kFileSources - 1);
  TConRemoveAll();
}

}  // namespace
