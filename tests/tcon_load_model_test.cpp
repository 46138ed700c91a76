// SPDX-License-Identifier: BSD-3-Clause
// Loads against the plain way of loading: every record line read and added
// with tconaddrec as the line comes, every referenced file read again for
// each line that names it. Random files mix the three record layouts (the
// writer's type-4 columns and other spellings), epochs in any order with
// exact repeats and repeats within 1e-7 day, 6P lines in both forms (some
// with values that do not read), unreadable record lines, files whose last
// line lacks its line feed (perhaps cut within a record) and references to
// other files, to the file itself, repeatedly and to missing files, loaded
// onto tables holding records in order, out of order, NaN and infinite
// epochs. The table (every record bit for bit, and its storage), the status,
// the 6P card and the trace-log lines must be what the plain way gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/card6p_lock.h"
#include "load_fixture.h"
#include "orvinta/orvinta.h"
#include "tcon/tcon_access.h"
#include "test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;
using vellamor_test::TempDir;
using vellamor_test::TraceLogCapture;

// ---- The plain way ----

const std::string kCutRecordError =
    "ReadTConstFrFile: The last line is a record line without its line feed: the file is cut short.";

std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t feed = content.find('\n', start);
    std::string line = content.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    start = feed == std::string::npos ? content.size() : feed + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, 512));
  }
  return lines;
}

bool carries_nothing(const std::string& line) {
  return (!line.empty() && line[0] == '*') || line.find_first_not_of(' ') == std::string::npos;
}

std::string upper_copy(const std::string& line) {
  std::string copy = line.substr(0, 80);
  copy.resize(80, ' ');
  for (char& c : copy) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return copy;
}

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// One record per tconaddrec, references read anew each time. A record line
// that ends the content without a line feed is a cut write: the load stops
// there as at a record line that cannot be read.
int32_t plain_own_lines(const std::string& content) {
  const std::vector<std::string> lines = lines_of(content);
  const bool lastLineCut = !content.empty() && content.back() != '\n';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (carries_nothing(line)) continue;
    const int32_t type = vellamor::tconstcardtype(upper_copy(line));
    if (type >= vellamor::kCardRecordType2 && type <= vellamor::kCardRecordType4) {
      if (lastLineCut && i + 1 == lines.size()) {
        orvinta::tracelogerror(kCutRecordError);
        return 2;
      }
      Tconstrecord rec;
      int32_t status = 0;
      vellamor::ReadTConstRec(line, rec, status);
      if (status != 0) return status;
      vellamor::tconaddrec(rec);
    } else if (type == vellamor::kCard6pFixed || type == vellamor::kCard6pKeyword) {
      std::lock_guard lock(vellamor::detail::card6p_mutex());
      if (type == vellamor::kCard6pFixed) {
        vellamor::read6p(line, vellamor::gcard6p);
      } else {
        vellamor::read6pfreeform(line, vellamor::gcard6p);
      }
    }
  }
  vellamor::trimtimebuf();
  return 0;
}

int32_t plain_load(const std::string& path) {
  orvinta::traceloginfo("ReadTConstFrFile: Timing File = " + path);
  orvinta::traceloginfo("ReadTConstFrFile: Timing constant file opened successfully.");
  const std::string content = vellamor_test::read_file(path);
  for (const std::string& line : lines_of(content)) {
    if (carries_nothing(line) || upper_copy(line).rfind("TIMFIL", 0) != 0) continue;
    const std::string name = trimmed(orvinta::getinputfilename(line));
    if (!std::filesystem::exists(name)) {
      orvinta::tracelogerror("ReadTConstFrFile: Failed to open referenced timing constant file \"" + name +
                             "\".");
      return orvinta::kFileStatusBase + ENOENT;
    }
    if (const int32_t status = plain_own_lines(vellamor_test::read_file(name)); status != 0) return status;
  }
  if (const int32_t status = plain_own_lines(content); status != 0) return status;
  orvinta::traceloginfo("ReadTConstFrFile: Timing constant file loaded successfully.");
  return 0;
}

// ---- Random files ----

// Type 4 in the writer's columns, 2017.
std::string type4_line(int day, double ut1, double rate, double x, double y) {
  char text[96];
  std::snprintf(text, sizeof text, " 17  %03d   01-Jan-17  37  %8.5f  %6.3f   %7.4f   %7.4f", day, ut1, rate, x,
                y);
  return text;
}

// Type 2 "TP", 2017, seconds past midnight as given.
std::string type2_line(int day, const char* seconds, double ut1, double rate) {
  char text[96];
  std::snprintf(text, sizeof text, " %15.1f%15.5f%15.3f               17%3d 0 0%6s  TP", 37.0, ut1, rate, day,
                seconds);
  return text;
}

class FileMaker {
 public:
  explicit FileMaker(uint64_t seed)
      : random_(seed), nearEpochs_(seed % 2 == 0), unreadable_(seed % 3 == 0), cutShort_(seed % 5 == 1) {}
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A record line of 2017, day 1..40: the writer's columns mostly, else
  // other spellings of type 4, type 3, or type 2 with, in every other
  // file set, a clock a few milliseconds past midnight (1e-7 day is
  // 8.64 ms); without those a repeated file often changes nothing.
  std::string record_line() {
    const int day = pick(1, 40);
    const double ut1 = pick(-9000, 9000) / 10000.0, rate = pick(-2000, 2000) / 1000.0;
    const double x = pick(-3000, 3000) / 10000.0, y = pick(0, 5000) / 10000.0;
    char text[160];
    switch (pick(0, 9)) {
      case 0:  // another spelling of type 4: a sign, an exponent, blank padding
        std::snprintf(text, sizeof text, " 17  %3d   01-Jan-17  37  %+8.5f  %6.3f   %7.1E   %7.4f", day, ut1,
                      rate, x, y);
        return text;
      case 1:
        std::snprintf(text, sizeof text, "%11s17 %3d%5s%10.5f    %10.5f    %10.5f        .", "", day, "", ut1,
                      rate, 37.0);
        return text;
      case 2:
      case 3: {
        static constexpr const char* kSeconds[] = {"0", "0.003", "0.005", "0.008", "0.009", "0.012"};
        return type2_line(day, nearEpochs_ ? kSeconds[pick(0, 5)] : "0", ut1, rate);
      }
      default: return type4_line(day, ut1, rate, x, y);
    }
  }

  std::string card6p_line() {
    switch (pick(0, 3)) {
      case 0: return "INTERVAL " + std::to_string(pick(1, 99));
      case 1: return "START_DATE 17" + std::to_string(100 + pick(0, 200));
      case 2: return "STOP_SINCE_EPOCH x" + std::to_string(pick(0, 9));  // does not read: an error line
      default: {
        vellamor::Inputcard6p card;
        card.interval = pick(1, 60);
        card.stopTime = pick(100, 2000);
        const vellamor::Card6pLine line = vellamor::getcard6pstr(card);
        return std::string(line.data(), line.size());
      }
    }
  }

  // A file's content: lines of every kind, references among them naming
  // one of names (the last ones missing).
  std::string content(const std::vector<std::string>& names, int references) {
    std::string text;
    for (int i = pick(0, 60); i > 0; --i) {
      const int kind = pick(0, 99);
      if (kind < 70) {
        text += record_line();
      } else if (kind < 76) {
        text += card6p_line();
      } else if (kind < 80) {
        text += "* a comment";
      } else if (kind < 82 && unreadable_) {
        text += " 17  0x5   01-Jan-17  37   0.10000   0.000    0.0000    0.0000";  // unreadable day
      } else if (references > 0 && kind < 92) {
        text += "TIMFIL " + names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
        --references;
      }
      text += pick(0, 9) == 0 ? "\r\n" : "\n";
    }
    if (cutShort_ && !text.empty() && pick(0, 2) == 0) {
      text.pop_back();  // the last line without its line feed (a CR may stay)
      if (pick(0, 1) == 0) text.resize(text.size() - std::min<std::size_t>(text.size(), pick(0, 30)));
    }
    return text;
  }

  // What the table holds before the load.
  void table() {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<Tconstrecord> records;
    for (int i = pick(0, 30); i > 0; --i) {
      const int kind = pick(0, 40);
      const double epoch = kind == 0 ? nan : kind == 1 ? inf : kind == 2 ? -inf : 24472.0 + pick(0, 45) * 0.5;
      records.push_back({epoch, -1.0 * i, 0.0, 0.0, 0.0, 0.0});
    }
    switch (pick(0, 3)) {
      case 0: break;
      case 1: vellamor::updatetconarr(records); break;  // any order, NaN turns the scans on
      default:
        for (const auto& r : records) {
          if (!std::isnan(r.ds50UTC)) vellamor::tconaddrec(r);
        }
    }
  }

 private:
  std::mt19937_64 random_;
  bool nearEpochs_;
  bool unreadable_;  // in every third file set, some record lines do not read
  bool cutShort_;    // in every fifth file set, files may end without their last line feed
};

// ---- The comparison ----

struct Outcome {
  int32_t status = 0;
  std::vector<Tconstrecord> records;
  vellamor::detail::TconStorageState storage{};
  vellamor::Inputcard6p card;
  std::vector<std::string> log;
};

Outcome outcome(int32_t status, const TraceLogCapture& log) {
  Outcome result;
  result.status = status;
  result.records = vellamor::tconsnapshot();
  result.storage = vellamor::detail::tcon_storage_state();
  {
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    result.card = vellamor::gcard6p;
  }
  result.log = log.texts();
  return result;
}

std::string difference(const Outcome& want, const Outcome& got) {
  std::ostringstream text;
  if (want.status != got.status) text << "status " << want.status << " wanted, " << got.status << " got; ";
  if (want.records.size() != got.records.size()) {
    text << want.records.size() << " records wanted, " << got.records.size() << " got; ";
  } else {
    for (std::size_t i = 0; i < want.records.size(); ++i) {
      if (std::memcmp(&want.records[i], &got.records[i], sizeof(Tconstrecord)) != 0) {
        text << "record " << i << " differs (epoch " << want.records[i].ds50UTC << " / "
             << got.records[i].ds50UTC << "); ";
        break;
      }
    }
  }
  if (want.storage.capacity != got.storage.capacity || want.storage.ascending != got.storage.ascending ||
      want.storage.hasStorage != got.storage.hasStorage) {
    text << "storage capacity " << want.storage.capacity << " wanted, " << got.storage.capacity << " got; ";
  }
  const auto card_fields = [](const vellamor::Inputcard6p& c) {
    return std::make_tuple(c.cardRead, c.startSinceEpoch, c.stopSinceEpoch, c.startTime, c.interval,
                           c.stopTime);
  };
  if (card_fields(want.card) != card_fields(got.card)) text << "6P card differs; ";
  if (want.log != got.log) {
    text << "log differs:";
    for (std::size_t i = 0; i < std::max(want.log.size(), got.log.size()); ++i) {
      text << "\n  want: " << (i < want.log.size() ? want.log[i] : "-")
           << "\n  got:  " << (i < got.log.size() ? got.log[i] : "-");
    }
  }
  return text.str();
}

using LoadModel = vellamor_test::EmptyTableAndCard;

TEST_F(LoadModel, RandomFilesLoadAsTheRecordsAddedOneByOne) {
  TempDir dir;
  const std::vector<std::string> names = {dir.file("top.tcon"), dir.file("a.tcon"), dir.file("b.tcon"),
                                          dir.file("missing.tcon")};
  int withReferences = 0, failed = 0, cutShort = 0;
  for (uint64_t trial = 0; trial < 400; ++trial) {
    FileMaker maker(trial);
    // References name a.tcon most, missing.tcon rarely.
    const std::vector<std::string> likely = {names[0], names[1], names[1], names[1], names[2], names[3]};
    const std::string top = maker.content(likely, maker.pick(0, 1) == 0 ? 0 : maker.pick(1, 12));
    dir.write("top.tcon", top);
    dir.write("a.tcon", maker.content(likely, 0));
    dir.write("b.tcon", maker.content(likely, 0));
    withReferences += top.find("TIMFIL") != std::string::npos;

    const auto run = [&](bool plain) {
      reset();
      FileMaker tableMaker(trial * 7 + 1);
      tableMaker.table();
      TraceLogCapture log;
      const int32_t status = plain ? plain_load(names[0]) : vellamor::ReadTConstFrFile(names[0]);
      return outcome(status, log);
    };
    const Outcome want = run(true);
    const Outcome got = run(false);
    failed += want.status != 0;
    cutShort += std::count(want.log.begin(), want.log.end(), kCutRecordError) != 0;
    ASSERT_EQ(difference(want, got), "") << "trial " << trial << ", top file:\n" << top;
  }
  // The trials cover both outcomes and the references.
  EXPECT_GT(withReferences, 150);
  EXPECT_GT(cutShort, 10);
  EXPECT_GT(failed, 40);
  EXPECT_LT(failed, 300);
}

TEST_F(LoadModel, AFileNamedManyTimesLoadsAsEachReferenceInTurn) {
  // 200 references to one file, then to the file itself: the same as
  // loading every reference in turn. Records 0.005 s and 0.009 s after
  // another make each repeat of near.tcon add a record; other.tcon, named
  // between the repeats of a.tcon, changes its days.
  TempDir dir;
  const std::string a = dir.write("a.tcon", type4_line(1, 0.1, 0.1, 0.01, 0.02) + "\n" +
                                                type4_line(2, 0.2, 0.2, 0.01, 0.02) + "\nINTERVAL 7\n");
  const std::string near =
      dir.write("near.tcon", type2_line(1, "0", 0.1, 0.1) + "\n" + type2_line(1, "0.005", 0.2, 0.2) + "\n" +
                                 type2_line(1, "0.009", 0.3, 0.3) + "\n");
  const std::string other = dir.write("other.tcon", type4_line(2, 0.5, 0.5, 0.05, 0.05) + "\n");
  const struct {
    std::string named;
    int times;
    std::string between;  // named after the 5th, 15th, 25th... reference
  } kCases[] = {{a, 200, ""}, {near, 200, ""}, {a, 40, other}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.named + (c.between.empty() ? "" : " with " + c.between));
    std::string top;
    for (int i = 1; i <= c.times; ++i) {
      top += "TIMFIL " + c.named + "\n";
      if (!c.between.empty() && i % 10 == 5) top += "TIMFIL " + c.between + "\n";
    }
    top += "TIMFIL " + dir.file("top.tcon") + "\n";
    top += type4_line(3, 0.3, 0.3, 0.01, 0.02) + "\n";
    const std::string path = dir.write("top.tcon", top);
    const auto run = [&](bool plain) {
      reset();
      TraceLogCapture log;
      return outcome(plain ? plain_load(path) : vellamor::ReadTConstFrFile(path), log);
    };
    const Outcome want = run(true);
    EXPECT_EQ(difference(want, run(false)), "");
    EXPECT_EQ(want.status, 0);
  }
}

}  // namespace
