// Fuzz target: a leap-second list and an EOP series combined into
// timing-constants records. The input holds the list, a line "%%", then the
// series (C04 or finals2000A). An accepted import is rebuilt independently
// from the two parsed inputs and must agree record by record; the records
// then serve as a caller's table for the lookups.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

void check_import(const imp::LeapSecondList& list, const imp::EopSeries& series) {
  const auto result = imp::combine_timing_constants(list, series);
  const auto& records = result.value.records;
  if (!result.ok()) {
    FUZZ_CHECK(records.empty());
    return;
  }
  const int32_t firstMjd = std::max(imp::kMjdOf1972, series.days.front().mjd);
  const int32_t lastMjd = series.days.back().mjd;
  std::size_t leapsAfter = 0;
  for (const auto& entry : list.entries) leapsAfter += entry.mjd > lastMjd ? 1 : 0;
  const auto eopRecords = static_cast<std::size_t>(lastMjd - firstMjd + 1);
  FUZZ_CHECK(records.size() == eopRecords + leapsAfter);
  FUZZ_CHECK(result.value.extrapolatedRecords == static_cast<int32_t>(leapsAfter));
  FUZZ_CHECK(result.value.lastEopDs50UTC == imp::ds50_from_mjd(lastMjd));

  for (std::size_t k = 0; k < records.size(); ++k) {
    const vellamor::Tconstrecord& r = records[k];
    FUZZ_CHECK(std::isfinite(r.ds50UTC) && std::isfinite(r.taiMinusUTC) && std::isfinite(r.ut1MinusUTC) &&
               std::isfinite(r.ut1Rate) && std::isfinite(r.polarX) && std::isfinite(r.polarY));
    if (k > 0) FUZZ_CHECK(r.ds50UTC > records[k - 1].ds50UTC);
    if (k >= eopRecords) continue;
    // One record per day at 0h UTC, the day's values as read.
    const std::size_t index = static_cast<std::size_t>(firstMjd - series.days.front().mjd) + k;
    const imp::EopDay& day = series.days[index];
    FUZZ_CHECK(r.ds50UTC == imp::ds50_from_mjd(day.mjd));
    FUZZ_CHECK(r.taiMinusUTC == tai_minus_utc_by_scan(list, day.mjd));
    FUZZ_CHECK(r.ut1MinusUTC == day.ut1MinusUTC && r.polarX == day.polarX && r.polarY == day.polarY);
    if (k + 1 < eopRecords) {
      // The change of UT1-TAI to the next day.
      const imp::EopDay& next = series.days[index + 1];
      const double expected = (next.ut1MinusUTC - day.ut1MinusUTC) -
                              (*tai_minus_utc_by_scan(list, next.mjd) - *tai_minus_utc_by_scan(list, day.mjd));
      FUZZ_CHECK(r.ut1Rate == expected);
    } else {
      // The last day carries on the rate of the day before.
      FUZZ_CHECK(r.ut1Rate == (k > 0 ? records[k - 1].ut1Rate : 0.0));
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view leapText = text, eopText;
  if (text.starts_with("%%\n")) {
    leapText = {};
    eopText = text.substr(3);
  } else if (const auto split = text.find("\n%%\n"); split != std::string_view::npos) {
    leapText = text.substr(0, split + 1);
    eopText = text.substr(split + 4);
  }
  const auto list = imp::parse_leap_seconds_list(leapText, "leap-seconds.list", {.requireHash = false});
  const auto series = imp::parse_eop(eopText, "eop");
  if (list.ok() && series.ok()) check_import(list.value, series.value);
  // The combination never trusts its inputs: given empty ones it refuses.
  if (!list.ok() || !series.ok()) {
    const auto refused = imp::combine_timing_constants(list.value, series.value);
    FUZZ_CHECK(!refused.ok() && refused.value.records.empty());
  }
  return 0;
}
