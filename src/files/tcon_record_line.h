// SPDX-License-Identifier: BSD-3-Clause
// The saved timing-constants file: its header block and the 80-column record
// line of one record, with what the line could not hold.
//
// A record line is a line of record type 4, whose columns, written forms and
// decimals are those of files/record_layouts.h (year, day of year, the date
// "DD-Mon-YY", TAI-UTC in whole seconds, UT1-UTC, rate in ms/day, polar
// motion). The header block documents that layout; the checks below hold
// its column lines and titles to the table.
#ifndef VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H
#define VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "files/record_layouts.h"
#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor::detail {

inline constexpr std::size_t kRecordLineLength = kRecordColumns;
using RecordLine = std::array<char, kRecordLineLength>;

inline constexpr int kLeadingEmptyLines = 3;

// Line 14 quotes the two letters with typographic marks, written as UTF-8:
// U+201C is E2 80 9C, U+201D is E2 80 9D; the closing mark after ZP is the
// plain ASCII quotation mark.
inline constexpr std::array<std::string_view, 18> kHeaderLines{
    "*** KORVEX Print Record Format ***",
    "*=================================",
    "* Col    Format Description",
    "* 1      Blank  Blank",
    "* 2-3    I2     Year (Broadcast Time), where;",
    "*               yy = 50-99 for years 1950-1999 or",
    "*               yy = 00-49 for years 2000-2049",
    "* 6-8    I3     Day of Year (Broadcast Time)",
    "* 22-24  D3.0   TAI-UTC (seconds)",
    "* 27-34  D8.0   UT1-UTC (seconds)",
    "* 37-42  F6.0   UT1-UTC rate (m-sec/day)",
    "* 46-52  D7.0   Polar motion X (arc-sec)",
    "* 56-62  D7.0   Polar motion Y (arc-sec)",
    "* 79-80  A2     Anything EXCEPT \xE2\x80\x9CTP\xE2\x80\x9D or \xE2\x80\x9CZP\"",
    "*=============================================================",
    "*YY  DDD           TAI-UTC UT1-UTC UT1-UTC   POLAR X   POLAR Y",
    "*                                   RATE                      ",
    "*=============================================================",
};

// The lengths of the header lines, in bytes.
inline constexpr std::array<std::size_t, 18> kHeaderLineLengths{34, 34, 27, 21, 45, 49, 46, 44, 33,
                                                                33, 40, 40, 40, 50, 62, 62, 62, 62};
constexpr bool header_lines_have_their_lengths() {
  for (std::size_t i = 0; i < kHeaderLines.size(); ++i) {
    if (kHeaderLines[i].size() != kHeaderLineLengths[i]) return false;
  }
  return true;
}
static_assert(header_lines_have_their_lengths());

// The column lines (5, 8-14) give the columns and widths of the record
// fields, and the titles of lines 16-17 stand over the fields they name
// ("RATE" under the second UT1-UTC): all held to the record layout.
namespace header_checks {

constexpr std::size_t read_number(std::string_view text, std::size_t& pos) noexcept {
  std::size_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    value = value * 10 + (text[pos] - '0');
  return value;
}

// A line "* 27-34  D8.0   ..." documents columns first-last and a format
// (one letter) of width columns.
constexpr bool documents(std::string_view line, std::size_t first, std::size_t last,
                         std::size_t width) noexcept {
  if (!line.starts_with("* ")) return false;
  std::size_t pos = 2;
  const std::size_t documentedFirst = read_number(line, pos);
  if (pos >= line.size() || line[pos] != '-') return false;
  const std::size_t documentedLast = read_number(line, ++pos);
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) return false;
  const std::size_t documentedWidth = read_number(line, ++pos);  // past the format letter
  return documentedFirst == first && documentedLast == last && documentedWidth == width;
}

consteval bool documents(std::string_view line, RecordQuantity quantity) {
  const RecordField& field = field_of(kType4Layout, quantity);
  return documents(line, field.first, field.last, field.width());
}

// A column title starts over its field or overlaps it.
constexpr std::size_t title_column(std::size_t line, std::string_view title, bool last = false) noexcept {
  return (last ? kHeaderLines[line].rfind(title) : kHeaderLines[line].find(title)) + 1;
}
consteval bool overlaps(std::size_t first, std::size_t width, RecordQuantity quantity) {
  const RecordField& field = field_of(kType4Layout, quantity);
  return first <= field.last && field.first <= first + width - 1;
}

static_assert(documents(kHeaderLines[4], RecordQuantity::kYear) &&
              documents(kHeaderLines[7], RecordQuantity::kDayOfYear) &&
              documents(kHeaderLines[8], RecordQuantity::kTaiMinusUtc) &&
              documents(kHeaderLines[9], RecordQuantity::kUt1MinusUtc) &&
              documents(kHeaderLines[10], RecordQuantity::kUt1Rate) &&
              documents(kHeaderLines[11], RecordQuantity::kPolarX) &&
              documents(kHeaderLines[12], RecordQuantity::kPolarY));
// "* 79-80  A2     Anything EXCEPT TP or ZP": the unit letters of type 2.
static_assert(documents(kHeaderLines[13], kType2Marks[0].column, kType2Marks[1].column, 2));
static_assert(title_column(15, "YY") == field_of(kType4Layout, RecordQuantity::kYear).first &&
              title_column(15, "DDD") == field_of(kType4Layout, RecordQuantity::kDayOfYear).first &&
              title_column(15, "POLAR X") == field_of(kType4Layout, RecordQuantity::kPolarX).first &&
              title_column(15, "POLAR Y") == field_of(kType4Layout, RecordQuantity::kPolarY).first &&
              title_column(16, "RATE") == field_of(kType4Layout, RecordQuantity::kUt1Rate).first);
// The rules and titles of lines 15-18 reach as far as the last field.
static_assert(kHeaderLines[14].size() == field_of(kType4Layout, RecordQuantity::kPolarY).last &&
              kHeaderLines[15].size() == kHeaderLines[14].size());
static_assert(overlaps(title_column(15, "TAI-UTC"), 7, RecordQuantity::kTaiMinusUtc) &&
              overlaps(title_column(15, "UT1-UTC"), 7, RecordQuantity::kUt1MinusUtc) &&
              overlaps(title_column(15, "UT1-UTC", true), 7, RecordQuantity::kUt1Rate));

}  // namespace header_checks

inline constexpr std::string_view kEmptyTableLine = "*** No timing constants file/record was loaded ***";
static_assert(kEmptyTableLine.size() == 50);

// What a record line could not hold exactly (bits of RecordLineResult::losses).
enum RecordLoss : uint32_t {
  kLossEpochNotFinite = 1u << 0,     // date fields written as asterisks
  kLossEpochOutOfRange = 1u << 1,    // beyond the calendar: date fields asterisks
  kLossBefore1956 = 1u << 2,         // written as 1 January 1956
  kLossYearOutsideWindow = 1u << 3,  // two-digit year reads back 100 years off
  kLossTimeOfDay = 1u << 4,          // only the day is written
  kLossMonth13 = 1u << 5,            // day 366 of 2100 in the split: "***"
  kLossTaiFraction = 1u << 6,        // TAI-UTC cut to whole seconds
  kLossTaiAsterisks = 1u << 7,
  kLossUt1Asterisks = 1u << 8,
  kLossRateAsterisks = 1u << 9,
  kLossPolarXAsterisks = 1u << 10,
  kLossPolarYAsterisks = 1u << 11,
};

struct RecordLineResult {
  RecordLine line;
  uint32_t losses = 0;
  int32_t year = 0;       // four-digit year of the written date (0 when asterisks)
  int32_t dayOfYear = 0;  // whole day of year written
};

// Exported for the tests, the benchmarks and the command (which checks an
// import's lines before writing them); not part of the interface.
// The record line of one record (all 80 characters, no line end).
VELLAMOR_API RecordLineResult format_record_line(const Tconstrecord& record) noexcept;

// The same line and losses with every field written by the plain routine
// for it, one after another, where the writer takes the four number fields
// together (SSE2) and repeats the TAI-UTC text of the line before: for the
// tests, which compare the two.
VELLAMOR_API RecordLineResult format_record_line_one_field_at_a_time(const Tconstrecord& record) noexcept;

// Writes the record lines of a table one after another, each as
// format_record_line writes it. A record on the day of the line before, or
// on the next day in the same month, takes its date from that line instead
// of having its epoch split again; in a daily table that is every line but
// the first of each month.
class RecordLineWriter {
 public:
  // The 80 characters of record's line at line; returns the RecordLoss bits.
  VELLAMOR_API uint32_t write(const Tconstrecord& record, char* line) noexcept;

  // Called by write_lines for each line with losses: the record's index in
  // the span and the RecordLoss bits.
  using LossReport = void (*)(void* context, std::size_t index, uint32_t losses);
  static constexpr std::size_t kLineBytes = kRecordLineLength + 1;  // a line and its line feed
  // The lines of records one after another at text, each followed by a line
  // feed (kLineBytes a record), as write writes them one by one.
  VELLAMOR_API void write_lines(std::span<const Tconstrecord> records, char* text, LossReport report,
                                void* context) noexcept;
  // The date of the last line: four-digit year and whole day of year (0 and
  // 0 when it was written as asterisks).
  int32_t year() const noexcept { return date_.year; }
  int32_t day_of_year() const noexcept { return date_.dayOfYear; }

 private:
  struct LineDate {
    double dayStart = std::numeric_limits<double>::quiet_NaN();  // the day written; NaN: none
    int32_t year = 0;
    int32_t dayOfYear = 0;
    int32_t month = 0;  // 1..12; anything else is written as asterisks
    int32_t dayOfMonth = 0;
    int32_t lastDayOfMonth = 0;  // the day of year that ends the month; 0: no month
    RecordLine text{};           // the columns of year and month as written
    uint32_t losses = 0;         // those of the date alone
  };
  // The TAI-UTC text of the last line, for the next line of the same value.
  struct LineTai {
    bool known = false;
    uint64_t bits = 0;           // the value's bits
    std::array<char, 3> text{};  // the field's columns
    uint32_t losses = 0;
  };
  void put_date(char* line, double epoch, uint32_t& losses) noexcept;
  void put_date_text() noexcept;
  void put_tai(char* line, double taiMinusUTC, uint32_t& losses) noexcept;
  uint32_t write_line(const Tconstrecord& record, char* line) noexcept;

  friend RecordLineResult format_record_line_one_field_at_a_time(const Tconstrecord& record) noexcept;

  LineDate date_;
  LineTai tai_;
};

// "what was lost" for the error line of a record with losses != 0, e.g.
// "time of day dropped; TAI-UTC 32.9 cut to 32".
VELLAMOR_API std::string describe_record_losses(const Tconstrecord& record, const RecordLineResult& result);

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H
