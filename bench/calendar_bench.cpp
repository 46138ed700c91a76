// SPDX-License-Identifier: BSD-3-Clause
// Calendar fields beside ERFA, over the same instants 1956-2100:
//  - TimeComps2ToUTC (year, month, day, hour, minute, second to ds50) beside
//    eraCal2jd (year, month, day to a modified Julian date: the date alone,
//    without the time of day), and beside the limit: a cumulative month
//    table, the day count and the time of day, no checks at all;
//  - UTCToTimeComps2 (ds50 to year, month, day, hour, minute, second rounded
//    to 9 decimals) beside eraJd2cal (a Julian date to year, month, day and
//    the fraction of the day, unrounded), and beside the limit: the civil
//    date of the day count by integer arithmetic and the clock fields of the
//    fraction, unrounded;
//  - each of the two beside its ERFA peer in turn, blocks of calls of the
//    two alternating, so that both see the same stretch of the machine.
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "in_turn.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kDs50ZeroJd = 2433281.5;  // ds50 0.0 as a Julian date
constexpr std::size_t kInputs = 4096;      // a power of two

struct Fields {
  int32_t year, month, day, hour, minute;
  double second;
};

const std::vector<double>& instants() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> anyInstant(2192.0, 55152.0);
    std::vector<double> v(kInputs);
    for (double& x : v) x = anyInstant(random);
    return v;
  }();
  return values;
}

// The fields of the same instants, as UTCToTimeComps2 gives them.
const std::vector<Fields>& fields() {
  static const std::vector<Fields> values = [] {
    std::vector<Fields> v;
    for (double t : instants()) {
      Fields f{};
      UTCToTimeComps2(t, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
      v.push_back(f);
    }
    return v;
  }();
  return values;
}

// ---- Fields to ds50 ----

void BM_TimeComps2ToUTC(benchmark::State& state) {
  const auto& fs = fields();
  std::size_t i = 0;
  for (auto _ : state) {
    const Fields& f = fs[i++ & (kInputs - 1)];
    benchmark::DoNotOptimize(TimeComps2ToUTC(f.year, f.month, f.day, f.hour, f.minute, f.second));
  }
}
BENCHMARK(BM_TimeComps2ToUTC);

void BM_eraCal2jd(benchmark::State& state) {
  const auto& fs = fields();
  std::size_t i = 0;
  for (auto _ : state) {
    const Fields& f = fs[i++ & (kInputs - 1)];
    double mjd0 = 0.0, mjd = 0.0;
    benchmark::DoNotOptimize(eraCal2jd(f.year, f.month, f.day, &mjd0, &mjd));
    benchmark::DoNotOptimize(mjd);
  }
}
BENCHMARK(BM_eraCal2jd);

constexpr std::array<int32_t, 12> kDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

double fields_to_ds50_limit(const Fields& f) {
  const int32_t y = f.year;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  const int32_t dayOfYear = kDaysBeforeMonth[f.month - 1] + (leap && f.month > 2 ? 1 : 0) + f.day;
  const int32_t days = (y - 1950) * 365 + (y - 1949) / 4 + dayOfYear;
  return days + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
}

void BM_FieldsToDs50Limit(benchmark::State& state) {
  const auto& fs = fields();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fields_to_ds50_limit(fs[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_FieldsToDs50Limit);

// ---- ds50 to fields ----

void BM_UTCToTimeComps2(benchmark::State& state) {
  const auto& ts = instants();
  std::size_t i = 0;
  for (auto _ : state) {
    Fields f{};
    UTCToTimeComps2(ts[i++ & (kInputs - 1)], &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_UTCToTimeComps2);

void BM_eraJd2cal(benchmark::State& state) {
  const auto& ts = instants();
  std::size_t i = 0;
  for (auto _ : state) {
    int year = 0, month = 0, day = 0;
    double fraction = 0.0;
    benchmark::DoNotOptimize(eraJd2cal(kDs50ZeroJd, ts[i++ & (kInputs - 1)], &year, &month, &day, &fraction));
    benchmark::DoNotOptimize(fraction);
  }
}
BENCHMARK(BM_eraJd2cal);

// Days since 1970-01-01 to the civil date (the era arithmetic of the
// proleptic Gregorian calendar), then the clock of the fraction.
Fields ds50_to_fields_limit(double ds50) {
  const double whole = std::floor(ds50);
  const int64_t z = static_cast<int64_t>(whole) - 7306 + 719468;  // ds50 7306 is 1970-01-00
  const int64_t era = z / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int32_t month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  const double seconds = (ds50 - whole) * 86400.0;
  const int32_t minutes = static_cast<int32_t>(seconds / 60.0);
  return {static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2)),
          month,
          static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1),
          minutes / 60,
          minutes % 60,
          seconds - minutes * 60.0};
}

void BM_Ds50ToFieldsLimit(benchmark::State& state) {
  const auto& ts = instants();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ds50_to_fields_limit(ts[i++ & (kInputs - 1)]));
}
BENCHMARK(BM_Ds50ToFieldsLimit);

// ---- Each beside its peer in turn ----

void BM_TimeComps2ToUTC_eraCal2jd_InTurn(benchmark::State& state) {
  const auto& fs = fields();
  vellamor_bench::in_turn(
      state, kInputs,
      [&](std::size_t i) {
        const Fields& f = fs[i];
        benchmark::DoNotOptimize(TimeComps2ToUTC(f.year, f.month, f.day, f.hour, f.minute, f.second));
      },
      [&](std::size_t i) {
        const Fields& f = fs[i];
        double mjd0 = 0.0, mjd = 0.0;
        benchmark::DoNotOptimize(eraCal2jd(f.year, f.month, f.day, &mjd0, &mjd));
        benchmark::DoNotOptimize(mjd);
      });
}
BENCHMARK(BM_TimeComps2ToUTC_eraCal2jd_InTurn);

void BM_UTCToTimeComps2_eraJd2cal_InTurn(benchmark::State& state) {
  const auto& ts = instants();
  vellamor_bench::in_turn(
      state, kInputs,
      [&](std::size_t i) {
        Fields f{};
        UTCToTimeComps2(ts[i], &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
        benchmark::DoNotOptimize(f);
      },
      [&](std::size_t i) {
        int year = 0, month = 0, day = 0;
        double fraction = 0.0;
        benchmark::DoNotOptimize(eraJd2cal(kDs50ZeroJd, ts[i], &year, &month, &day, &fraction));
        benchmark::DoNotOptimize(fraction);
      });
}
BENCHMARK(BM_UTCToTimeComps2_eraJd2cal_InTurn);

}  // namespace

BENCHMARK_MAIN();
