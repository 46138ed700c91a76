// SPDX-License-Identifier: BSD-3-Clause
// The relations between the scales that need no timing constants: TDB - TT
// by the Fairhead & Bretagnon (1990) series, and the linear relations of TCG
// to TT and of TCB to TDB. The series' terms are generated from the CSV
// files of data/sources/ into tdb_series_terms.h at build time.
#include <algorithm>
#include <array>
#include <cmath>

#include "calendar/tdb_term.h"
#include "tdb_series_terms.h"
#include "vellamor/scale_relations.h"

namespace vellamor {
namespace {

using detail::TdbTerm;

constexpr double kSecondsPerDay = 86400.0;
// ds50 of J2000.0 (2000-01-01 12:00, JD 2451545.0) and days per Julian
// millennium, the series' time argument.
constexpr double kJ2000Ds50 = 18263.5;
constexpr double kDaysPerMillennium = 365250.0;

// The source lists the terms by power of T, in runs of 474, 205, 85, 20 and
// 3 terms; the JPL-mass adjustment adds four T^0 terms and one T^2 term.
constexpr int kHighestPower = 4;
constexpr std::array<int, kHighestPower + 1> kTermsPerPower = {474, 205, 85, 20, 3};

template <std::size_t N>
constexpr bool grouped_by_power(const std::array<TdbTerm, N>& terms,
                                std::array<int, kHighestPower + 1> counts) {
  std::size_t i = 0;
  for (int power = 0; power <= kHighestPower; ++power) {
    for (int k = 0; k < counts[static_cast<std::size_t>(power)]; ++k, ++i) {
      if (i >= N || terms[i].power != power) return false;
    }
  }
  return i == N;
}
static_assert(grouped_by_power(detail::kFairheadBretagnonTerms, kTermsPerPower),
              "the series must hold 474, 205, 85, 20 and 3 terms of T^0..T^4, in that order");
static_assert(grouped_by_power(detail::kJplMassTerms, {4, 0, 1, 0, 0}));
// Spot checks against the published table: the annual term and the last one.
static_assert(detail::kFairheadBretagnonTerms[0].amplitude == 1656.674564e-6 &&
              detail::kFairheadBretagnonTerms[0].frequency == 6283.075849991);
static_assert(detail::kFairheadBretagnonTerms[786].amplitude == 0.209e-9);

// Sums each power's terms, smallest (last) first as the published code does,
// into sums[power].
template <std::size_t N>
void add_terms(const std::array<TdbTerm, N>& terms, double t,
               std::array<double, kHighestPower + 1>& sums) noexcept {
  for (std::size_t i = N; i-- > 0;) {
    const TdbTerm& term = terms[i];
    sums[static_cast<std::size_t>(term.power)] += term.amplitude * std::sin(term.frequency * t + term.phase);
  }
}

double series(double ds50) noexcept {
  // The difference first, so that T keeps its digits.
  const double t = (ds50 - kJ2000Ds50) / kDaysPerMillennium;
  std::array<double, kHighestPower + 1> sums{};
  add_terms(detail::kFairheadBretagnonTerms, t, sums);
  std::array<double, kHighestPower + 1> jpl{};
  add_terms(detail::kJplMassTerms, t, jpl);
  const double fairhead = (((sums[4] * t + sums[3]) * t + sums[2]) * t + sums[1]) * t + sums[0];
  const double masses = (jpl[2] * t) * t + jpl[0];
  return fairhead + masses;
}

// Days since T0, the epoch of the linear relations.
constexpr double days_since_t0(double ds50) noexcept { return ds50 - kRelativisticEpochDs50; }

}  // namespace

double tdb_minus_tt(double ds50TT) noexcept { return series(ds50TT); }

double tt_minus_tdb(double ds50TDB) noexcept { return -series(ds50TDB); }

double tcg_minus_tt(double ds50TT) noexcept {
  return kLG / (1.0 - kLG) * days_since_t0(ds50TT) * kSecondsPerDay;
}

double tt_minus_tcg(double ds50TCG) noexcept { return -kLG * days_since_t0(ds50TCG) * kSecondsPerDay; }

double tcb_minus_tdb(double ds50TDB) noexcept {
  return (kLB * days_since_t0(ds50TDB) * kSecondsPerDay - kTdb0Seconds) / (1.0 - kLB);
}

double tdb_minus_tcb(double ds50TCB) noexcept {
  return kTdb0Seconds - kLB * days_since_t0(ds50TCB) * kSecondsPerDay;
}

std::optional<Scale> scale_of_name(std::string_view name) noexcept {
  // ASCII letter case only: the C library's tolower depends on the locale.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (int32_t number = 0; number < kScaleCount; ++number) {
    const Scale scale = static_cast<Scale>(number);
    const std::string_view known = scale_name(scale);
    if (std::equal(name.begin(), name.end(), known.begin(), known.end(),
                   [&](char a, char b) { return fold(a) == fold(b); })) {
      return scale;
    }
  }
  return std::nullopt;
}

std::string_view scale_name(Scale scale) noexcept {
  switch (scale) {
    case Scale::utc: return "UTC";
    case Scale::tai: return "TAI";
    case Scale::tt: return "TT";
    case Scale::ut1: return "UT1";
    case Scale::tdb: return "TDB";
    case Scale::tcg: return "TCG";
    case Scale::tcb: return "TCB";
    case Scale::gps: return "GPS";
  }
  return "?";
}

}  // namespace vellamor
