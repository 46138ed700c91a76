// Line-by-line validation of a timing-constants file: what the reader would
// reject, what it would silently pass over, and what it would take although
// it cannot be right.
//
// A problem either stops a load (a record line that cannot be read, a
// referenced file that cannot be opened) or is a fault in the data the load
// would keep: a line of no known kind (the reader passes it over, so a record
// damaged in its layout is lost unnoticed), a TAB or carriage return inside a
// line (the reader counts it as one column, so the fields after it are not
// where they look), epochs out of order or repeated, a TAI-UTC that is not
// whole (from 1972 on) or changes by other than one second, or at another
// instant than 0h UTC on the first day of a month, and values no Earth
// rotation gives: |UT1-UTC| above 1 s (from 1972 on), a rate beyond
// 10 ms/day, polar motion beyond 1 arcsec, TAI-UTC below 0 or above 100 s.
//
// What only the records together show:
//  - in a daily series (nine in ten steps between records of one day, at
//    least kShortestDailySeries records), missing days: a step of more than a
//    day after which the daily records go on, or that ends before the last
//    EOP day the importer recorded;
//  - between records one day apart, a change of UT1-UTC beyond
//    kLargestDailyStep that no change of TAI-UTC explains (a leap second
//    moves UT1-UTC by exactly the change of TAI-UTC);
//  - a TAI-UTC that disagrees with a leap-second list (from its first entry
//    to its expiry): each run of such records once.
#ifndef VELLAMOR_TOOLS_VELLAMOR_CHECK_H
#define VELLAMOR_TOOLS_VELLAMOR_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellamor::cli {

struct CheckProblem {
  int64_t line = 0;  // 1-based
  std::string message;
  bool stopsLoad = false;   // loading the file fails here
  bool lostOnLoad = false;  // the reader passes the line over without a message
};

struct CheckReport {
  std::vector<CheckProblem> problems;  // in line order
  int64_t records = 0;
  std::optional<double> firstDs50UTC;  // smallest and largest record epoch
  std::optional<double> lastDs50UTC;
};

// The leap seconds a file is checked against: TAI-UTC from each epoch on.
struct LeapSecondReference {
  std::string name;  // for the messages: "the leap-second list of the built-in data", a file name
  std::vector<std::pair<double, double>> taiMinusUTCFrom;  // (ds50 UTC, s), ascending
  std::optional<double> validUntilDs50;                    // the list's expiry
};

// Plausibility limits.
inline constexpr double kLargestUt1MinusUTC = 1.0;  // s; UTC is kept within 0.9 s of UT1
inline constexpr double kLargestUt1Rate = 0.010;    // s/day; the day's length differs by a few ms
inline constexpr double kLargestPolarMotion = 1.0;  // arcsec; the pole wanders within some 0.6"
inline constexpr double kLargestTaiMinusUTC = 100.0;  // s
inline constexpr double kLargestDailyStep = 0.010;    // s; UT1-UTC changes by a few ms a day
inline constexpr int64_t kShortestDailySeries = 30;   // records

CheckReport check_timing_constants(std::string_view text, const LeapSecondReference* leapSeconds = nullptr);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CHECK_H
