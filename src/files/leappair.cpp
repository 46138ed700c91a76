// SPDX-License-Identifier: BSD-3-Clause
// Records on both sides of a leap second, derived from the constants in
// force at one reference instant.
#include <cmath>
#include <new>

#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"

namespace vellamor {

namespace {

constexpr int32_t kSynthesisFailed = 2;

constexpr std::string_view kNotFinite =
    "MakeTConstRecs: Reference time and leap second time must be finite numbers.";
constexpr std::string_view kSameTime =
    "MakeTConstRecs: Reference time and leap second time can not be the same.";
constexpr std::string_view kNoStorage = "MakeTConstRecs: Unable to allocate memory for tConst records.";

// The leap second is positive: TAI-UTC grows by one second at it, and so
// does UT1-UTC, because UT1 runs on while UTC repeats a second.
constexpr double kLeapStep = 1.0;

}  // namespace

void MakeTConstRecs(double refDs50UTC, double leapDs50UTC, const Tconstrecord& refRec, Tconstarray& tconRecs,
                    int32_t& status) noexcept {
  status = 0;
  // Checked here rather than in the export: sibling code calls this directly,
  // and a NaN would otherwise fail both comparisons below and silently make
  // no record, an infinity would make records at infinite epochs.
  if (!std::isfinite(refDs50UTC) || !std::isfinite(leapDs50UTC)) {
    status = kSynthesisFailed;
    orvinta::tracelogerror(kNotFinite);
    return;
  }
  if (leapDs50UTC == refDs50UTC) {
    status = kSynthesisFailed;
    orvinta::tracelogerror(kSameTime);
    return;
  }
  if (!tconRecs.empty()) {
    status = kSynthesisFailed;
    orvinta::tracelogerror(kNoStorage);
    return;
  }

  const double tai = refRec.taiMinusUTC;
  const double ut1 = refRec.ut1MinusUTC;
  const double rate = refRec.ut1Rate;
  const auto record = [&](double epoch, double taiMinusUTC, double ut1MinusUTC) {
    return Tconstrecord{epoch, taiMinusUTC, ut1MinusUTC, rate, refRec.polarX, refRec.polarY};
  };
  try {
    if (leapDs50UTC < refDs50UTC) {
      // The leap second has already happened: one record for the day before
      // it, one from it on, and the reference values themselves.
      const double dayBefore = leapDs50UTC - 1.0;
      tconRecs.reserve(3);
      tconRecs.push_back(record(dayBefore, tai - kLeapStep, ut1 + rate * (dayBefore - refDs50UTC) - kLeapStep));
      tconRecs.push_back(record(leapDs50UTC, tai, ut1 + rate * (leapDs50UTC - refDs50UTC)));
      tconRecs.push_back(record(refDs50UTC, tai, ut1));
    } else {
      tconRecs.reserve(2);
      tconRecs.push_back(record(refDs50UTC, tai, ut1));
      tconRecs.push_back(
          record(leapDs50UTC, tai + kLeapStep, ut1 + rate * (leapDs50UTC - refDs50UTC) + kLeapStep));
    }
  } catch (const std::bad_alloc&) {
    tconRecs.clear();
    status = kSynthesisFailed;
    orvinta::tracelogerror(kNoStorage);
  }
}

}  // namespace vellamor
