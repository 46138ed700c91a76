// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: the EOP 14 C04, 20 C04 and finals2000A readers on arbitrary
// text. Every day of an accepted series is read again from its line's
// columns (as the published descriptions give them) with the C library and
// std::chrono's calendar and must agree; the days follow one another; a
// rejected series comes back empty; an accepted 20 C04 series had the
// published format line before its first day.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "fuzz_text_lines.h"
#include "importers/iers_import.h"

namespace imp = vellamor::importers;
using vellamor_fuzz::c_double;
using vellamor_fuzz::columns_of;

namespace {

// Modified Julian Date of 1970-01-01, the day sys_days counts from. mjd_of adds it and date_of
// subtracts it, so a sys_days count of 0 is MJD 40587.
constexpr int64_t kMjdOfUnixEpoch = 40587;

// Converts a written calendar date to its MJD without using the importer's own arithmetic. The
// callers pass fields of at most four columns, so the year fits an int.
int64_t mjd_of(long long year, long long month, long long day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(static_cast<int>(year)),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Must come before the conversion: sys_days would carry a day past the month's end into the next
  // month, turning 30 February 2023 into 2 March instead of failing.
  FUZZ_CHECK(date.ok());
  return sys_days(date).time_since_epoch().count() + kMjdOfUnixEpoch;
}

// Inverse of mjd_of. The finals check needs this direction because its lines give only a two-digit
// year, so the full date has to come from the MJD.
std::chrono::year_month_day date_of(int64_t mjd) {
  return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(mjd - kMjdOfUnixEpoch)));
}

void check_c04_day(const imp::EopDay& day, std::string_view line) {
  const auto year = vellamor_fuzz::c_integer(columns_of(line, 1, 4));
  const auto month = vellamor_fuzz::c_integer(columns_of(line, 5, 8));
  const auto dayOfMonth = vellamor_fuzz::c_integer(columns_of(line, 9, 12));
  // All three fields must have been read before they are dereferenced below.
  FUZZ_CHECK(year && month && dayOfMonth);
  // The calendar date and the MJD column are each compared with day.mjd, so an accepted line
  // cannot hold two that disagree.
  FUZZ_CHECK(mjd_of(*year, *month, *dayOfMonth) == day.mjd);
  FUZZ_CHECK(vellamor_fuzz::c_integer(columns_of(line, 13, 19)) == day.mjd);
  // Values are compared exactly, with no tolerance: the importer must arrive at the very double
  // that the C library reads from the same columns.
  FUZZ_CHECK(c_double(columns_of(line, 20, 30)) == day.polarX);
  FUZZ_CHECK(c_double(columns_of(line, 31, 41)) == day.polarY);
  FUZZ_CHECK(c_double(columns_of(line, 42, 53)) == day.ut1MinusUTC);
  FUZZ_CHECK(!day.polarPredicted && !day.ut1Predicted);
}

// Columns of ReadMe.eopc04.1962-now: year 1-4, month 5-8, day 9-12, hour
// 13-16, MJD 17-26, x 27-38, y 39-50, UT1-UTC 51-62.
void check_c04_20_day(const imp::EopDay& day, std::string_view line) {
  const auto year = vellamor_fuzz::c_integer(columns_of(line, 1, 4));
  const auto month = vellamor_fuzz::c_integer(columns_of(line, 5, 8));
  const auto dayOfMonth = vellamor_fuzz::c_integer(columns_of(line, 9, 12));
  FUZZ_CHECK(year && month && dayOfMonth);
  FUZZ_CHECK(mjd_of(*year, *month, *dayOfMonth) == day.mjd);
  // Only lines for hour 0 may be accepted, so each day stands for its midnight.
  FUZZ_CHECK(vellamor_fuzz::c_integer(columns_of(line, 13, 16)) == 0);
  // The MJD is read as a real here and must be whole: 41684.00 matches day 41684, while 41684.50
  // fails.
  FUZZ_CHECK(c_double(columns_of(line, 17, 26)) == static_cast<double>(day.mjd));
  FUZZ_CHECK(c_double(columns_of(line, 27, 38)) == day.polarX);
  FUZZ_CHECK(c_double(columns_of(line, 39, 50)) == day.polarY);
  FUZZ_CHECK(c_double(columns_of(line, 51, 62)) == day.ut1MinusUTC);
  FUZZ_CHECK(!day.polarPredicted && !day.ut1Predicted);
}

// A "#" line's text after the "#", without blanks or tabs, in lower case.
std::string header_key(std::string_view line) {
  // The line must not be empty, which the caller ensures by testing for "#" first. For example, "#
  // Format (I4)" becomes "format(i4)", so spacing and case do not affect the comparison.
  std::string key;
  for (char c : line.substr(1)) {
    if (c != ' ' && c != '\t') key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return key;
}

void check_finals_day(const imp::EopDay& day, std::string_view line) {
  const auto date = date_of(day.mjd);
  // The century is dropped before comparing: MJD 51544 is 2000-01-01, so the year field must read
  // 0.
  FUZZ_CHECK(vellamor_fuzz::c_integer(columns_of(line, 1, 2)) == static_cast<int>(date.year()) % 100);
  FUZZ_CHECK(vellamor_fuzz::c_integer(columns_of(line, 3, 4)) == static_cast<unsigned>(date.month()));
  FUZZ_CHECK(vellamor_fuzz::c_integer(columns_of(line, 5, 6)) == static_cast<unsigned>(date.day()));
  FUZZ_CHECK(c_double(columns_of(line, 8, 15)) == static_cast<double>(day.mjd));
  // The line is indexed from 0 but columns_of counts from 1, so these flags are columns 17 and 58.
  // Polar motion and UT1 carry separate flags and may differ on one day.
  FUZZ_CHECK(line[16] == (day.polarPredicted ? 'P' : 'I'));
  FUZZ_CHECK(line[57] == (day.ut1Predicted ? 'P' : 'I'));
  FUZZ_CHECK(c_double(columns_of(line, 19, 27)) == day.polarX);
  FUZZ_CHECK(c_double(columns_of(line, 38, 46)) == day.polarY);
  FUZZ_CHECK(c_double(columns_of(line, 59, 68)) == day.ut1MinusUTC);
  const std::string_view error = columns_of(line, 69, 78);
  // A blank error field is accepted and must be stored as 0.0. Anything else must read back
  // exactly and lie in [0, 1), a test that NaN fails too.
  if (error.find_first_not_of(' ') == std::string_view::npos) {
    FUZZ_CHECK(day.ut1Error == 0.0);
  } else {
    FUZZ_CHECK(c_double(error) == day.ut1Error && day.ut1Error >= 0.0 && day.ut1Error < 1.0);
  }
}

void check_series(const imp::ImportResult<imp::EopSeries>& result, imp::EopFormat format,
                  std::string_view text) {
  const auto lines = vellamor_fuzz::lines_of(text);
  for (const auto& diagnostic : result.diagnostics) {
    FUZZ_CHECK(diagnostic.line >= 0 && static_cast<std::size_t>(diagnostic.line) <= lines.size());
  }
  const imp::EopSeries& series = result.value;
  if (!result.ok()) {
    FUZZ_CHECK(series.days.empty());
    return;
  }
  FUZZ_CHECK(!series.days.empty() && series.format == format);
  bool predictedPolar = false, predictedUt1 = false;
  for (std::size_t k = 0; k < series.days.size(); ++k) {
    const imp::EopDay& day = series.days[k];
    // This bound protects the lookup into lines just below.
    FUZZ_CHECK(day.line >= 1 && static_cast<std::size_t>(day.line) <= lines.size());
    // A NaN pole coordinate fails the comparison with 1.0; UT1-UTC has no size limit here and need
    // only be finite.
    FUZZ_CHECK(std::fabs(day.polarX) < 1.0 && std::fabs(day.polarY) < 1.0 && std::isfinite(day.ut1MinusUTC));
    const std::string_view line = lines[static_cast<std::size_t>(day.line - 1)];
    if (format == imp::EopFormat::c04_14) {
      check_c04_day(day, line);
    } else if (format == imp::EopFormat::c04_20) {
      check_c04_20_day(day, line);
    } else {
      check_finals_day(day, line);
      // Predictions follow the observations, never the other way round.
      FUZZ_CHECK(day.polarPredicted || !predictedPolar);
      FUZZ_CHECK(day.ut1Predicted || !predictedUt1);
      predictedPolar = predictedPolar || day.polarPredicted;
      predictedUt1 = predictedUt1 || day.ut1Predicted;
    }
    // Exactly one day more rules out gaps, duplicates and reordering. Line numbers need only
    // increase, so other lines may stand between two days.
    if (k > 0) FUZZ_CHECK(day.mjd == series.days[k - 1].mjd + 1 && day.line > series.days[k - 1].line);
  }
  const auto observed = imp::last_observed_mjd(series);
  const auto predicted = imp::last_predicted_mjd(series);
  FUZZ_CHECK(observed || predicted);
  // A C04 series holds observations only, so its last observed day is its last day.
  if (format != imp::EopFormat::finals2000A) FUZZ_CHECK(observed == series.days.back().mjd && !predicted);
  if (format == imp::EopFormat::c04_20) {
    // The first format line stands before the first day and is the published one.
    std::optional<std::string> firstFormat;
    for (std::size_t k = 0; k + 1 < static_cast<std::size_t>(series.days.front().line) && !firstFormat; ++k) {
      if (lines[k].starts_with('#') && header_key(lines[k]).starts_with("format("))
        firstFormat = header_key(lines[k]);
    }
    // With no format line firstFormat stays empty, which never equals a string, so the check
    // fails. Later format lines are not looked at.
    FUZZ_CHECK(firstFormat == std::string(imp::kC04_20Format));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each reader gets the same bytes whatever their real format, so rejection of foreign formats is
  // exercised as well. The results are kept for the comparison with parse_eop.
  const auto c04 = imp::parse_eop_c04(text, "eopc04");
  const auto c04_20 = imp::parse_eop_c04_20(text, "eopc04.1962-now");
  const auto finals = imp::parse_finals2000a(text, "finals2000A");
  check_series(c04, imp::EopFormat::c04_14, text);
  check_series(c04_20, imp::EopFormat::c04_20, text);
  check_series(finals, imp::EopFormat::finals2000A, text);
  // The detected reader is the one parse_eop runs.
  const auto detected = imp::parse_eop(text, "eop");
  const auto format = imp::detect_eop_format(text);
  // Any detection result other than the two C04 formats selects the finals reader.
  const auto& expected = format == imp::EopFormat::c04_14   ? c04
                         : format == imp::EopFormat::c04_20 ? c04_20
                                                            : finals;
  // Comparing the verdict and the number of days is enough to tie parse_eop to the chosen reader,
  // whose days were already checked against the text above.
  FUZZ_CHECK(detected.ok() == expected.ok() && detected.value.days.size() == expected.value.days.size());
  return 0;
}
