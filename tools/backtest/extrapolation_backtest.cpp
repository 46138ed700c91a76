// SPDX-License-Identifier: BSD-3-Clause
// extrapolation-backtest: which rate carries UT1 on best beyond the last
// value of an EOP series. Reads the leap-second list and one EOP series
// (its observed days only), runs importers::backtest_extrapolation for the
// candidate rates and prints the table of docs/timing-constants-files.md,
// the rate with the most smallest figures, and with --code the figures of
// the importer's rate as importers::kExtrapolationErrors holds them.
//
//   extrapolation-backtest [--code] LEAP-SECONDS-LIST EOP-FILE
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/day_numbers.h"
#include "importers/iers_import.h"

namespace imp = vellamor::importers;

namespace {

// The candidates: the last day's change, the mean over 30, 90 and 365 days,
// and none.
constexpr std::array<int32_t, 5> kRates = {1, 30, 90, 365, 0};
constexpr std::array<int32_t, 4> kComparedHorizons = {30, 90, 365, 1000};
// The horizons of the error estimate the importer records.
constexpr std::array<int32_t, 10> kErrorHorizons = {1, 7, 30, 90, 180, 365, 730, 1000, 1500, 2000};

std::string rate_name(int32_t rateDays) {
  if (rateDays == 0) return "0 (none)";
  if (rateDays == 1) return "last day's change";
  return "mean of the last " + std::to_string(rateDays) + " days";
}

std::string milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000.0);
  return text;
}

int usage() {
  std::cerr << "usage: extrapolation-backtest [--code] LEAP-SECONDS-LIST EOP-FILE\n";
  return 2;
}

bool report(const std::vector<imp::Diagnostic>& diagnostics) {
  for (const auto& diagnostic : diagnostics) std::cerr << imp::format_diagnostic(diagnostic) << '\n';
  return !imp::has_errors(diagnostics);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool code = false;
  if (!args.empty() && args.front() == "--code") {
    code = true;
    args.erase(args.begin());
  }
  if (args.size() != 2) return usage();
  const auto leap = imp::read_leap_seconds_list(args[0]);
  auto eop = imp::read_eop_file(args[1]);
  if (!report(leap.diagnostics) || !report(eop.diagnostics)) return 1;
  // Observed days only: the back-test compares with what was measured.
  imp::EopSeries& series = eop.value;
  const auto lastObserved = imp::last_observed_mjd(series);
  if (!lastObserved) {
    std::cerr << args[1] << ": no observed day\n";
    return 1;
  }
  std::erase_if(series.days, [&](const imp::EopDay& day) { return day.mjd > *lastObserved; });
  std::erase_if(series.days,
                [&](const imp::EopDay& day) { return !imp::tai_minus_utc_on(leap.value, day.mjd); });
  const std::vector<double> values = imp::ut1_minus_tai_days(series, leap.value);
  if (values.size() <= static_cast<std::size_t>(imp::kLongestRateWindow + kComparedHorizons.back())) {
    std::cerr << args[1] << ": too few days for the back-test\n";
    return 1;
  }
  const int32_t firstMjd = series.days.front().mjd;

  if (code) {
    const int32_t rate[] = {imp::kExtrapolationRateDays};
    std::cout << "// " << rate_name(imp::kExtrapolationRateDays) << ", " << series.file << " ("
              << imp::eop_format_name(series.format) << ") " << vellamor::tools::iso_date(firstMjd) << " to "
              << vellamor::tools::iso_date(*lastObserved) << "\n";
    for (const auto& figure : imp::backtest_extrapolation(values, rate, kErrorHorizons)) {
      char line[96];
      std::snprintf(line, sizeof line, "    {%d, %.4f, %.4f},\n", figure.horizonDays, figure.median,
                    figure.p95);
      std::cout << line;
    }
    return 0;
  }

  const auto figures = imp::backtest_extrapolation(values, kRates, kComparedHorizons);
  std::cout << "UT1 error (ms) carried on from each day of " << series.file << " ("
            << imp::eop_format_name(series.format) << ", " << vellamor::tools::iso_date(firstMjd) << " to "
            << vellamor::tools::iso_date(*lastObserved) << ") with at least " << imp::kLongestRateWindow
            << " days before it\n\n| rate |";
  for (const int32_t horizon : kComparedHorizons)
    std::cout << ' ' << horizon << " d median | " << horizon << " d 95 % |";
  std::cout << "\n|---|";
  for (std::size_t k = 0; k < kComparedHorizons.size(); ++k) std::cout << "---|---|";
  std::cout << '\n';
  // The smallest median and 95 % figure at each horizon, and who has it.
  std::array<int, kRates.size()> wins{};
  for (std::size_t h = 0; h < kComparedHorizons.size(); ++h) {
    std::size_t bestMedian = 0, bestP95 = 0;
    for (std::size_t r = 0; r < kRates.size(); ++r) {
      const auto& figure = figures[r * kComparedHorizons.size() + h];
      if (figure.median < figures[bestMedian * kComparedHorizons.size() + h].median) bestMedian = r;
      if (figure.p95 < figures[bestP95 * kComparedHorizons.size() + h].p95) bestP95 = r;
    }
    ++wins[bestMedian];
    ++wins[bestP95];
  }
  std::size_t best = 0;
  for (std::size_t r = 0; r < kRates.size(); ++r) {
    std::cout << "| " << rate_name(kRates[r]) << " |";
    for (std::size_t h = 0; h < kComparedHorizons.size(); ++h) {
      const auto& figure = figures[r * kComparedHorizons.size() + h];
      std::cout << ' ' << milliseconds(figure.median) << " | " << milliseconds(figure.p95) << " |";
    }
    std::cout << '\n';
    if (wins[r] > wins[best]) best = r;
  }
  std::cout << "\nsmallest figures: " << rate_name(kRates[best]) << ", " << wins[best] << " of "
            << 2 * kComparedHorizons.size() << " (trials per horizon: " << figures[0].trials << " at "
            << kComparedHorizons.front() << " d to " << figures[kComparedHorizons.size() - 1].trials << " at "
            << kComparedHorizons.back() << " d)\n";
  return 0;
}
