// Daily timing-constants records from a leap-second list and an EOP series.
//
// A record holds from 0h UTC of its day on. The library computes
// UT1-UTC at t as ut1MinusUTC + ut1Rate * (t - epoch), so the rate that makes
// this the straight line to the next day's value is the day's change of
// UT1-UTC. A leap second at the next midnight makes UT1-UTC jump by one
// second that is not rotation of the Earth; taking the change of UT1-TAI
// instead, (u[i+1] - u[i]) - (tai[i+1] - tai[i]), removes it, and UT1 comes
// out right up to the leap second, where the next record takes over.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "importers/import_detail.h"

namespace vellamor::importers {

namespace {

using detail::Reporter;

// Since 1972 UTC has been kept within 0.9 s of UT1.
constexpr double kLargestUt1MinusUtc = 1.0;  // s
// The length of day exceeds 86400 s by a few milliseconds at most, so UT1-TAI
// changes by far less than this in one day. A larger change means a leap
// second in one input and not in the other.
constexpr double kLargestDailyChange = 0.010;  // s

std::string seconds_text(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

void check_daily_change(const EopDay& day, const EopDay& next, int32_t taiStep, Reporter& eopReporter) {
  const double jump = next.ut1MinusUTC - day.ut1MinusUTC;
  const double change = jump - taiStep;
  if (std::fabs(change) < kLargestDailyChange) return;
  const std::string dates = " from " + detail::iso_date(day.mjd) + " to " + detail::iso_date(next.mjd);
  if (taiStep == 0 && std::fabs(std::fabs(jump) - 1.0) < kLargestDailyChange) {
    eopReporter.error(next.line, "UT1-UTC jumps by " + seconds_text(jump, 7) + " s" + dates +
                                     ", but the leap-second list has no leap second on " +
                                     detail::iso_date(next.mjd) + " (is the list out of date?)");
  } else if (taiStep != 0 && std::fabs(jump) < kLargestDailyChange) {
    eopReporter.error(next.line, "the leap-second list changes TAI-UTC by " + std::to_string(taiStep) +
                                     " s on " + detail::iso_date(next.mjd) +
                                     ", but UT1-UTC shows no leap second there");
  } else {
    eopReporter.error(next.line, "UT1-UTC changes by " + seconds_text(change, 7) + " s" + dates +
                                     " (leap seconds removed); a day's change stays below " +
                                     seconds_text(kLargestDailyChange, 3) + " s");
  }
}

void check_value_size(const EopDay& day, int32_t taiMinusUTC, Reporter& eopReporter) {
  if (std::fabs(day.ut1MinusUTC) < kLargestUt1MinusUtc) return;
  const std::string message = "UT1-UTC of " + detail::iso_date(day.mjd) + " is " +
                              seconds_text(day.ut1MinusUTC, 7) + " s with TAI-UTC " +
                              std::to_string(taiMinusUTC) + " s; UTC stays within 0.9 s of UT1";
  if (day.ut1Predicted) {
    eopReporter.warning(day.line, message + " (a prediction)");
  } else {
    eopReporter.error(day.line, message + ": the series and the leap-second list disagree");
  }
}

bool are_finite(const EopDay& day) noexcept {
  return std::isfinite(day.polarX) && std::isfinite(day.polarY) && std::isfinite(day.ut1MinusUTC);
}

}  // namespace

ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             const EopSeries& eop,
                                                             const CombineOptions& options) {
  ImportResult<TimingConstantsImport> result;
  Reporter leapReporter(leapSeconds.file, result.diagnostics);
  Reporter eopReporter(eop.file, result.diagnostics);
  const auto done = [&]() -> ImportResult<TimingConstantsImport> {
    leapReporter.finish();
    eopReporter.finish();
    if (leapReporter.failed() || eopReporter.failed()) result.value = {};
    return std::move(result);
  };

  if (leapSeconds.entries.empty()) leapReporter.error(0, "no leap-second entries");
  if (eop.days.empty()) eopReporter.error(0, "no Earth orientation days");
  if (leapReporter.failed() || eopReporter.failed()) return done();
  for (std::size_t i = 0; i < eop.days.size(); ++i) {
    const EopDay& day = eop.days[i];
    if (i > 0 && day.mjd != eop.days[i - 1].mjd + 1) {
      eopReporter.error(day.line, "the day " + detail::iso_date(day.mjd) + " does not follow " +
                                      detail::iso_date(eop.days[i - 1].mjd));
    }
    if (!are_finite(day))
      eopReporter.error(day.line, "a value of " + detail::iso_date(day.mjd) + " is not finite");
  }
  if (eopReporter.failed()) return done();

  const int32_t firstMjd = std::max(options.firstMjd, eop.days.front().mjd);
  const int32_t lastMjd = eop.days.back().mjd;
  if (firstMjd > lastMjd) {
    eopReporter.error(0, "the series ends on " + detail::iso_date(lastMjd) +
                             ", before the first day to import, " + detail::iso_date(firstMjd));
    return done();
  }
  if (!tai_minus_utc_on(leapSeconds, firstMjd)) {
    leapReporter.error(0, "the list begins on " + detail::iso_date(leapSeconds.entries.front().mjd) +
                              ", after the first day to import, " + detail::iso_date(firstMjd));
    return done();
  }

  const auto firstIndex = static_cast<std::size_t>(firstMjd - eop.days.front().mjd);
  const std::span<const EopDay> days = std::span(eop.days).subspan(firstIndex);
  TimingConstantsImport import;
  import.records.reserve(days.size() + leapSeconds.entries.size());
  int32_t taiMinusUTC = *tai_minus_utc_on(leapSeconds, days.front().mjd);
  for (std::size_t i = 0; i < days.size(); ++i) {
    const EopDay& day = days[i];
    check_value_size(day, taiMinusUTC, eopReporter);
    double rate = 0.0;
    int32_t nextTaiMinusUTC = taiMinusUTC;
    if (i + 1 < days.size()) {
      nextTaiMinusUTC = *tai_minus_utc_on(leapSeconds, days[i + 1].mjd);
      check_daily_change(day, days[i + 1], nextTaiMinusUTC - taiMinusUTC, eopReporter);
      rate = (days[i + 1].ut1MinusUTC - day.ut1MinusUTC) - (nextTaiMinusUTC - taiMinusUTC);
    } else if (i > 0) {
      // The last day has no next value: it carries on the day before's
      // rate, the best guess for the extrapolation beyond the series.
      rate = import.records.back().ut1Rate;
    }
    import.records.push_back({ds50_from_mjd(day.mjd), static_cast<double>(taiMinusUTC), day.ut1MinusUTC, rate,
                              day.polarX, day.polarY});
    taiMinusUTC = nextTaiMinusUTC;
  }

  // Leap seconds the list announces beyond the series still change TAI-UTC:
  // each gets a record, UT1-UTC extrapolated from the last day.
  const Tconstrecord lastDay = import.records.back();
  for (const LeapSecond& leap : leapSeconds.entries) {
    if (leap.mjd <= lastMjd) continue;
    const double daysAfter = ds50_from_mjd(leap.mjd) - lastDay.ds50UTC;
    import.records.push_back(
        {ds50_from_mjd(leap.mjd), static_cast<double>(leap.taiMinusUTC),
         lastDay.ut1MinusUTC + lastDay.ut1Rate * daysAfter + (leap.taiMinusUTC - lastDay.taiMinusUTC),
         lastDay.ut1Rate, lastDay.polarX, lastDay.polarY});
    ++import.extrapolatedRecords;
  }

  import.lastEopDs50UTC = ds50_from_mjd(lastMjd);
  if (leapSeconds.updatedNtp) import.leapListUpdatedDs50 = ds50_from_ntp(*leapSeconds.updatedNtp);
  if (leapSeconds.expiresNtp) import.leapListExpiryDs50 = ds50_from_ntp(*leapSeconds.expiresNtp);
  if (const auto mjd = last_observed_mjd(eop)) import.lastObservedDs50 = ds50_from_mjd(*mjd);
  if (const auto mjd = last_predicted_mjd(eop)) import.lastPredictedDs50 = ds50_from_mjd(*mjd);
  result.value = std::move(import);
  return done();
}

namespace {

// The records of the two inputs read, with the diagnostics of all three steps.
ImportResult<TimingConstantsImport> combined(ImportResult<LeapSecondList> leapSeconds, ImportResult<EopSeries> eop,
                                             const CombineOptions& options) {
  ImportResult<TimingConstantsImport> result;
  result.diagnostics = std::move(leapSeconds.diagnostics);
  result.diagnostics.insert(result.diagnostics.end(), eop.diagnostics.begin(), eop.diagnostics.end());
  if (has_errors(result.diagnostics)) return result;
  auto records = combine_timing_constants(leapSeconds.value, eop.value, options);
  result.diagnostics.insert(result.diagnostics.end(), records.diagnostics.begin(), records.diagnostics.end());
  result.value = std::move(records.value);
  return result;
}

}  // namespace

ImportResult<TimingConstantsImport> import_timing_constants(const std::filesystem::path& leapSecondsFile,
                                                            const std::filesystem::path& eopFile,
                                                            const ImportOptions& options) {
  return combined(read_leap_seconds_list(leapSecondsFile, options.leapSeconds),
                  read_eop_file(eopFile, options.progress), options.combine);
}

ImportResult<TimingConstantsImport> import_timing_constants(std::string_view leapSecondsText,
                                                            std::string_view leapSecondsFile,
                                                            std::string_view eopText, std::string_view eopFile,
                                                            const ImportOptions& options) {
  return combined(parse_leap_seconds_list(leapSecondsText, leapSecondsFile, options.leapSeconds),
                  parse_eop(eopText, eopFile, options.progress), options.combine);
}

}  // namespace vellamor::importers
