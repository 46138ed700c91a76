// Line-by-line validation of a timing-constants file: what the reader would
// reject, what it would silently pass over, and what it would take although
// it cannot be right.
//
// A problem either stops a load (a record line that cannot be read, a record
// line that ends the file without its line feed, a referenced file that
// cannot be opened or read) or is a fault in the data the load would keep: a
// line of no known kind (the reader passes it over, so a record damaged in
// its layout is lost unnoticed), epochs out of order or repeated, a TAI-UTC
// that is not whole (from 1972 on) or changes by other than one second, or at
// another instant than 0h UTC on the first day of a month, and values no
// Earth rotation gives: |UT1-UTC| above 1 s (from 1972 on), a rate beyond
// 10 ms/day, polar motion beyond 1 arcsec, TAI-UTC below 0 or above 100 s.
//
// The files that "TIMCON"/"TIMFIL" lines name are checked as well, where the
// line stands, each under its own name and once however often it is named;
// a reference line inside a referenced file is a problem, as the reader
// passes it over. Problems are handed to a sink as they are found, so a
// check keeps no more than one file's text in memory:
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
#include <vector>

namespace vellamor::cli {

struct CheckProblem {
  std::string file;  // the checked file's name, or the name a reference line gives
  int64_t line = 0;  // 1-based
  std::string message;
  bool stopsLoad = false;    // loading the file fails here
  bool referenced = false;   // on a reference line or in a referenced file: a load meets it
                             // before any record of the checked file
};

using ProblemSink = std::function<void(const CheckProblem&)>;

// The records the checked file and the files it references hold.
struct CheckTotals {
  int64_t records = 0;
  int64_t referencedRecords = 0;  // of them, in referenced files
  std::optional<double> firstDs50UTC;  // smallest and largest record epoch
  std::optional<double> lastDs50UTC;
};

struct CheckReport : CheckTotals {
  std::vector<CheckProblem> problems;  // in the order found: line order, a reference's where it stands
};

// Plausibility limits.
inline constexpr double kLargestUt1MinusUTC = 1.0;  // s; UTC is kept within 0.9 s of UT1
inline constexpr double kLargestUt1Rate = 0.010;    // s/day; the day's length differs by a few ms
inline constexpr double kLargestPolarMotion = 1.0;  // arcsec; the pole wanders within some 0.6"
inline constexpr double kLargestTaiMinusUTC = 100.0;  // s

// At most this many problems of one file are listed; beyond them the
// command counts.
inline constexpr int64_t kListedProblemsPerFile = 1000;

// Checks text, the content of the file named file, handing each problem to
// sink as it is found.
CheckTotals check_timing_constants(std::string_view text, std::string_view file, const ProblemSink& sink);
// The same, every problem collected.
CheckReport check_timing_constants(std::string_view text, std::string_view file = {});

// The problem a load of the file meets first and stops at, in the load's
// order (referenced files first, then the file's own records); none when
// the file loads.
std::optional<CheckProblem> first_load_failure(std::string_view text, std::string_view file);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CHECK_H
