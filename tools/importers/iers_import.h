// SPDX-License-Identifier: BSD-3-Clause
// Importers for the files the IERS and the time services publish, and their
// combination into timing-constants records.
//
// Inputs:
//  - the NTP leap-second list ("leap-seconds.list"): TAI-UTC from each leap
//    second on, the list's last update ("#$") and expiry ("#@") as NTP
//    seconds since 1900-01-01 00:00, and the SHA-1 hash ("#h"), which is
//    checked against the data;
//  - the IERS EOP C04 series (daily polar motion and UT1-UTC, all observed)
//    in both layouts in use: "14 C04" (eopc04_IAU2000.62-now, a free-text
//    header) and "20 C04" (eopc04.1962-now, "#" header lines ending in the
//    Fortran format and the column names);
//  - the IERS finals2000A series (Bulletin A values; the I/P flags tell
//    observed from predicted values and are kept, with the error column of
//    UT1-UTC).
// combine_timing_constants makes one Tconstrecord per day, at 0h UTC, from
// 1972-01-01 (or the first EOP day after it) to the last EOP day, from one
// series or several: each day comes from the first series given that holds
// it. Epochs are ds50 (days since 1950 January 0.0, UTC): ds50 = MJD - 33281.
// The record's ut1Rate (s/day) is the change of UT1-UTC to the next day with
// any leap second in between removed, so that ut1MinusUTC + ut1Rate *
// (t - ds50UTC) is the linear interpolation between the daily values, across
// the junction of two series as well. The last day has no next one: its rate
// is the mean of the last kExtrapolationRateDays days, the rate that the
// back-test below found best for carrying UT1 on beyond the data.
//
// Every routine returns an ImportResult: the value and the diagnostics, each
// naming file, line and what was wrong. When any diagnostic is an error,
// ok() is false and the value is left empty: nothing half-imported comes back.
// No exception leaves these routines except std::bad_alloc.
//
//   namespace imp = vellamor::importers;
//   auto leap = imp::read_leap_seconds_list("leap-seconds.list");
//   auto c04 = imp::read_eop_file("eopc04.1962-now");    // either C04 or finals2000A
//   auto finals = imp::read_eop_file("finals2000A.data");
//   const imp::EopSeries both[] = {c04.value, finals.value};  // C04 first: it wins where both hold a day
//   auto table = imp::combine_timing_constants(leap.value, both);
//
//   auto all = imp::import_timing_constants("leap-seconds.list", {"eopc04.1962-now", "finals2000A.data"});
//   for (const auto& d : all.diagnostics) std::cerr << imp::format_diagnostic(d) << '\n';
//   if (all.ok()) vellamor::updatetconarr(all.value.records);
#ifndef VELLAMOR_TOOLS_IMPORTERS_IERS_IMPORT_H
#define VELLAMOR_TOOLS_IMPORTERS_IERS_IMPORT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/day_numbers.h"
#include "common/diagnostics.h"
#include "vellamor/tcon.h"

namespace vellamor::importers {

// ---- Day counts and diagnostics (tools/common) ----

using tools::ds50_from_mjd;
using tools::ds50_from_ntp;
using tools::kMjdOf1972;
using tools::kMjdOfNtpEpoch;
using tools::kSecondsPerDay;

using tools::Diagnostic;
using tools::format_diagnostic;
using tools::has_errors;
using tools::kMaxErrorsPerFile;
using tools::Severity;

// ---- Results ----

template <typename Value>
struct ImportResult {
  Value value{};                        // empty unless ok()
  std::vector<Diagnostic> diagnostics;  // errors and warnings, in input order
  bool ok() const noexcept { return !has_errors(diagnostics); }
};

// Called now and then while a file is read, and once more at its end with
// linesDone == linesTotal; the command draws its progress bar with it.
using ProgressCallback = std::function<void(std::size_t linesDone, std::size_t linesTotal)>;

// ---- The NTP leap-second list ----

struct LeapSecond {
  int64_t ntpSeconds = 0;   // the instant from which it holds, NTP seconds (0h UTC of a day)
  int32_t mjd = 0;          // that day as a Modified Julian Date
  int32_t taiMinusUTC = 0;  // s, in force from that instant on
  int64_t line = 0;         // where it stands in the file
};

struct LeapSecondList {
  std::string file;
  std::vector<LeapSecond> entries;    // ascending, at least one
  std::optional<int64_t> updatedNtp;  // "#$": last update of the list
  std::optional<int64_t> expiresNtp;  // "#@": the list is not valid after this instant
  bool hashVerified = false;          // a "#h" line was present and matched the data
};

struct LeapSecondOptions {
  // A list without "#h" line is an error (a cut-off file loses its last
  // lines, hash included); false makes it a warning.
  bool requireHash = true;
};

// The TAI-UTC in force at 0h UTC of the day mjd; none before the first entry.
std::optional<int32_t> tai_minus_utc_on(const LeapSecondList& list, int32_t mjd) noexcept;

ImportResult<LeapSecondList> parse_leap_seconds_list(std::string_view text, std::string_view fileName,
                                                     const LeapSecondOptions& options = {});
ImportResult<LeapSecondList> read_leap_seconds_list(const std::filesystem::path& file,
                                                    const LeapSecondOptions& options = {});

// ---- Daily Earth orientation series ----

// The 14 C04 layout (2014-2022), the 20 C04 layout (since 2023) and finals2000A.
enum class EopFormat { c04_14, c04_20, finals2000A };

// "EOP 14 C04", "EOP 20 C04", "finals2000A".
std::string_view eop_format_name(EopFormat format) noexcept;

struct EopDay {
  int32_t mjd = 0;              // the day, values at 0h UTC
  double polarX = 0.0;          // arcsec
  double polarY = 0.0;          // arcsec
  double ut1MinusUTC = 0.0;     // s
  double ut1Error = 0.0;        // s, the series' own error of UT1-UTC (finals2000A); 0 when not read
  bool polarPredicted = false;  // finals2000A flag "P" for polar motion
  bool ut1Predicted = false;    // finals2000A flag "P" for UT1-UTC
  int64_t line = 0;             // where it stands in the file
};

struct EopSeries {
  std::string file;
  EopFormat format = EopFormat::c04_14;
  std::vector<EopDay> days;  // consecutive days, ascending, at least one
};

// Last day whose polar motion and UT1-UTC are both observed; none when
// every day holds a prediction.
std::optional<int32_t> last_observed_mjd(const EopSeries& series) noexcept;
// Last day holding a predicted value; none when the series is all observed.
std::optional<int32_t> last_predicted_mjd(const EopSeries& series) noexcept;

// 14 C04 layout: a free-text header, then one line per day (year, month,
// day, MJD, x, y, UT1-UTC, LOD, ... in fixed columns).
ImportResult<EopSeries> parse_eop_c04(std::string_view text, std::string_view fileName,
                                      const ProgressCallback& progress = {});
// 20 C04 layout: header lines starting with "#", among them the Fortran
// format of the day lines, which must be kC04_20Format (the reader's columns
// follow from it); then one line per day (year, month, day, hour, MJD with
// decimals, x, y, UT1-UTC, ...). Every day is sampled at 0h UTC.
inline constexpr std::string_view kC04_20Format =
    "format(4(i4),f10.2,2(f12.6),f12.7,2(f12.6),2(f12.6),f12.7,2(f12.6),f12.7,2(f12.6),2(f12.6),f12.7)";
ImportResult<EopSeries> parse_eop_c04_20(std::string_view text, std::string_view fileName,
                                         const ProgressCallback& progress = {});
// finals2000A layout: one 187-column line per day, no header. Trailing lines
// that carry only the date (beyond the prediction span) are passed over.
// The Bulletin A values are taken; they cover observed and predicted days.
ImportResult<EopSeries> parse_finals2000a(std::string_view text, std::string_view fileName,
                                          const ProgressCallback& progress = {});
// Tells the three layouts apart by the first non-blank line: a "#" header
// line starts 20 C04, a finals2000A day line starts finals2000A, anything
// else (the free-text header or a day line) is 14 C04.
EopFormat detect_eop_format(std::string_view text) noexcept;
ImportResult<EopSeries> parse_eop(std::string_view text, std::string_view fileName,
                                  const ProgressCallback& progress = {});
ImportResult<EopSeries> read_eop_file(const std::filesystem::path& file, const ProgressCallback& progress = {});

// ---- Timing-constants records ----

// Two series that differ by more than this at their junction do not give
// the same quantity (C04 and Bulletin A agree to 0.4 ms since 1992).
inline constexpr double kLargestJunctionStep = 0.002;  // s
// The last record's rate is the mean change of UT1-TAI over this many days
// before it (all of them when the series is shorter): the rate that the
// back-test below gives the smallest error beyond the data.
inline constexpr int32_t kExtrapolationRateDays = 365;

struct CombineOptions {
  int32_t firstMjd = kMjdOf1972;  // no record before this day
};

// Where the days of one series end and those of the next begin.
struct SeriesJunction {
  int32_t firstMjd = 0;        // the first day taken from the next series
  std::size_t fromSeries = 0;  // indexes into the series given
  std::size_t toSeries = 0;
  double ut1Step = 0.0;          // s, next minus previous: see combine_timing_constants
  bool measuredOnOneDay = true;  // false: against the previous series' last rate
};

// What one series gave.
struct SeriesUse {
  std::string file;
  EopFormat format = EopFormat::c04_14;
  int32_t firstMjd = 0;  // the series' own span
  int32_t lastMjd = 0;
  int32_t daysTaken = 0;
  std::optional<int32_t> firstTakenMjd;  // none when every day came from another series
  std::optional<int32_t> lastTakenMjd;
};

// The error of UT1-UTC the series gives for a predicted day.
struct PredictionError {
  int32_t mjd = 0;
  double ut1Error = 0.0;  // s
};

struct TimingConstantsImport {
  // One record per EOP day, then one for each leap second of the list
  // after the last EOP day (its UT1-UTC extrapolated with the last rate).
  std::vector<Tconstrecord> records;
  double lastEopDs50UTC = 0.0;  // the last EOP day
  int32_t extrapolatedRecords = 0;
  std::optional<double> leapListUpdatedDs50;
  std::optional<double> leapListExpiryDs50;
  std::optional<double> lastObservedDs50;         // the last day with observed values only
  std::optional<double> lastPredictedDs50;        // the last day with a predicted value
  std::vector<SeriesUse> sources;                 // one per series, in the order given
  std::vector<SeriesJunction> junctions;          // in day order
  double extrapolationRate = 0.0;                 // s/day, the last record's rate
  int32_t extrapolationRateDays = 0;              // the days it is the mean over (0: a single day)
  std::vector<PredictionError> predictionErrors;  // every predicted day, ascending
};

// Checks what only the inputs together show: a day before the list's first
// entry; days between the series that no series holds; UT1-UTC of an
// observed day outside (-1 s, +1 s) (a warning for predictions); a
// day-to-day change of UT1-UTC, leap seconds removed, of 10 ms or more,
// which means the series and the list disagree on a leap second; and, at
// each junction, the step of UT1-UTC between the two series: the larger of
// their differences on the last day of the first and the first day of the
// next, where the other series holds that day too, else the next series'
// first value against the first series' last value carried on one day at
// its last rate. A step beyond kLargestJunctionStep is an error. Predicted
// days of one series that come before observed ones of another (the order
// given puts the prediction first) get a warning.
ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             std::span<const EopSeries> series,
                                                             const CombineOptions& options = {});
ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             const EopSeries& eop,
                                                             const CombineOptions& options = {});

struct ImportOptions {
  LeapSecondOptions leapSeconds;
  CombineOptions combine;
  // Called while each EOP file is read, with its index among eopFiles.
  std::function<void(std::size_t eopFile, std::size_t linesDone, std::size_t linesTotal)> progress;
};

// Reads the files and combines them, the EOP series in precedence order;
// the diagnostics of every step.
ImportResult<TimingConstantsImport> import_timing_constants(const std::filesystem::path& leapSecondsFile,
                                                            const std::vector<std::filesystem::path>& eopFiles,
                                                            const ImportOptions& options = {});
// An input the caller has read: its content, and the name the diagnostics give.
struct InputText {
  std::string_view text;
  std::string_view file;
};
// The same on the files' contents, read by the caller.
ImportResult<TimingConstantsImport> import_timing_constants(const InputText& leapSeconds,
                                                            std::span<const InputText> eop,
                                                            const ImportOptions& options = {});

// ---- Beyond the last value: which rate carries UT1 on best ----
//
// The library carries UT1-UTC on past its last record with that record's
// rate. The back-test takes each day of an observed series in turn as the
// last one known, carries UT1-TAI on from it with a rate computed from the
// days up to it, and compares with the value the series holds h days later.
// Rates: the last day's change (rateDays 1), the mean change over the last
// 30, 90 or 365 days, or none (rateDays 0). Every rate is tried on the same
// days: those with kLongestRateWindow days before them and h after.

inline constexpr int32_t kLongestRateWindow = 365;

// UT1-TAI (s) of each day of a series from its first day on the list, in
// day order; none before the list's first entry.
std::vector<double> ut1_minus_tai_days(const EopSeries& series, const LeapSecondList& leapSeconds);

// The mean change per day of the daily values over the last rateDays days
// (fewer when there are fewer); 0 for rateDays 0 or a single value.
double trailing_rate(std::span<const double> dailyValues, int32_t rateDays) noexcept;

struct BacktestFigure {
  int32_t rateDays = 0;
  int32_t horizonDays = 0;
  double median = 0.0;  // s, of the absolute UT1 error
  double p95 = 0.0;     // s, its 95th percentile (nearest rank)
  std::size_t trials = 0;
};

// One figure per rate and horizon, rates outer; a horizon too long for the
// series gives a figure of no trials.
std::vector<BacktestFigure> backtest_extrapolation(std::span<const double> ut1MinusTai,
                                                   std::span<const int32_t> rateDays,
                                                   std::span<const int32_t> horizonDays);

// The back-test's figures for the importer's rate (kExtrapolationRateDays)
// over the 14 C04 series 1972-01-01 to 2022-11-29 (tools/backtest): the error
// of UT1-UTC this many days after the last observed day. The importer
// records them with every file it writes.
struct ExtrapolationError {
  int32_t days;
  double median;  // s
  double p95;     // s
};
// clang-format off
inline constexpr ExtrapolationError kExtrapolationErrors[] = {
    {1, 0.0004, 0.0010},    {7, 0.0022, 0.0066},    {30, 0.0083, 0.0241},   {90, 0.0216, 0.0612},
    {180, 0.0349, 0.0934},  {365, 0.0588, 0.1749},  {730, 0.1517, 0.4488},  {1000, 0.2338, 0.6761},
    {1500, 0.4608, 1.2415}, {2000, 0.7553, 1.9407},
};
// clang-format on

}  // namespace vellamor::importers

#endif  // VELLAMOR_TOOLS_IMPORTERS_IERS_IMPORT_H
