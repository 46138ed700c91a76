// SPDX-License-Identifier: BSD-3-Clause
// Daily timing-constants records from a leap-second list and one or more EOP
// series.
//
// A record holds from 0h UTC of its day on. The library computes
// UT1-UTC at t as ut1MinusUTC + ut1Rate * (t - epoch), so the rate that makes
// this the straight line to the next day's value is the day's change of
// UT1-UTC. A leap second at the next midnight makes UT1-UTC jump by one
// second that is not rotation of the Earth; taking the change of UT1-TAI
// instead, (u[i+1] - u[i]) - (tai[i+1] - tai[i]), removes it, and UT1 comes
// out right up to the leap second, where the next record takes over.
//
// Several series are first merged into one run of days, each day from the
// first series that holds it; the rates are then those of the merged days, so
// the last day of one series points to the first day of the next and the
// interpolation stays continuous across the junction. What the junction
// itself shows, the step between two series that need not agree, is checked
// against kLargestJunctionStep.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/day_numbers.h"
#include "common/diagnostics.h"
#include "importers/iers_import.h"

namespace vellamor::importers {

namespace {

using tools::iso_date;
using tools::Reporter;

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
  const std::string dates = " from " + iso_date(day.mjd) + " to " + iso_date(next.mjd);
  if (taiStep == 0 && std::fabs(std::fabs(jump) - 1.0) < kLargestDailyChange) {
    eopReporter.error(next.line, "UT1-UTC jumps by " + seconds_text(jump, 7) + " s" + dates +
                                     ", but the leap-second list has no leap second on " + iso_date(next.mjd) +
                                     " (is the list out of date?)");
  } else if (taiStep != 0 && std::fabs(jump) < kLargestDailyChange) {
    eopReporter.error(next.line, "the leap-second list changes TAI-UTC by " + std::to_string(taiStep) +
                                     " s on " + iso_date(next.mjd) +
                                     ", but UT1-UTC shows no leap second there");
  } else {
    eopReporter.error(next.line, "UT1-UTC changes by " + seconds_text(change, 7) + " s" + dates +
                                     " (leap seconds removed); a day's change stays below " +
                                     seconds_text(kLargestDailyChange, 3) + " s");
  }
}

void check_value_size(const EopDay& day, int32_t taiMinusUTC, Reporter& eopReporter) {
  if (std::fabs(day.ut1MinusUTC) < kLargestUt1MinusUtc) return;
  const std::string message = "UT1-UTC of " + iso_date(day.mjd) + " is " + seconds_text(day.ut1MinusUTC, 7) +
                              " s with TAI-UTC " + std::to_string(taiMinusUTC) +
                              " s; UTC stays within 0.9 s of UT1";
  if (day.ut1Predicted) {
    eopReporter.warning(day.line, message + " (a prediction)");
  } else {
    eopReporter.error(day.line, message + ": the series and the leap-second list disagree");
  }
}

bool are_finite(const EopDay& day) noexcept {
  return std::isfinite(day.polarX) && std::isfinite(day.polarY) && std::isfinite(day.ut1MinusUTC) &&
         std::isfinite(day.ut1Error);
}

bool is_predicted(const EopDay& day) noexcept { return day.polarPredicted || day.ut1Predicted; }

// The day of a series, if it holds it (its days are consecutive).
const EopDay* day_of(const EopSeries& series, int32_t mjd) noexcept {
  if (series.days.empty() || mjd < series.days.front().mjd || mjd > series.days.back().mjd) return nullptr;
  return &series.days[static_cast<std::size_t>(mjd - series.days.front().mjd)];
}

// The days of the combination, each with the series it comes from.
struct MergedDay {
  const EopDay* day;
  std::size_t series;
};

class Combination {
 public:
  Combination(const LeapSecondList& leapSeconds, std::span<const EopSeries> series,
              std::vector<Diagnostic>& diagnostics)
      : leapSeconds_(leapSeconds), series_(series), leapReporter_(leapSeconds.file, diagnostics) {
    eopReporters_.reserve(series.size());
    for (const auto& one : series) eopReporters_.emplace_back(one.file, diagnostics);
  }

  bool failed() const noexcept {
    return leapReporter_.failed() || std::any_of(eopReporters_.begin(), eopReporters_.end(),
                                                 [](const Reporter& r) { return r.failed(); });
  }

  void finish() {
    leapReporter_.finish();
    for (auto& reporter : eopReporters_) reporter.finish();
  }

  // Each series on its own: days, consecutive, finite.
  void check_inputs() {
    if (leapSeconds_.entries.empty()) leapReporter_.error(0, "no leap-second entries");
    if (series_.empty()) leapReporter_.error(0, "no Earth orientation series to combine the list with");
    for (std::size_t s = 0; s < series_.size(); ++s) {
      const EopSeries& series = series_[s];
      Reporter& reporter = eopReporters_[s];
      if (series.days.empty()) reporter.error(0, "no Earth orientation days");
      for (std::size_t i = 0; i < series.days.size(); ++i) {
        const EopDay& day = series.days[i];
        if (i > 0 && day.mjd != series.days[i - 1].mjd + 1) {
          reporter.error(day.line, "the day " + iso_date(day.mjd) + " does not follow " +
                                       iso_date(series.days[i - 1].mjd));
        }
        if (!are_finite(day)) reporter.error(day.line, "a value of " + iso_date(day.mjd) + " is not finite");
      }
    }
  }

  // The merged days from firstMjd on; false after reporting why there are none.
  bool merge(int32_t firstMjd) {
    int32_t seriesFirst = series_.front().days.front().mjd;
    int32_t lastMjd = series_.front().days.back().mjd;
    for (const auto& series : series_) {
      seriesFirst = std::min(seriesFirst, series.days.front().mjd);
      lastMjd = std::max(lastMjd, series.days.back().mjd);
    }
    firstMjd = std::max(firstMjd, seriesFirst);
    if (firstMjd > lastMjd) {
      eopReporters_.front().error(0, "the series end" + std::string(series_.size() == 1 ? "s" : "") + " on " +
                                         iso_date(lastMjd) + ", before the first day to import, " +
                                         iso_date(firstMjd));
      return false;
    }
    if (!tai_minus_utc_on(leapSeconds_, firstMjd)) {
      leapReporter_.error(0, "the list begins on " + iso_date(leapSeconds_.entries.front().mjd) +
                                 ", after the first day to import, " + iso_date(firstMjd));
      return false;
    }
    days_.reserve(static_cast<std::size_t>(lastMjd - firstMjd + 1));
    for (int32_t mjd = firstMjd; mjd <= lastMjd; ++mjd) {
      const EopDay* found = nullptr;
      std::size_t from = 0;
      for (std::size_t s = 0; s < series_.size() && found == nullptr; ++s) {
        found = day_of(series_[s], mjd);
        from = s;
      }
      if (found == nullptr) {
        report_hole(mjd);
        return false;
      }
      days_.push_back({found, from});
    }
    return true;
  }

  // TAI-UTC of each merged day, and the per-day checks of the values.
  void read_tai_minus_utc() {
    taiMinusUTC_.reserve(days_.size());
    for (const MergedDay& merged : days_)
      taiMinusUTC_.push_back(*tai_minus_utc_on(leapSeconds_, merged.day->mjd));
    for (std::size_t i = 0; i < days_.size(); ++i) {
      Reporter& reporter = eopReporters_[days_[i].series];
      check_value_size(*days_[i].day, taiMinusUTC_[i], reporter);
      if (i + 1 < days_.size()) {
        check_daily_change(*days_[i].day, *days_[i + 1].day, taiMinusUTC_[i + 1] - taiMinusUTC_[i],
                           eopReporters_[days_[i + 1].series]);
      }
    }
  }

  void find_junctions(TimingConstantsImport& import) {
    for (std::size_t i = 1; i < days_.size(); ++i) {
      if (days_[i].series == days_[i - 1].series) continue;
      import.junctions.push_back(junction_at(i));
    }
    for (const SeriesJunction& junction : import.junctions) {
      if (std::fabs(junction.ut1Step) <= kLargestJunctionStep) continue;
      const EopDay& first = *day_of(series_[junction.toSeries], junction.firstMjd);
      eopReporters_[junction.toSeries].error(
          first.line,
          "UT1-UTC differs from " + series_[junction.fromSeries].file + " by " +
              seconds_text(junction.ut1Step * 1000.0, 3) + " ms at the junction on " +
              iso_date(junction.firstMjd) +
              (junction.measuredOnOneDay ? "" : " (against its last value carried on at its rate)") +
              "; two series that differ by more than " + seconds_text(kLargestJunctionStep * 1000.0, 0) +
              " ms are not the same quantity");
    }
  }

  // A prediction followed by observed values means the order given put a
  // series of predictions before one that has observations for those days.
  void check_prediction_order() {
    for (std::size_t i = 1; i < days_.size(); ++i) {
      if (!is_predicted(*days_[i - 1].day) || is_predicted(*days_[i].day)) continue;
      const MergedDay& later = days_[i];
      eopReporters_[later.series].warning(
          later.day->line, "observed values from " + iso_date(later.day->mjd) + " on follow predictions of " +
                               series_[days_[i - 1].series].file +
                               ": the order of the series puts predictions before observations");
      return;
    }
  }

  void make_records(TimingConstantsImport& import) {
    import.records.reserve(days_.size() + leapSeconds_.entries.size());
    for (std::size_t i = 0; i < days_.size(); ++i) {
      const EopDay& day = *days_[i].day;
      double rate = 0.0;
      if (i + 1 < days_.size()) {
        rate = (days_[i + 1].day->ut1MinusUTC - day.ut1MinusUTC) - (taiMinusUTC_[i + 1] - taiMinusUTC_[i]);
      } else {
        rate = extrapolation_rate(import);
      }
      import.records.push_back({ds50_from_mjd(day.mjd), static_cast<double>(taiMinusUTC_[i]), day.ut1MinusUTC,
                                rate, day.polarX, day.polarY});
      if (day.ut1Predicted) import.predictionErrors.push_back({day.mjd, day.ut1Error});
      if (!is_predicted(day)) import.lastObservedDs50 = ds50_from_mjd(day.mjd);
      if (is_predicted(day)) import.lastPredictedDs50 = ds50_from_mjd(day.mjd);
    }

    // Leap seconds the list announces beyond the series still change
    // TAI-UTC: each gets a record, UT1-UTC extrapolated from the last day.
    const Tconstrecord lastDay = import.records.back();
    const int32_t lastMjd = days_.back().day->mjd;
    for (const LeapSecond& leap : leapSeconds_.entries) {
      if (leap.mjd <= lastMjd) continue;
      const double daysAfter = ds50_from_mjd(leap.mjd) - lastDay.ds50UTC;
      import.records.push_back(
          {ds50_from_mjd(leap.mjd), static_cast<double>(leap.taiMinusUTC),
           lastDay.ut1MinusUTC + lastDay.ut1Rate * daysAfter + (leap.taiMinusUTC - lastDay.taiMinusUTC),
           lastDay.ut1Rate, lastDay.polarX, lastDay.polarY});
      ++import.extrapolatedRecords;
    }
    import.lastEopDs50UTC = ds50_from_mjd(lastMjd);
  }

  void record_sources(TimingConstantsImport& import) const {
    for (const auto& series : series_) {
      import.sources.push_back({series.file, series.format, series.days.front().mjd, series.days.back().mjd, 0,
                                std::nullopt, std::nullopt});
    }
    for (const MergedDay& merged : days_) {
      SeriesUse& use = import.sources[merged.series];
      ++use.daysTaken;
      if (!use.firstTakenMjd) use.firstTakenMjd = merged.day->mjd;
      use.lastTakenMjd = merged.day->mjd;
    }
  }

 private:
  // UT1-TAI of a merged day i and of another series' value for that day.
  double ut1_minus_tai(std::size_t i) const noexcept { return days_[i].day->ut1MinusUTC - taiMinusUTC_[i]; }

  SeriesJunction junction_at(std::size_t i) const {
    SeriesJunction junction{days_[i].day->mjd, days_[i - 1].series, days_[i].series, 0.0, true};
    const EopSeries& from = series_[junction.fromSeries];
    const EopSeries& to = series_[junction.toSeries];
    // On the same day both give UT1-UTC with the same TAI-UTC.
    bool measured = false;
    const auto consider = [&](const EopDay* later, const EopDay* earlier) {
      if (later == nullptr || earlier == nullptr) return;
      const double step = later->ut1MinusUTC - earlier->ut1MinusUTC;
      if (!measured || std::fabs(step) > std::fabs(junction.ut1Step)) junction.ut1Step = step;
      measured = true;
    };
    consider(day_of(to, days_[i - 1].day->mjd), days_[i - 1].day);
    consider(days_[i].day, day_of(from, days_[i].day->mjd));
    if (measured) return junction;
    // No day in common: the first series' last value carried on one day with
    // its last change, in UT1-TAI.
    junction.measuredOnOneDay = false;
    double rate = 0.0;
    if (i >= 2 && days_[i - 2].series == days_[i - 1].series)
      rate = ut1_minus_tai(i - 1) - ut1_minus_tai(i - 2);
    junction.ut1Step = ut1_minus_tai(i) - (ut1_minus_tai(i - 1) + rate);
    return junction;
  }

  double extrapolation_rate(TimingConstantsImport& import) const {
    std::vector<double> values;
    const std::size_t count = std::min<std::size_t>(days_.size(), kExtrapolationRateDays + 1);
    values.reserve(count);
    for (std::size_t i = days_.size() - count; i < days_.size(); ++i) values.push_back(ut1_minus_tai(i));
    import.extrapolationRateDays = static_cast<int32_t>(count) - 1;
    import.extrapolationRate = trailing_rate(values, kExtrapolationRateDays);
    return import.extrapolationRate;
  }

  // The first day after mjd that a series holds: one does, as the merge
  // runs to the last day of all of them.
  void report_hole(int32_t mjd) {
    std::size_t after = 0;
    std::optional<int32_t> next;
    for (std::size_t s = 0; s < series_.size(); ++s) {
      const int32_t first = series_[s].days.front().mjd;
      if (first > mjd && (!next || first < *next)) {
        next = first;
        after = s;
      }
    }
    eopReporters_[after].error(0, "no series holds the days " + iso_date(mjd) + " to " +
                                      iso_date(next.value_or(mjd + 1) - 1) + ": the series given leave a gap");
  }

  const LeapSecondList& leapSeconds_;
  std::span<const EopSeries> series_;
  Reporter leapReporter_;
  std::vector<Reporter> eopReporters_;
  std::vector<MergedDay> days_;
  std::vector<int32_t> taiMinusUTC_;
};

}  // namespace

ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             std::span<const EopSeries> series,
                                                             const CombineOptions& options) {
  ImportResult<TimingConstantsImport> result;
  Combination combination(leapSeconds, series, result.diagnostics);
  const auto done = [&]() -> ImportResult<TimingConstantsImport> {
    combination.finish();
    if (combination.failed()) result.value = {};
    return std::move(result);
  };

  combination.check_inputs();
  if (combination.failed() || !combination.merge(options.firstMjd)) return done();
  TimingConstantsImport import;
  combination.read_tai_minus_utc();
  combination.find_junctions(import);
  combination.check_prediction_order();
  if (combination.failed()) return done();
  combination.make_records(import);
  combination.record_sources(import);
  if (leapSeconds.updatedNtp) import.leapListUpdatedDs50 = ds50_from_ntp(*leapSeconds.updatedNtp);
  if (leapSeconds.expiresNtp) import.leapListExpiryDs50 = ds50_from_ntp(*leapSeconds.expiresNtp);
  result.value = std::move(import);
  return done();
}

ImportResult<TimingConstantsImport> combine_timing_constants(const LeapSecondList& leapSeconds,
                                                             const EopSeries& eop,
                                                             const CombineOptions& options) {
  return combine_timing_constants(leapSeconds, std::span<const EopSeries>(&eop, 1), options);
}

namespace {

// options.progress for the EOP input of index k.
ProgressCallback progress_of_series(const ImportOptions& options, std::size_t k) {
  if (!options.progress) return {};
  return [&options, k](std::size_t done, std::size_t total) { options.progress(k, done, total); };
}

// The records of the inputs, the series read by read_series(k, progress) for
// k = 0 .. seriesCount - 1, with the diagnostics of every step.
template <typename ReadSeries>
ImportResult<TimingConstantsImport> combined(ImportResult<LeapSecondList> leapSeconds, std::size_t seriesCount,
                                             ReadSeries read_series, const ImportOptions& options) {
  ImportResult<TimingConstantsImport> result;
  result.diagnostics = std::move(leapSeconds.diagnostics);
  std::vector<EopSeries> series;
  series.reserve(seriesCount);
  for (std::size_t k = 0; k < seriesCount; ++k) {
    ImportResult<EopSeries> eop = read_series(k, progress_of_series(options, k));
    result.diagnostics.insert(result.diagnostics.end(), eop.diagnostics.begin(), eop.diagnostics.end());
    series.push_back(std::move(eop.value));
  }
  if (has_errors(result.diagnostics)) return result;
  auto records = combine_timing_constants(leapSeconds.value, series, options.combine);
  result.diagnostics.insert(result.diagnostics.end(), records.diagnostics.begin(), records.diagnostics.end());
  result.value = std::move(records.value);
  return result;
}

}  // namespace

ImportResult<TimingConstantsImport> import_timing_constants(const std::filesystem::path& leapSecondsFile,
                                                            const std::vector<std::filesystem::path>& eopFiles,
                                                            const ImportOptions& options) {
  return combined(
      read_leap_seconds_list(leapSecondsFile, options.leapSeconds), eopFiles.size(),
      [&eopFiles](std::size_t k, const ProgressCallback& progress) {
        return read_eop_file(eopFiles[k], progress);
      },
      options);
}

ImportResult<TimingConstantsImport> import_timing_constants(const InputText& leapSeconds,
                                                            std::span<const InputText> eop,
                                                            const ImportOptions& options) {
  return combined(
      parse_leap_seconds_list(leapSeconds.text, leapSeconds.file, options.leapSeconds), eop.size(),
      [eop](std::size_t k, const ProgressCallback& progress) {
        return parse_eop(eop[k].text, eop[k].file, progress);
      },
      options);
}

}  // namespace vellamor::importers
