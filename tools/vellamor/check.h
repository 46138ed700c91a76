// Line-by-line validation of a timing-constants file: what the reader would
// reject, what it would silently pass over, and what it would take although
// it cannot be right.
//
// A problem either stops a load (a record line that cannot be read, a
// referenced file that cannot be opened) or is a fault in the data the load
// would keep: a line of no known kind (the reader passes it over, so a record
// damaged in its layout is lost unnoticed), epochs out of order or repeated,
// a TAI-UTC that is not whole (from 1972 on) or changes by other than one
// second, or at another instant than 0h UTC on the first day of a month, and
// values no Earth rotation gives: |UT1-UTC| above 1 s (from 1972 on), a rate
// beyond 10 ms/day, polar motion beyond 1 arcsec, TAI-UTC below 0 or above
// 100 s.
#ifndef VELLAMOR_TOOLS_VELLAMOR_CHECK_H
#define VELLAMOR_TOOLS_VELLAMOR_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamor::cli {

struct CheckProblem {
  int64_t line = 0;  // 1-based
  std::string message;
  bool stopsLoad = false;  // loading the file fails here
};

struct CheckReport {
  std::vector<CheckProblem> problems;  // in line order
  int64_t records = 0;
  std::optional<double> firstDs50UTC;  // smallest and largest record epoch
  std::optional<double> lastDs50UTC;
};

// Plausibility limits.
inline constexpr double kLargestUt1MinusUTC = 1.0;  // s; UTC is kept within 0.9 s of UT1
inline constexpr double kLargestUt1Rate = 0.010;    // s/day; the day's length differs by a few ms
inline constexpr double kLargestPolarMotion = 1.0;  // arcsec; the pole wanders within some 0.6"
inline constexpr double kLargestTaiMinusUTC = 100.0;  // s

CheckReport check_timing_constants(std::string_view text);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CHECK_H
