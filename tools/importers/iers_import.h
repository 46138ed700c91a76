// Importers for the files the IERS and the time services publish, and their
// combination into timing-constants records.
//
// Inputs:
//  - the NTP leap-second list ("leap-seconds.list"): TAI-UTC from each leap
//    second on, the list's last update ("#$") and expiry ("#@") as NTP
//    seconds since 1900-01-01 00:00, and the SHA-1 hash ("#h"), which is
//    checked against the data;
//  - the IERS EOP C04 series (daily polar motion and UT1-UTC, all observed);
//  - the IERS finals2000A series (Bulletin A values; the I/P flags tell
//    observed from predicted values and are kept).
// combine_timing_constants makes one Tconstrecord per day, at 0h UTC, from
// 1972-01-01 (or the first EOP day after it) to the last EOP day. Epochs are
// ds50 (days since 1950 January 0.0, UTC): ds50 = MJD - 33281. The record's
// ut1Rate (s/day) is the change of UT1-UTC to the next day with any leap
// second in between removed, so that ut1MinusUTC + ut1Rate * (t - ds50UTC)
// is the linear interpolation between the daily values.
//
// Every routine returns an ImportResult: the value and the diagnostics, each
// naming file, line and what was wrong. When any diagnostic is an error,
// ok() is false and the value is left empty: nothing half-imported comes back.
// No exception leaves these routines except std::bad_alloc.
//
//   namespace imp = vellamor::importers;
//   auto leap = imp::read_leap_seconds_list("leap-seconds.list");
//   auto eop = imp::read_eop_file("finals2000A.all");   // C04 or finals2000A
//   auto table = imp::combine_timing_constants(leap.value, eop.value);
//
//   auto all = imp::import_timing_constants("leap-seconds.list", "eopc04_IAU2000.62-now");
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

#include "vellamor/tcon.h"

namespace vellamor::importers {

// ---- Day counts ----

// 1950-01-01 00:00 is MJD 33282 and ds50 1.0.
inline constexpr int32_t kMjdOfDs50Zero = 33281;
// 1972-01-01: from this day on UTC differs from TAI by whole seconds.
inline constexpr int32_t kMjdOf1972 = 41317;
// The NTP era starts at 1900-01-01 00:00 UTC, MJD 15020.
inline constexpr int32_t kMjdOfNtpEpoch = 15020;
inline constexpr int64_t kSecondsPerDay = 86400;

constexpr double ds50_from_mjd(double mjd) noexcept { return mjd - kMjdOfDs50Zero; }
// NTP seconds since 1900-01-01 00:00 (any value) -> ds50 UTC.
constexpr double ds50_from_ntp(int64_t ntpSeconds) noexcept {
  return static_cast<double>(ntpSeconds / kSecondsPerDay + kMjdOfNtpEpoch - kMjdOfDs50Zero) +
         static_cast<double>(ntpSeconds % kSecondsPerDay) / kSecondsPerDay;
}

static_assert(ds50_from_mjd(33282) == 1.0);
static_assert(ds50_from_mjd(51544) == 18263.0);  // 2000-01-01
static_assert(ds50_from_ntp(2272060800) == ds50_from_mjd(kMjdOf1972));
static_assert(ds50_from_ntp(2272060800 + 43200) == ds50_from_mjd(kMjdOf1972) + 0.5);

// ---- Diagnostics and results ----

enum class Severity { error, warning };

struct Diagnostic {
  Severity severity = Severity::error;
  std::string file;  // the file name as the caller gave it
  int64_t line = 0;  // 1-based; 0 when it concerns the file as a whole
  std::string message;
};

// "file:12: error: message" (the line left out when it is 0).
std::string format_diagnostic(const Diagnostic& diagnostic);
bool has_errors(std::span<const Diagnostic> diagnostics) noexcept;

// At most this many errors are listed per file; one more diagnostic then
// says how many were left out.
inline constexpr std::size_t kMaxErrorsPerFile = 100;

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

enum class EopFormat { c04, finals2000A };

struct EopDay {
  int32_t mjd = 0;              // the day, values at 0h UTC
  double polarX = 0.0;          // arcsec
  double polarY = 0.0;          // arcsec
  double ut1MinusUTC = 0.0;     // s
  bool polarPredicted = false;  // finals2000A flag "P" for polar motion
  bool ut1Predicted = false;    // finals2000A flag "P" for UT1-UTC
  int64_t line = 0;             // where it stands in the file
};

struct EopSeries {
  std::string file;
  EopFormat format = EopFormat::c04;
  std::vector<EopDay> days;  // consecutive days, ascending, at least one
};

// Last day whose polar motion and UT1-UTC are both observed; none when
// every day holds a prediction.
std::optional<int32_t> last_observed_mjd(const EopSeries& series) noexcept;
// Last day holding a predicted value; none when the series is all observed.
std::optional<int32_t> last_predicted_mjd(const EopSeries& series) noexcept;

// C04 layout: a free-text header, then one line per day (year, month, day,
// MJD, x, y, UT1-UTC, LOD, ... in fixed columns).
ImportResult<EopSeries> parse_eop_c04(std::string_view text, std::string_view fileName,
                                      const ProgressCallback& progress = {});
// finals2000A layout: one 187-column line per day, no header. Trailing lines
// that carry only the date (beyond the prediction span) are passed over.
// The Bulletin A values are taken; they cover observed and predicted days.
ImportResult<EopSeries> parse_finals2000a(std::string_view text, std::string_view fileName,
                                          const ProgressCallback& progress = {});
// Tells the two layouts apart by the first non-blank line: a finals2000A
// day line, or else (a header or a day line of) C04.
EopFormat detect_eop_format(std::string_view text) noexcept;
ImportResult<EopSeries> parse_eop(std::string_view text, std::string_view fileName,
                                  const ProgressCallback& progress = {});
ImportResult<EopSeries> read_eop_file(const std::filesystem::path& file,
                                      const ProgressCallback& progress = {});

// ---- Timing-constants records ----

struct CombineOptions {
  int32_t firstMjd = kMjdOf1972;  // no record before this day
};

struct TimingConstantsImport {
  // One record per EOP day, then one for each leap second of the list
  // after the last EOP day (its UT1-UTC extrapolated with the last rate).
  std::vector<Tconstrecord> records;
  double lastEopDs50UTC = 0.0;  // the last EOP day
  int32_t extrapolatedRecords = 0;
  std::optional<double> leapListUpdatedDs50;
  std::optional<double> leapListExpiryDs50;
  std::optional<double> lastObservedDs50;   // see last_observed_mjd
  std::optional<double> lastPredictedDs50;  // see last_predicted_mjd
};

// Checks what only the two inputs together show: a day before the list's
// first entry; UT1-UTC of an observed day outside (-1 s, +1 s) (a warning for
// predictions); a day-to-day change of UT1-UTC, leap seconds removed, of
// 10 ms or more, which means the series and the list disagree on a leap second.
ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             const EopSeries& eop,
                                                             const CombineOptions& options = {});

struct ImportOptions {
  LeapSecondOptions leapSeconds;
  CombineOptions combine;
  ProgressCallback progress;  // for the EOP file, the large one
};

// Reads both files and combines them; the diagnostics of all three steps.
ImportResult<TimingConstantsImport> import_timing_constants(const std::filesystem::path& leapSecondsFile,
                                                            const std::filesystem::path& eopFile,
                                                            const ImportOptions& options = {});
// The same on the two files' contents, read by the caller; the names are
// those the diagnostics give.
ImportResult<TimingConstantsImport> import_timing_constants(std::string_view leapSecondsText,
                                                            std::string_view leapSecondsFile,
                                                            std::string_view eopText, std::string_view eopFile,
                                                            const ImportOptions& options = {});

}  // namespace vellamor::importers

#endif  // VELLAMOR_TOOLS_IMPORTERS_IERS_IMPORT_H
