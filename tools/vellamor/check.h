// SPDX-License-Identifier: BSD-3-Clause
// Line-by-line validation of a timing-constants file: what the reader would
// reject, what it would silently pass over, and what it would take although
// it cannot be right.
//
// A problem either stops a load (a record line that cannot be read, a record
// line that ends the file without its line feed, a referenced file that
// cannot be opened or read) or is a fault in the data the load would keep: a
// line of no known kind (the reader passes it over, so a record damaged in
// its layout is lost unnoticed), a TAB or carriage return inside a line (the
// reader counts it as one column, so the fields after it are not where they
// look), epochs out of order or repeated, a TAI-UTC that is not whole (from
// 1972 on) or changes by other than one second, or at another instant than
// 0h UTC on the first day of a month, and values no Earth rotation gives:
// |UT1-UTC| above 1 s (from 1972 on), a rate beyond 10 ms/day, polar motion
// beyond 1 arcsec, TAI-UTC below 0 or above 100 s.
//
// What only the records of a file together show:
//  - in a daily series (nine in ten steps between records of one day, at
//    least kShortestDailySeries records), missing days: a step of more than a
//    day after which the daily records go on, or that ends before the last
//    EOP day the importer recorded;
//  - between records one day apart, a change of UT1-UTC beyond
//    kLargestDailyStep that no change of TAI-UTC explains (a leap second
//    moves UT1-UTC by exactly the change of TAI-UTC);
//  - a TAI-UTC that disagrees with a leap-second list (from its first entry
//    to its expiry): each run of such records once, at its first record.
//
// The files that "TIMCON"/"TIMFIL" lines name are checked as well, where the
// line stands, each under its own name and once however often it is named;
// a reference line inside a referenced file is a problem, as the reader
// passes it over. Problems are handed to a sink as they are found, in line
// order (the records of a file are read ahead for the findings that need
// several of them), so a check keeps no more than one file's text and its
// records in memory:
//
//   check_timing_constants(text, "top.tcon", [](const CheckProblem& p) { print(p); });
//   CheckReport report = check_timing_constants(text);  // collected, for small texts
#ifndef VELLAMOR_TOOLS_VELLAMOR_CHECK_H
#define VELLAMOR_TOOLS_VELLAMOR_CHECK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellamor::cli {

struct CheckProblem {
  std::string file;  // the checked file's name, or the name a reference line gives
  int64_t line = 0;  // 1-based
  std::string message;
  bool stopsLoad = false;   // loading the file fails here
  bool lostOnLoad = false;  // the reader passes the line over without a message
  bool referenced = false;  // on a reference line or in a referenced file: a load meets it
                            // before any record of the checked file
};

using ProblemSink = std::function<void(const CheckProblem&)>;

// The records the checked file and the files it references hold.
struct CheckTotals {
  int64_t records = 0;
  int64_t referencedRecords = 0;       // of them, in referenced files
  std::optional<double> firstDs50UTC;  // smallest and largest record epoch
  std::optional<double> lastDs50UTC;
};

struct CheckReport : CheckTotals {
  std::vector<CheckProblem> problems;  // in the order found: line order, a reference's where it stands
};

// The leap seconds a file is checked against: TAI-UTC from each epoch on.
struct LeapSecondReference {
  std::string name;  // for the messages: "the leap-second list of the built-in data", a file name
  std::vector<std::pair<double, double>> taiMinusUTCFrom;  // (ds50 UTC, s), ascending
  std::optional<double> validUntilDs50;                    // the list's expiry
};

// Plausibility limits.
inline constexpr double kLargestUt1MinusUTC = 1.0;    // s; UTC is kept within 0.9 s of UT1
inline constexpr double kLargestUt1Rate = 0.010;      // s/day; the day's length differs by a few ms
inline constexpr double kLargestPolarMotion = 1.0;    // arcsec; the pole wanders within some 0.6"
inline constexpr double kLargestTaiMinusUTC = 100.0;  // s
inline constexpr double kLargestDailyStep = 0.010;    // s; UT1-UTC changes by a few ms a day
inline constexpr int64_t kShortestDailySeries = 30;   // records

// At most this many problems of one file are listed; beyond them the
// command counts.
inline constexpr int64_t kListedProblemsPerFile = 1000;

// Checks text, the content of the file named file, handing each problem to
// sink as it is found; TAI-UTC against leapSeconds when given.
CheckTotals check_timing_constants(std::string_view text, std::string_view file, const ProblemSink& sink,
                                   const LeapSecondReference* leapSeconds = nullptr);
// The same, every problem collected.
CheckReport check_timing_constants(std::string_view text, std::string_view file = {},
                                   const LeapSecondReference* leapSeconds = nullptr);

// The problem a load of the file meets first and stops at, in the load's
// order (referenced files first, then the file's own records); none when
// the file loads.
std::optional<CheckProblem> first_load_failure(std::string_view text, std::string_view file);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CHECK_H
