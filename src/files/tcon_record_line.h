// The saved timing-constants file: its header block and the 80-column record
// line of one record, with what the line could not hold.
//
// Record line columns (1-based):
//   2-3 year mod 100, 6-8 day of year, 12-20 "DD-Mon-YY", 22-24 TAI-UTC
//   (whole seconds), 27-34 UT1-UTC (s, 5 decimals), 37-42 rate (ms/day,
//   3 decimals), 46-52 polar X, 56-62 polar Y (arcsec, 4 decimals).
// The decimal points of UT1-UTC and rate stand in columns 29 and 39 and the
// hyphen in column 14, which is how the reader recognises the line.
#ifndef VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H
#define VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor::detail {

inline constexpr std::size_t kRecordLineLength = 80;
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

// The lengths of the header lines, in bytes, and the column titles of line
// 16 over the columns they name ("RATE" of line 17 under the second UT1-UTC).
inline constexpr std::array<std::size_t, 18> kHeaderLineLengths{34, 34, 27, 21, 45, 49, 46, 44, 33,
                                                                 33, 40, 40, 40, 50, 62, 62, 62, 62};
constexpr bool header_lines_have_their_lengths() {
  for (std::size_t i = 0; i < kHeaderLines.size(); ++i) {
    if (kHeaderLines[i].size() != kHeaderLineLengths[i]) return false;
  }
  return true;
}
static_assert(header_lines_have_their_lengths());
static_assert(kHeaderLines[15].find("YY") == 1 && kHeaderLines[15].find("DDD") == 5 &&
              kHeaderLines[15].find("TAI-UTC") == 19 && kHeaderLines[15].find("UT1-UTC") == 27 &&
              kHeaderLines[15].rfind("UT1-UTC") == 35 && kHeaderLines[15].find("POLAR X") == 45 &&
              kHeaderLines[15].find("POLAR Y") == 55 && kHeaderLines[16].find("RATE") == 36);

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

// Exported for the tests and benchmarks only; not part of the interface.
// The record line of one record (all 80 characters, no line end).
VELLAMOR_API RecordLineResult format_record_line(const Tconstrecord& record) noexcept;

// "what was lost" for the error line of a record with losses != 0, e.g.
// "time of day dropped; TAI-UTC 32.9 cut to 32".
VELLAMOR_API std::string describe_record_losses(const Tconstrecord& record, const RecordLineResult& result);

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_TCON_RECORD_LINE_H
