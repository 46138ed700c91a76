// SPDX-License-Identifier: BSD-3-Clause
// The 6P card: defaults, the exports, the 80-column line, 6P lines in fixed
// columns and keyword form (from files too), and whole-card consistency
// under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/card6p_lock.h"
#include "orvinta/orvinta.h"
#include "test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Inputcard6p;
using vellamor_test::TempDir;
using vellamor_test::TraceLogCapture;
using Texts = std::vector<std::string>;

// One millisecond as a fraction of a day, about 1.16e-8. It is the tolerance for times that went
// through a card line or a text with three decimals of a second.
constexpr double kMillisecond = 0.001 / 86400.0;

// The returned copy is made while the lock is still held, because the lock is a local object and
// is destroyed only after the return value exists. The caller can then compare the fields at
// leisure without seeing half of another thread's store.
Inputcard6p shared_card() {
  std::lock_guard lock(vellamor::detail::card6p_mutex());
  return vellamor::gcard6p;
}

void set_shared_card(const Inputcard6p& card) {
  std::lock_guard lock(vellamor::detail::card6p_mutex());
  vellamor::gcard6p = card;
}

// Columns are counted from 1 and both ends belong to the range, as card layouts are described:
// columns 10 to 15 become substr(9, 6). The first column must lie within the line or just past its
// end, otherwise substr throws.
std::string columns(std::string_view line, std::size_t first, std::size_t last) {
  return std::string(line.substr(first - 1, last - first + 1));
}

// A field that is no number is reported with its columns, and -999.0 is returned, a value none of
// the callers expects, so their own comparison fails too.
double number_in(std::string_view line, std::size_t first, std::size_t last) {
  const auto value = orvinta::strtoreal(columns(line, first, last));
  EXPECT_TRUE(value.has_value()) << "columns " << first << "-" << last << ": \"" << columns(line, first, last)
                                 << "\"";
  return value.value_or(-999.0);
}

bool blank(std::string_view line, std::size_t first, std::size_t last) {
  return columns(line, first, last).find_first_not_of(' ') == std::string::npos;
}

// A fixed-column 6P line from its fields.
std::string line6p(const std::string& start, const std::string& interval, const std::string& stop,
                   const std::string& middle = "") {
  // The offsets are the card's columns less one: start from column 1, interval from 16, stop from
  // 22, free text from 37 and the mark in 79-80. Each replacement covers as many characters as it
  // inserts, so the line stays 80 long and fields must fit their columns to avoid overwriting the
  // next.
  std::string line(80, ' ');
  line.replace(0, start.size(), start);
  line.replace(15, interval.size(), interval);
  line.replace(21, stop.size(), stop);
  line.replace(36, middle.size(), middle);
  line.replace(78, 2, "6P");
  return line;
}

// The three marks must match exactly, while the times are compared within a tolerance in the units
// of the card. Values of this type are listed as start, interval, stop.
void expect_card(const Inputcard6p& got, const Inputcard6p& want, double tolerance = 1e-9) {
  EXPECT_EQ(got.cardRead, want.cardRead);
  EXPECT_EQ(got.startSinceEpoch, want.startSinceEpoch);
  EXPECT_EQ(got.stopSinceEpoch, want.stopSinceEpoch);
  EXPECT_NEAR(got.startTime, want.startTime, tolerance);
  EXPECT_NEAR(got.interval, want.interval, tolerance);
  EXPECT_NEAR(got.stopTime, want.stopTime, tolerance);
}

// The card the read tests start from: every field differs from what the
// lines set.
constexpr Inputcard6p kPreset{0, 0, 0, 5.0, 7.0, 9.0};

// Runs first in its program (and alone under ctest): nothing touched the card.
TEST(Card6p, DefaultsBeforeAnyCall) {
  int32_t startFlag = -1, stopFlag = -1;
  double start = -1, stop = -1, interval = -1;
  // Get6P hands the values out as start, stop, interval, and Set6P takes them in that order,
  // whereas the card type holds the interval between the two times. Mixing the orders compiles
  // without complaint.
  Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
  EXPECT_EQ(startFlag, 1);
  EXPECT_EQ(stopFlag, 1);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(stop, 1440.0);
  EXPECT_EQ(interval, 360.0);
  EXPECT_EQ(shared_card().cardRead, 0);

  // The buffer is eight characters longer than the 512 the call fills. The fill character is
  // neither a blank nor part of a number, so it shows both a column left unwritten and a write
  // past the end.
  std::string buffer(520, '#');
  Get6PCardLine(buffer.data());
  const std::string_view line(buffer);
  EXPECT_TRUE(blank(line, 1, 9));
  EXPECT_EQ(number_in(line, 10, 15), 0.0);
  EXPECT_EQ(number_in(line, 16, 20), 360.0);
  EXPECT_TRUE(blank(line, 21, 30));
  EXPECT_EQ(number_in(line, 31, 36), 1440.0);
  EXPECT_TRUE(blank(line, 37, 78));
  EXPECT_EQ(columns(line, 79, 80), "6P");
  EXPECT_TRUE(blank(line, 81, 512));
  EXPECT_EQ(columns(line, 513, 520), "########") << "nothing written beyond 512 characters";
  Get6PCardLine(nullptr);  // skipped
}

TEST(Card6p, SetStoresOnlyOneAsSinceEpoch) {
  const struct {
    int32_t flag;
    int32_t stored;
  } kCases[] = {{1, 1}, {0, 0}, {2, 0}, {-1, 0}, {INT32_MIN, 0}};
  // The read mark starts at 1 because that is the value Set6P would destroy if it reset the card.
  // From the default 0 such a reset could not be noticed.
  set_shared_card(Inputcard6p{.cardRead = 1});
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag);
    Set6P(c.flag, c.flag, 1.5, 2.5, 0.5);
    int32_t startFlag = -7, stopFlag = -7;
    double start = 0, stop = 0, interval = 0;
    Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
    EXPECT_EQ(startFlag, c.stored);
    EXPECT_EQ(stopFlag, c.stored);
    EXPECT_EQ(start, 1.5);
    EXPECT_EQ(stop, 2.5);
    EXPECT_EQ(interval, 0.5);
    EXPECT_EQ(shared_card().cardRead, 1) << "Set6P leaves the read mark";
  }
  Get6P(nullptr, nullptr, nullptr, nullptr, nullptr);  // skipped
}

// Traces one date through the line and back: 27154.67161909722 is day 126 of 2024 at 16:07:07.890,
// written as 24, 126, 16, 07 and 07.890 without separators. The line keeps whole milliseconds,
// which sets the tolerance of the comparison.
TEST(Card6p, DateLineReadsBack) {
  Set6P(0, 0, 27154.67161909722, 27155.5, 60.0);
  std::string buffer(512, '#');
  Get6PCardLine(buffer.data());
  const std::string line = buffer.substr(0, 80);
  EXPECT_EQ(columns(line, 1, 15), "24126160707.890");
  EXPECT_EQ(number_in(line, 16, 20), 60.0);
  EXPECT_EQ(columns(line, 21, 21), " ");
  EXPECT_EQ(columns(line, 22, 36), "24127120000.000");
  EXPECT_EQ(columns(line, 79, 80), "6P");

  Inputcard6p card = kPreset;
  // Both marks are set to "since epoch" first, so the test passes only if reading the two dates
  // turns them off.
  card.startSinceEpoch = card.stopSinceEpoch = 1;
  vellamor::read6p(line, card);
  expect_card(card, {1, 0, 0, 27154.67161909722, 60.0, 27155.5}, kMillisecond);
}

TEST(Card6p, SinceEpochLineReadsBack) {
  const Inputcard6p kCards[] = {
      {0, 1, 1, 0.0, 360.0, 1440.0}, {0, 1, 1, -12.25, 0.5, 99999.0}, {0, 1, 0, 1.5, 30.0, 27155.5}};
  for (const auto& want : kCards) {
    SCOPED_TRACE(testing::Message() << want.startTime << " " << want.interval << " " << want.stopTime);
    const auto line = vellamor::getcard6pstr(want);
    Inputcard6p card = kPreset;
    // The text is passed with its length, so the reader must stop there by itself and may not
    // count on a terminating zero after the card.
    vellamor::read6p({line.data(), line.size()}, card);
    expect_card(card,
                {1, want.startSinceEpoch, want.stopSinceEpoch, want.startTime, want.interval, want.stopTime},
                kMillisecond);
  }
}

TEST(Card6p, FixedColumnLines) {
  // clang-format off
  const struct {
    // The preset values 5, 7 and 9 tell the outcomes apart. A number that does not parse keeps the
    // preset and its mark, a date that does not parse becomes 0.0 and is still marked as a date,
    // and a blank field reads as 0.0. An interval of "abcde" therefore leaves 7.0, while the start
    // date "9512x120000.000" gives 0.0.
    const char* name;
    std::string line;
    Inputcard6p want;
    Texts log;
  } kCases[] = {
      {"numbers", line6p("           10.5", " 60.0", "         1440.5"), {1, 1, 1, 10.5, 60.0, 1440.5}, {}},
      {"dates", line6p("95123120000.000", "   30", "95124000000.000", "anything here"),
       {1, 0, 0, 16559.5, 30.0, 16560.0}, {}},
      {"stop number with text in 37-78", line6p("95123120000.000", "   30", "           2880", "95123 junk"),
       {1, 0, 1, 16559.5, 30.0, 2880.0}, {}},
      {"start number that is no number", line6p("           1x.5", "   30", "           2880"),
       {1, 0, 1, 5.0, 30.0, 2880.0},
       {"read6p: Start time (columns 10-15) \"  1x.5\" is not a number; the value is left unchanged."}},
      {"interval that is no number", line6p("             12", "abcde", "             13"),
       {1, 1, 1, 12.0, 7.0, 13.0},
       {"read6p: Interval (columns 16-20) \"abcde\" is not a number; the value is left unchanged."}},
      {"start date that does not parse", line6p("9512x120000.000", "   30", "             13"),
       {1, 0, 1, 0.0, 30.0, 13.0},
       {"read6p: Start date (columns 1-15) \"9512x120000.000\" does not parse; the time is set to 0.0."}},
      {"stop date that does not parse", line6p("             12", "   30", "95400"),
       {1, 1, 0, 12.0, 30.0, 0.0},
       {"read6p: Stop date (columns 22-36) \"95400\" does not parse; the time is set to 0.0."}},
      {"line cut after the start: blank fields read 0", "             12", {1, 1, 1, 12.0, 0.0, 0.0}, {}},
      // A non-blank anywhere in columns 1-9 (22-30) makes the start (stop) a
      // date of columns 1-15 (22-36); from column 10 (31) on it is a number.
      {"start date beginning in column 9", line6p("        95123.5", "   30", "           2880"),
       {1, 0, 1, 16559.5, 30.0, 2880.0}, {}},
      {"start number beginning in column 10", line6p("         123456", "   30", "           2880"),
       {1, 1, 1, 123456.0, 30.0, 2880.0}, {}},
      {"stop date beginning in column 30", line6p("             12", "   30", "        95124.0"),
       {1, 1, 0, 12.0, 30.0, 16560.0}, {}},
      {"stop number beginning in column 31", line6p("             12", "   30", "         2880.5"),
       {1, 1, 1, 12.0, 30.0, 2880.5}, {}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + c.line + "\"");
    TraceLogCapture log;
    Inputcard6p card = kPreset;
    vellamor::read6p(c.line, card);
    expect_card(card, c.want);
    // The whole list of messages is compared, so a good line must log nothing and a bad field
    // exactly one message.
    EXPECT_EQ(log.texts(), c.log);
  }
}

TEST(Card6p, KeywordLines) {
  const double dtg20 = 27154.67161909722;  // 2024 day 126 16:07:07.890
  const struct {
    // Keywords are read in either case, with a blank, "=" or ":" before the value. The name
    // decides which date forms are accepted: "1995May03120000.000" is good after STOP_DTG and
    // refused after STOP_DATE. The read mark is set even for a line that changes nothing, so the
    // caller must choose which lines it passes to this routine.
    std::string line;
    Inputcard6p want;
    Texts log;
  } kCases[] = {
      {"START_SINCE_EPOCH 12.5", {1, 1, 0, 12.5, 7.0, 9.0}, {}},
      {"START_DATE = 95123", {1, 0, 0, 16559.0, 7.0, 9.0}, {}},
      {"start_date: 95123.5", {1, 0, 0, 16559.5, 7.0, 9.0}, {}},
      {"Start_Dtg 2024/126 1607 07.890", {1, 0, 0, dtg20, 7.0, 9.0}, {}},
      {"STOP_DTG=1995May03120000.000", {1, 0, 0, 5.0, 7.0, 16559.5}, {}},
      {"STOP_DATE 1995May03120000.000",
       {1, 0, 0, 5.0, 7.0, 0.0},
       {"read6pfreeform: STOP_DATE value \"1995May03120000.000\" does not parse; the time is set to 0.0."}},
      {"START_DATE nodate",
       {1, 0, 0, 0.0, 7.0, 9.0},
       {"read6pfreeform: START_DATE value \"nodate\" does not parse; the time is set to 0.0."}},
      {"INTERVAL 30", {1, 0, 0, 5.0, 30.0, 9.0}, {}},
      {"interval=45", {1, 0, 0, 5.0, 45.0, 9.0}, {}},
      {"Step: 15", {1, 0, 0, 5.0, 15.0, 9.0}, {}},
      {"STEP 20", {1, 0, 0, 5.0, 20.0, 9.0}, {}},
      {"STEP MODE: fixed", {1, 0, 0, 5.0, 7.0, 9.0}, {}},
      {"STOP_SINCE_EPOCH '2880'", {1, 0, 1, 5.0, 7.0, 2880.0}, {}},
      {"STOP_SINCE_EPOCH", {1, 0, 1, 5.0, 7.0, 0.0}, {}},
      {"STOP_SINCE_EPOCH abc",
       {1, 0, 0, 5.0, 7.0, 9.0},
       {"read6pfreeform: STOP_SINCE_EPOCH value \"abc\" is not a number; the value is left unchanged."}},
      {"NOTAKEYWORD 5", {1, 0, 0, 5.0, 7.0, 9.0}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    TraceLogCapture log;
    Inputcard6p card = kPreset;
    vellamor::read6pfreeform(c.line, card);
    expect_card(card, c.want, kMillisecond);
    EXPECT_EQ(log.texts(), c.log);
  }
}

// The card and the timing constants are global to the process, and a file load changes them. Both
// are reset before and after each test, so the tests do not depend on their order and leave
// nothing behind for those that follow.
class Card6pFile : public testing::Test {
 protected:
  void SetUp() override {
    set_shared_card(Inputcard6p{});
    vellamor::cleartcon();
  }
  void TearDown() override {
    set_shared_card(Inputcard6p{});
    vellamor::cleartcon();
  }
  TempDir dir_;
};

TEST_F(Card6pFile, LinesApplyInFileOrderReferencesFirst) {
  // The referenced file is applied first although it is named in the second line of the main file.
  // The interval then goes from 10 to 20, to 25 by the fixed-column line and to 30 by the last
  // line. Had the reference been applied where it stands, the interval would still end at 30, but
  // the start would be replaced by the same later line; the final card shows the main file's
  // values on top.
  dir_.write("ref.tcon", "START_SINCE_EPOCH 100\nINTERVAL 10\n");
  const std::string named =
      dir_.write("main.tcon", "interval 20\nTIMFIL " + dir_.file("ref.tcon") + "\n" +
                                  line6p("95123120000.000", "   25", "           2880") + "\nSTEP 30\n");
  EXPECT_EQ(VellamorLoadFile(named.c_str()), 0);
  expect_card(shared_card(), {1, 0, 1, 16559.5, 30.0, 2880.0});
}

TEST_F(Card6pFile, StepModeLineLeavesTheCardUnread) {
  // The card parser called directly marks the card as read even for such text. Here the file
  // loader has to recognise that neither line is a card line, so the card must come out exactly as
  // the default.
  const std::string named = dir_.write("main.tcon", "STEP MODE: fixed\nstep_mode: fixed\n");
  EXPECT_EQ(VellamorLoadFile(named.c_str()), 0);
  expect_card(shared_card(), Inputcard6p{});
}

TEST_F(Card6pFile, CardLineSurvivesAFile) {
  Set6P(0, 1, 27154.5, 4320.0, 15.0);
  std::string buffer(512, ' ');
  Get6PCardLine(buffer.data());
  // Overwrites the card between writing the line and loading it, so the values expected at the end
  // can only have come from the file.
  Set6P(1, 1, 0.0, 0.0, 0.0);
  const std::string named = dir_.write("card.tcon", buffer + "\n");
  EXPECT_EQ(VellamorLoadFile(named.c_str()), 0);
  expect_card(shared_card(), {1, 0, 1, 27154.5, 15.0, 4320.0}, kMillisecond);
}

TEST(Card6pThreads, ReadersSeeWholeCards) {
  // Writers store cards whose three values are equal; readers must never see
  // values of two different stores.
  Set6P(1, 1, 0.0, 0.0, 0.0);
  std::atomic<bool> running{true};
  std::atomic<int> mixed{0};
  std::vector<std::jthread> threads;
  for (int writer = 0; writer < 2; ++writer) {
    // The writer's number is captured by value because the loop variable changes and then goes out
    // of scope while the thread runs. Each call stores one number three times, and the offset of a
    // million keeps the two writers' numbers apart.
    threads.emplace_back([&, writer] {
      for (int i = 0; running; ++i) Set6P(1, 1, writer * 1e6 + i, writer * 1e6 + i, writer * 1e6 + i);
    });
  }
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        int32_t startFlag = 0, stopFlag = 0;
        double start = 0, stop = 0, interval = 0;
        Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
        if (start != stop || stop != interval) ++mixed;
        std::string line(512, ' ');
        Get6PCardLine(line.data());
        // Columns 10-15 and 31-36 hold the start and the stop as numbers of the same width. Equal
        // values give equal text, so a difference means that the line was built from two stores.
        if (line.substr(9, 6) != line.substr(30, 6)) ++mixed;
      }
    });
  }
  // The first two threads write and the last two read. The readers are joined while the writers
  // still run, so that their reads meet concurrent stores; only then are the writers told to stop,
  // and clearing the vector joins them before the count is read.
  threads[2].join();
  threads[3].join();
  running = false;
  threads.clear();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
