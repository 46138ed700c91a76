// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: a leap-second list and one to three EOP series combined into
// timing-constants records. The input holds the list, a line "%%", then the
// series (14 C04, 20 C04 or finals2000A), separated by further "%%" lines.
// An accepted import is rebuilt independently from the parsed inputs (each
// day from the first series that holds it) and must agree record by record,
// junction by junction; the records then serve as a caller's table for the
// lookups.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "importers/iers_import.h"
#include "vellamor/tcon.h"

namespace imp = vellamor::importers;

namespace {

// TAI-UTC on a day by a plain scan of the list; none before its first entry.
std::optional<int32_t> tai_minus_utc_by_scan(const imp::LeapSecondList& list, int32_t mjd) {
  std::optional<int32_t> value;
  for (const auto& entry : list.entries) {
    if (entry.mjd <= mjd) value = entry.taiMinusUTC;
  }
  return value;
}

// The day of the first series that holds it, by a plain search.
const imp::EopDay* chosen_day(std::span<const imp::EopSeries> series, int32_t mjd, std::size_t& from) {
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (const auto& day : series[s].days) {
      if (day.mjd == mjd) {
        from = s;
        return &day;
      }
    }
  }
  return nullptr;
}

void check_import(const imp::LeapSecondList& list, std::span<const imp::EopSeries> series) {
  const auto result = imp::combine_timing_constants(list, series);
  const auto& records = result.value.records;
  if (!result.ok()) {
    FUZZ_CHECK(records.empty());
    return;
  }
  int32_t seriesFirst = series.front().days.front().mjd, lastMjd = series.front().days.back().mjd;
  for (const auto& one : series) {
    seriesFirst = std::min(seriesFirst, one.days.front().mjd);
    lastMjd = std::max(lastMjd, one.days.back().mjd);
  }
  const int32_t firstMjd = std::max(imp::kMjdOf1972, seriesFirst);
  std::size_t leapsAfter = 0;
  for (const auto& entry : list.entries) leapsAfter += entry.mjd > lastMjd ? 1 : 0;
  const auto eopRecords = static_cast<std::size_t>(lastMjd - firstMjd + 1);
  FUZZ_CHECK(records.size() == eopRecords + leapsAfter);
  FUZZ_CHECK(result.value.extrapolatedRecords == static_cast<int32_t>(leapsAfter));
  FUZZ_CHECK(result.value.lastEopDs50UTC == imp::ds50_from_mjd(lastMjd));
  FUZZ_CHECK(result.value.sources.size() == series.size());

  std::vector<double> ut1MinusTai;
  std::size_t junctions = 0, previousSource = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const vellamor::Tconstrecord& r = records[k];
    FUZZ_CHECK(std::isfinite(r.ds50UTC) && std::isfinite(r.taiMinusUTC) && std::isfinite(r.ut1MinusUTC) &&
               std::isfinite(r.ut1Rate) && std::isfinite(r.polarX) && std::isfinite(r.polarY));
    if (k > 0) FUZZ_CHECK(r.ds50UTC > records[k - 1].ds50UTC);
    if (k >= eopRecords) continue;
    // One record per day at 0h UTC, the values of the first series holding the day.
    const int32_t mjd = firstMjd + static_cast<int32_t>(k);
    std::size_t from = 0;
    const imp::EopDay* day = chosen_day(series, mjd, from);
    FUZZ_CHECK(day != nullptr);  // an accepted import leaves no day out
    if (k > 0 && from != previousSource) {
      FUZZ_CHECK(junctions < result.value.junctions.size());
      const imp::SeriesJunction& junction = result.value.junctions[junctions++];
      FUZZ_CHECK(junction.firstMjd == mjd && junction.fromSeries == previousSource &&
                 junction.toSeries == from);
      FUZZ_CHECK(std::fabs(junction.ut1Step) <= imp::kLargestJunctionStep);
    }
    previousSource = from;
    FUZZ_CHECK(r.ds50UTC == imp::ds50_from_mjd(mjd));
    FUZZ_CHECK(r.taiMinusUTC == tai_minus_utc_by_scan(list, mjd));
    FUZZ_CHECK(r.ut1MinusUTC == day->ut1MinusUTC && r.polarX == day->polarX && r.polarY == day->polarY);
    ut1MinusTai.push_back(day->ut1MinusUTC - r.taiMinusUTC);
  }
  FUZZ_CHECK(junctions == result.value.junctions.size());
  for (std::size_t k = 0; k < eopRecords; ++k) {
    if (k + 1 < eopRecords) {
      // The change of UT1-TAI to the next day, across junctions too.
      FUZZ_CHECK(records[k].ut1Rate == (records[k + 1].ut1MinusUTC - records[k].ut1MinusUTC) -
                                           (records[k + 1].taiMinusUTC - records[k].taiMinusUTC));
    } else {
      // The last day: the mean change over up to 365 days before it.
      const std::size_t span = std::min<std::size_t>(k, static_cast<std::size_t>(imp::kExtrapolationRateDays));
      const double expected =
          span == 0 ? 0.0 : (ut1MinusTai[k] - ut1MinusTai[k - span]) / static_cast<double>(span);
      FUZZ_CHECK(records[k].ut1Rate == expected);
    }
  }
  // Leap seconds beyond the series: one record each, at its day.
  std::size_t k = eopRecords;
  for (const auto& entry : list.entries) {
    if (entry.mjd <= lastMjd) continue;
    FUZZ_CHECK(records[k].ds50UTC == imp::ds50_from_mjd(entry.mjd));
    FUZZ_CHECK(records[k].taiMinusUTC == entry.taiMinusUTC);
    ++k;
  }

  // As a caller's table: every epoch finds its own record.
  const std::span<const vellamor::Tconstrecord> table(records);
  for (const auto& r : records) {
    const double tai = vellamor::utc2tai(r.ds50UTC, table);
    FUZZ_CHECK(tai == r.ds50UTC + r.taiMinusUTC / 86400.0);
    const vellamor::Tconstrecord found = vellamor::gettconst(r.ds50UTC, table);
    FUZZ_CHECK(found.ds50UTC == r.ds50UTC);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostSeries = 3;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view leapText = text;
  std::vector<std::string_view> eopTexts;
  if (text.starts_with("%%\n")) {
    leapText = {};
    text.remove_prefix(3);
  } else if (const auto split = text.find("\n%%\n"); split != std::string_view::npos) {
    leapText = text.substr(0, split + 1);
    text.remove_prefix(split + 4);
  } else {
    text = {};
  }
  while (eopTexts.size() + 1 < kMostSeries) {
    const auto split = text.find("\n%%\n");
    if (split == std::string_view::npos) break;
    eopTexts.push_back(text.substr(0, split + 1));
    text.remove_prefix(split + 4);
  }
  eopTexts.push_back(text);
  const auto list = imp::parse_leap_seconds_list(leapText, "leap-seconds.list", {.requireHash = false});
  std::vector<imp::EopSeries> series;
  bool allRead = list.ok();
  for (const auto eopText : eopTexts) {
    auto one = imp::parse_eop(eopText, "eop" + std::to_string(series.size()));
    allRead = allRead && one.ok();
    series.push_back(std::move(one.value));
  }
  if (allRead) check_import(list.value, series);
  // The combination never trusts its inputs: given an empty one it refuses.
  if (!allRead) {
    const auto refused = imp::combine_timing_constants(list.value, series);
    FUZZ_CHECK(!refused.ok() && refused.value.records.empty());
  }
  return 0;
}
