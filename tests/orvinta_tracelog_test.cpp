// SPDX-License-Identifier: BSD-3-Clause
// The trace log of the base library: line format, escaping, concurrent
// writers, opening and closing, and each thread's last error line.
#include <cerrno>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvinta/orvinta.h"
#include "test_support.h"

namespace {

using vellamor_test::read_file;
using vellamor_test::TempDir;
using vellamor_test::TraceLogCapture;

// Gives the log file's lines whole, timestamp and level included, where the capture's lines()
// hands them out in parts. A newline at the end of the file adds no empty last line, so the size
// is the number of lines written.
std::vector<std::string> raw_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TraceLog, WritesTimestampLevelAndText) {
  TraceLogCapture log;
  orvinta::traceloginfo("ReadTConstFrFile: Timing File = tcon.dat");
  orvinta::tracelogerror("ReadTConstRec: Error reading timing constant record.");
  const auto lines = raw_lines(log.path());
  ASSERT_EQ(lines.size(), 2u);
  // regex_match has to take the whole line, and "." matches neither \r nor \n, so a stray carriage
  // return at the end fails too. Only the shape of the timestamp is checked: month 99 would pass.
  const std::regex format(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|ERROR) .*)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
  EXPECT_EQ(log.lines()[0].level, "INFO");
  EXPECT_EQ(log.lines()[0].text, "ReadTConstFrFile: Timing File = tcon.dat");
  EXPECT_EQ(log.lines()[1].level, "ERROR");
  EXPECT_EQ(log.lines()[1].text, "ReadTConstRec: Error reading timing constant record.");
}

TEST(TraceLog, EscapesWhatCouldForgeALine) {
  TraceLogCapture log;
  // clang-format off
  const struct {
    // A std::string, since one message holds a NUL at index 3 that would end a C string; its
    // length of 17 is given for the same reason. That literal is split after \x07 and \x7F because
    // the letters "de" and "e" that follow would be read as further hex digits.
    std::string message;
    std::string logged;
  } kCases[] = {
      {"first\n2024-01-01T00:00:00.000Z ERROR forged", R"(first\n2024-01-01T00:00:00.000Z ERROR forged)"},
      {"a\rb\tc\\d", R"(a\rb\tc\\d)"},
      {std::string("nul\0bell\x07" "del\x7F" "esc\x1B", 17), R"(nul\x00bell\x07del\x7Fesc\x1B)"},
      {"caf\xC3\xA9 ok", "caf\xC3\xA9 ok"},  // UTF-8 stays as it is
      {"", ""},
  };
  // clang-format on
  for (const auto& row : kCases) orvinta::traceloginfo(row.message);
  const auto texts = log.texts();
  // One line per message, the empty one included. A newline written raw would split the first
  // message in two and give 6 texts for 5 rows. The check also keeps the loop below within kCases.
  ASSERT_EQ(texts.size(), std::size(kCases));
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], kCases[i].logged) << "row " << i;
}

TEST(TraceLog, ConcurrentWritersNeverInterleave) {
  TraceLogCapture log;
  constexpr int kWriters = 8;
  constexpr int kMessagesEach = 500;
  const std::string padding(300, 'p');  // long lines make torn writes likely
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([writer, &padding] {
      for (int message = 0; message < kMessagesEach; ++message) {
        // The two numbers make each text unique, and the parity of the message number picks the
        // level, so the check below can work out which level a line must carry: message 7 is an
        // ERROR.
        const std::string text =
            "writer " + std::to_string(writer) + " message " + std::to_string(message) + " " + padding;
        if (message % 2 == 0)
          orvinta::traceloginfo(text);
        else
          orvinta::tracelogerror(text);
      }
    });
  }
  // The file is read only after all writers have ended; padding, captured by reference, must
  // outlive them as well.
  for (auto& writer : writers) writer.join();

  const auto lines = raw_lines(log.path());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kMessagesEach));
  // The single (\d) for the writer holds for numbers 0 to 9, and p{300} must agree with the length
  // of padding. A line torn or joined with another misses the pattern.
  const std::regex format(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|ERROR) writer (\d) message (\d+) p{300})");
  std::set<std::pair<int, int>> seen;
  for (const auto& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, format)) << line;
    const int message = std::stoi(match[3]);
    EXPECT_EQ(match[1], message % 2 == 0 ? "INFO" : "ERROR");
    seen.emplace(std::stoi(match[2]), message);
  }
  // With 8 * 500 = 4000 lines counted above, distinct pairs rule out a lost message hidden by one
  // written twice.
  EXPECT_EQ(seen.size(), lines.size());
}

TEST(TraceLog, OpensAppendsAndCloses) {
  EXPECT_EQ(OrvintaLogOpen(nullptr), orvinta::kFileStatusBase + EINVAL);
  EXPECT_EQ(OrvintaLogOpen(""), orvinta::kFileStatusBase + EINVAL);
  TempDir dir;
  // The status is the base plus errno. The missing directory is not created on the way.
  EXPECT_EQ(OrvintaLogOpen(dir.file("missing/trace.log").c_str()), orvinta::kFileStatusBase + ENOENT);
  orvinta::traceloginfo("no log open: dropped");

  const std::string path = dir.write("trace.log", "existing line\n");
  ASSERT_EQ(OrvintaLogOpen(path.c_str()), 0);
  orvinta::traceloginfo("one");
  ASSERT_EQ(OrvintaLogOpen(path.c_str()), 0);  // reopened: the former one is closed
  orvinta::traceloginfo("two");
  OrvintaLogClose();
  orvinta::traceloginfo("after close: dropped");
  OrvintaLogClose();  // closing twice is harmless

  const auto lines = raw_lines(path);
  // The line already there and the one written before the reopening are both kept, so opening
  // appends and does not truncate.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "existing line");
  EXPECT_TRUE(lines[1].ends_with(" INFO one"));
  EXPECT_TRUE(lines[2].ends_with(" INFO two"));

  // A failed open closes the log that was open.
  ASSERT_EQ(OrvintaLogOpen(path.c_str()), 0);
  EXPECT_NE(OrvintaLogOpen(dir.file("missing/trace.log").c_str()), 0);
  orvinta::traceloginfo("dropped too");
  EXPECT_EQ(raw_lines(path).size(), 3u);
}

// The last error line is what the log shows after the level, kept per thread
// with or without a log; information lines leave it alone.
TEST(LastErrorLine, KeptWithAndWithoutALog) {
  // The line belongs to the thread, and tests run in this same thread may have left one.
  orvinta::clearlasterror();
  EXPECT_EQ(orvinta::lasterrorline(), "");
  orvinta::tracelogerror("ReadTConstRec: Error reading timing constant record.");
  EXPECT_EQ(orvinta::lasterrorline(), "ReadTConstRec: Error reading timing constant record.");
  orvinta::traceloginfo("an information line");
  EXPECT_EQ(orvinta::lasterrorline(), "ReadTConstRec: Error reading timing constant record.");
  {
    TraceLogCapture log;
    orvinta::tracelogerror("with a log: line\nfeed \x1B");
    EXPECT_EQ(orvinta::lasterrorline(), log.texts().back());
    EXPECT_EQ(orvinta::lasterrorline(), R"(with a log: line\nfeed \x1B)");
  }
  orvinta::clearlasterror();
  EXPECT_EQ(orvinta::lasterrorline(), "");
}

TEST(LastErrorLine, LongLinesAreCutAtAWholeCharacterOrEscape) {
  constexpr std::size_t kCapacity = orvinta::kLastErrorCapacity;
  // Leaves room for exactly two bytes. The limit counts the escaped text: \x1B is one byte in the
  // message but four in the line, so it is dropped whole, while \n takes two and fits.
  const std::string fill(kCapacity - 2, 'a');
  const struct {
    const char* name;
    std::string message;
    std::string kept;
  } kCases[] = {
      {"fits exactly", std::string(kCapacity, 'b'), std::string(kCapacity, 'b')},
      {"one byte over", std::string(kCapacity + 1, 'b'), std::string(kCapacity, 'b')},
      {"escape \\x1B would cross the end", fill + "\x1B", fill},
      {"escape \\n ends at the end", fill + "\n", fill + "\\n"},
      {"two-byte character ends at the end", fill + "\xC3\xA9", fill + "\xC3\xA9"},
      {"three-byte character would cross the end", fill + "\xE2\x82\xAC", fill},
      {"a huge message", std::string(100000, 'c'), std::string(kCapacity, 'c')},
  };
  // No clearing between rows: each error replaces the former line entirely, also when a shorter
  // one follows a full one.
  for (const auto& row : kCases) {
    orvinta::tracelogerror(row.message);
    EXPECT_EQ(orvinta::lasterrorline(), row.kept) << row.name;
  }
}

TEST(LastErrorLine, EachThreadSeesOnlyItsOwn) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Each thread counts in its own int, so no lock is needed; the packed bits of a vector<bool>
  // would not allow that. The counts are read after the joins.
  std::vector<int> mismatches(kThreads, 0);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread, &mismatches] {
      EXPECT_EQ(orvinta::lasterrorline(), "") << "a new thread starts without a line";
      for (int round = 0; round < 2000; ++round) {
        // Unique per thread and round, so both another thread's line and this thread's former one
        // count as a mismatch.
        const std::string text = "thread " + std::to_string(thread) + " round " + std::to_string(round);
        orvinta::tracelogerror(text);
        if (orvinta::lasterrorline() != text) ++mismatches[thread];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(mismatches[thread], 0) << "thread " << thread;
}

}  // namespace
