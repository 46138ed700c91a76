// SPDX-License-Identifier: BSD-3-Clause
// The back-test of the rates that carry UT1 on beyond the last value (see
// iers_import.h): each day of an observed series in turn taken as the last
// one known, UT1-TAI carried on from it at a rate from the days up to it,
// and the result compared with the series' own value some days later.
#include <algorithm>
#include <cmath>

#include "importers/iers_import.h"

namespace vellamor::importers {

namespace {

// The nearest-rank percentile of values (sorted in place): the smallest
// value with at least `percent` of all values at or below it.
double percentile(std::vector<double>& values, double percent) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

}  // namespace

std::vector<double> ut1_minus_tai_days(const EopSeries& series, const LeapSecondList& leapSeconds) {
  std::vector<double> values;
  values.reserve(series.days.size());
  for (const EopDay& day : series.days) {
    const auto taiMinusUTC = tai_minus_utc_on(leapSeconds, day.mjd);
    if (taiMinusUTC) values.push_back(day.ut1MinusUTC - *taiMinusUTC);
  }
  return values;
}

double trailing_rate(std::span<const double> dailyValues, int32_t rateDays) noexcept {
  if (rateDays <= 0 || dailyValues.size() < 2) return 0.0;
  const std::size_t days = std::min<std::size_t>(static_cast<std::size_t>(rateDays), dailyValues.size() - 1);
  return (dailyValues.back() - dailyValues[dailyValues.size() - 1 - days]) / static_cast<double>(days);
}

std::vector<BacktestFigure> backtest_extrapolation(std::span<const double> ut1MinusTai,
                                                   std::span<const int32_t> rateDays,
                                                   std::span<const int32_t> horizonDays) {
  std::vector<BacktestFigure> figures;
  std::vector<double> errors;
  const auto first = static_cast<std::size_t>(kLongestRateWindow);
  for (const int32_t rate : rateDays) {
    for (const int32_t horizon : horizonDays) {
      BacktestFigure figure{rate, horizon, 0.0, 0.0, 0};
      errors.clear();
      const auto ahead = static_cast<std::size_t>(std::max(horizon, 0));
      for (std::size_t last = first; last + ahead < ut1MinusTai.size(); ++last) {
        const double carried =
            ut1MinusTai[last] + trailing_rate(ut1MinusTai.first(last + 1), rate) * static_cast<double>(horizon);
        errors.push_back(std::fabs(carried - ut1MinusTai[last + ahead]));
      }
      figure.trials = errors.size();
      if (!errors.empty()) {
        figure.p95 = percentile(errors, 95.0);
        figure.median = median(errors);
      }
      figures.push_back(figure);
    }
  }
  return figures;
}

}  // namespace vellamor::importers
