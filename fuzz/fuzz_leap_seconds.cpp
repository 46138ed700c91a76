// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: the leap-second list importer on arbitrary text, with and
// without the hash required. Every entry of an accepted list is read again
// from its line with the C library and must agree; a rejected list comes
// back empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "fuzz_text_lines.h"
#include "importers/iers_import.h"

namespace imp = vellamor::importers;

namespace {

void check_list(const imp::ImportResult<imp::LeapSecondList>& result, std::string_view text) {
  const auto lines = vellamor_fuzz::lines_of(text);
  for (const auto& diagnostic : result.diagnostics) {
    FUZZ_CHECK(diagnostic.line >= 0 && static_cast<std::size_t>(diagnostic.line) <= lines.size());
    FUZZ_CHECK(!imp::format_diagnostic(diagnostic).empty());
  }
  const imp::LeapSecondList& list = result.value;
  if (!result.ok()) {
    FUZZ_CHECK(list.entries.empty() && !list.updatedNtp && !list.expiresNtp && !list.hashVerified);
    return;
  }
  FUZZ_CHECK(!list.entries.empty());
  for (std::size_t k = 0; k < list.entries.size(); ++k) {
    const imp::LeapSecond& entry = list.entries[k];
    FUZZ_CHECK(entry.ntpSeconds >= 0 && entry.ntpSeconds % imp::kSecondsPerDay == 0);
    FUZZ_CHECK(entry.mjd == entry.ntpSeconds / imp::kSecondsPerDay + imp::kMjdOfNtpEpoch);
    FUZZ_CHECK(entry.line >= 1 && static_cast<std::size_t>(entry.line) <= lines.size());
    // The line's first two words are the NTP time and TAI-UTC.
    const auto words = vellamor_fuzz::words_of(lines[static_cast<std::size_t>(entry.line - 1)]);
    FUZZ_CHECK(words.size() >= 2);
    FUZZ_CHECK(vellamor_fuzz::c_integer(words[0]) == entry.ntpSeconds);
    FUZZ_CHECK(vellamor_fuzz::c_integer(words[1]) == entry.taiMinusUTC);
    FUZZ_CHECK(words.size() == 2 || words[2].starts_with("#"));
    if (k > 0) {
      const imp::LeapSecond& before = list.entries[k - 1];
      FUZZ_CHECK(entry.ntpSeconds > before.ntpSeconds && entry.line > before.line);
      FUZZ_CHECK(entry.taiMinusUTC - before.taiMinusUTC == 1 || entry.taiMinusUTC - before.taiMinusUTC == -1);
      FUZZ_CHECK(imp::tai_minus_utc_on(list, entry.mjd - 1) == before.taiMinusUTC);
    } else {
      FUZZ_CHECK(!imp::tai_minus_utc_on(list, entry.mjd - 1));
    }
    FUZZ_CHECK(imp::tai_minus_utc_on(list, entry.mjd) == entry.taiMinusUTC);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = imp::parse_leap_seconds_list(text, "leap-seconds.list", {.requireHash = true});
  const auto lenient = imp::parse_leap_seconds_list(text, "leap-seconds.list", {.requireHash = false});
  check_list(strict, text);
  check_list(lenient, text);
  // Requiring the hash only ever turns an accepted list into a rejected one.
  if (strict.ok()) {
    FUZZ_CHECK(lenient.ok() && lenient.value.entries.size() == strict.value.entries.size());
    FUZZ_CHECK(strict.value.hashVerified);
  }
  return 0;
}
