// SPDX-License-Identifier: BSD-3-Clause
// Where the constants at an instant come from, and the warnings about those
// that may be wrong: stale, predicted or extrapolated.
#include <cmath>
#include <span>

#include "commands.h"
#include "text_output.h"
#include "time_text.h"

namespace vellamor::cli {
namespace {

// Whole days are floored, so 1.9 gives "1 day" and 2.0 gives "2 days"; a difference below 1 reads
// "less than a day". Callers that already hold a difference pass it as `later` with 0.0 as
// `earlier`.
std::string days_after(double later, double earlier) {
  const double days = later - earlier;
  if (days < 1.0) return "less than a day";
  const auto whole = static_cast<int64_t>(std::floor(days));
  return std::to_string(whole) + (whole == 1 ? " day" : " days");
}

// Linear between (x0, y0) and (x1, y1) at x.
double between(double x, double x0, double y0, double x1, double y1) noexcept {
  // Two points at the same x would divide by zero, so the later value y1 is taken. Otherwise
  // between(15, 10, 0, 20, 0.004) is 0 + 0.004 * 5 / 10 = 0.002.
  return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The prediction's error at t, from 0 at the last observed day through the
// recorded samples.
std::optional<double> prediction_error(double t, double lastObserved,
                                       std::span<const PredictionErrorSample> samples) {
  // No samples means no figure, which error_clause turns into no clause rather than an error of
  // zero.
  if (samples.empty()) return std::nullopt;
  double x0 = lastObserved, y0 = 0.0;
  for (const auto& sample : samples) {
    // The first sample at or after t closes the segment that holds t, so the samples must be in
    // ascending ds50 order.
    if (t <= sample.ds50) return between(t, x0, y0, sample.ds50, sample.ut1Error);
    x0 = sample.ds50;
    y0 = sample.ut1Error;
  }
  // Beyond the last sample its error is held, not extended along the last slope.
  return samples.back().ut1Error;
}

// Interpolates the median and the 95 % figure side by side from 0 at day 0; `figures` must ascend
// in days. With a first figure at 10 days of median 0.002 and p95 0.006, 5 days gives 0.001 and
// 0.003. Both fields are set together or not at all, which error_clause relies on.
void set_extrapolation_error(double days, std::span<const importers::ExtrapolationError> figures,
                             EopQuality& quality) {
  if (figures.empty()) return;
  double x0 = 0.0, median0 = 0.0, p950 = 0.0;
  for (const auto& figure : figures) {
    if (days <= figure.days) {
      quality.ut1Error = between(days, x0, median0, figure.days, figure.median);
      quality.ut1Error95 = between(days, x0, p950, figure.days, figure.p95);
      return;
    }
    x0 = figure.days;
    median0 = figure.median;
    p950 = figure.p95;
  }
  // Past the longest figure its values serve as lower bounds, and errorAtLeast makes the text say
  // "more than".
  quality.ut1Error = figures.back().median;
  quality.ut1Error95 = figures.back().p95;
  quality.errorAtLeast = true;
}

std::string error_clause(const EopQuality& quality) {
  if (!quality.ut1Error) return {};
  // Predictions have to return here: prediction_error supplies a single figure, so ut1Error95 is
  // not set for them and must not be dereferenced below.
  if (quality.values == EopValues::predicted) return "UT1-UTC error about " + error_text(*quality.ut1Error);
  std::string text = "UT1-UTC error " + std::string(quality.errorAtLeast ? "more than " : "about ") +
                     error_text(*quality.ut1Error) + " (95 %: " + (quality.errorAtLeast ? "more than " : "") +
                     error_text(*quality.ut1Error95) + ") by back-test";
  if (quality.errorAtLeast) text += ", which reaches no further than this";
  return text;
}

}  // namespace

std::string error_text(double seconds) {
  if (seconds < 0.01) return fixed(seconds * 1000.0, 2) + " ms";
  return seconds < 0.1 ? fixed(seconds * 1000.0, 1) + " ms" : fixed(seconds, 2) + " s";
}

// The order of the cases matters. The range tests come before the metadata test, so a file without
// metadata is still reported as extrapolated past its last EOP day, and "unrecorded" is left for
// instants inside the records.
EopQuality eop_quality(double ds50UTC, const LoadedConstants& constants) {
  EopQuality quality;
  if (constants.records == 0) return quality;
  const ImportMetadata& metadata = constants.metadata;
  quality.lastEopDs50 = constants.last_eop_ds50();
  quality.lastObservedDs50 = metadata.lastObservedDs50;
  if (quality.lastObservedDs50) quality.daysAfterLastObserved = ds50UTC - *quality.lastObservedDs50;
  if (ds50UTC < constants.firstDs50UTC) {
    quality.values = EopValues::beforeRecords;
  } else if (quality.lastEopDs50 && ds50UTC > *quality.lastEopDs50) {
    quality.values = EopValues::extrapolated;
    quality.daysAfterLastEop = ds50UTC - *quality.lastEopDs50;
    // The error grows from the last observed day, not from the last EOP day, when the two differ.
    // With the last observed day 100 and the last EOP day 465, instant 475 is 10 days past the EOP
    // values but looks up the error at 375 days.
    const double origin = quality.lastObservedDs50.value_or(*quality.lastEopDs50);
    set_extrapolation_error(ds50UTC - origin, metadata.extrapolationErrors, quality);
  } else if (!metadata.present) {
    quality.values = EopValues::unrecorded;
  } else if (quality.lastObservedDs50 && metadata.lastPredictedDs50 && ds50UTC > *quality.lastObservedDs50) {
    quality.values = EopValues::predicted;
    quality.ut1Error = prediction_error(ds50UTC, *quality.lastObservedDs50, metadata.predictionErrors);
  } else {
    quality.values = EopValues::observed;
  }
  return quality;
}

// Expects a quality filled by eop_quality: it sets `predicted` only with a last observed day and
// `extrapolated` only with a last EOP day, so the dereferences below rest on that pairing.
std::string eop_quality_text(const EopQuality& quality) {
  const auto with_error = [&quality](std::string text) {
    const std::string error = error_clause(quality);
    return error.empty() ? text : text + "; " + error;
  };
  switch (quality.values) {
    case EopValues::none: return "none: no records";
    case EopValues::beforeRecords: return "before the first record, whose values are used";
    case EopValues::unrecorded: return "not recorded (the file was not written by 'vellamor import')";
    case EopValues::observed: return "observed";
    case EopValues::predicted: {
      return with_error("an IERS prediction, " + days_after(quality.daysAfterLastObserved, 0.0) +
                        " after the last observed day (" + format_day_or_instant(*quality.lastObservedDs50) +
                        ")");
    }
    case EopValues::extrapolated: {
      std::string text = "extrapolated " + days_after(quality.daysAfterLastEop, 0.0) +
                         " past the last EOP day (" + format_day_or_instant(*quality.lastEopDs50) +
                         ") at the last rate";
      // Added only when predictions lie between the last observed and the last EOP day; if the
      // days coincide, the clause would repeat the same count.
      if (quality.lastObservedDs50 && *quality.lastObservedDs50 < *quality.lastEopDs50) {
        text += ", " + days_after(quality.daysAfterLastObserved, 0.0) + " after the last observed day";
      }
      return with_error(text);
    }
  }
  return {};
}

// The checks add up: one instant can be past both the leap-second list's expiry and the last EOP
// value, and then gets two warnings, the leap-second one first.
std::vector<std::string> staleness_warnings(double ds50UTC, const LoadedConstants& constants) {
  std::vector<std::string> warnings;
  if (constants.records == 0) {
    warnings.push_back(
        "no timing constants are loaded: UTC and UT1 do not convert to or from the other scales");
    return warnings;
  }
  const std::string instant = format_day_or_instant(ds50UTC);
  if (ds50UTC < constants.firstDs50UTC) {
    warnings.push_back(instant + " lies before the first timing-constants record (" +
                       format_day_or_instant(constants.firstDs50UTC) + "); its constants are used");
  }
  const ImportMetadata& metadata = constants.metadata;
  // The comparison is strict, so the instant of expiry itself gives no warning, and neither does a
  // list without a recorded expiry.
  if (metadata.leapListExpiryDs50 && ds50UTC > *metadata.leapListExpiryDs50) {
    warnings.push_back(instant + " lies after the expiry of the leap-second list (" +
                       format_day_or_instant(*metadata.leapListExpiryDs50) +
                       "): a leap second announced since would be missing from TAI-UTC");
  }
  // Classifying through eop_quality keeps these warnings in step with eop_quality_text;
  // `observed`, `unrecorded` and `beforeRecords` add nothing here.
  const EopQuality quality = eop_quality(ds50UTC, constants);
  const std::string error = error_clause(quality);
  if (quality.values == EopValues::extrapolated) {
    warnings.push_back(instant + " lies " + days_after(ds50UTC, *quality.lastEopDs50) +
                       " after the last EOP value (" + format_day_or_instant(*quality.lastEopDs50) +
                       "): UT1-UTC is extrapolated with the last rate and polar motion held at its last value" +
                       (error.empty() ? "" : "; " + error));
  } else if (quality.values == EopValues::predicted) {
    warnings.push_back(instant + " lies after the last observed EOP day (" +
                       format_day_or_instant(*quality.lastObservedDs50) +
                       "): UT1-UTC and polar motion are predictions" + (error.empty() ? "" : "; " + error));
  }
  return warnings;
}

}  // namespace vellamor::cli
