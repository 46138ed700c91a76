// SPDX-License-Identifier: BSD-3-Clause
// C exports for saving the timing-constants table and for records derived
// from a leap-second pair.
#include <cerrno>
#include <new>
#include <string>

#include "exports/export_frame.h"
#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

// Scales the caller's ut1Rate from milliseconds to the seconds kept in the record: 1.5 becomes
// 0.0015.
constexpr double kSecondsPerMillisecond = 0.001;

}  // namespace

extern "C" {

int32_t TConSaveFile(const char* tconFile, int32_t saveMode, int32_t saveForm) noexcept {
  try {
    // The name field is a heap string built inside the try, because an exception leaving this
    // noexcept function would end the program.
    return vellamor::tconsavefile(vellamor::detail::file_name_field(tconFile), saveMode, saveForm);
  } catch (const std::bad_alloc&) {
    return orvinta::kFileStatusBase + ENOMEM;
  }
}

int32_t TConAddARec(double refDs50UTC, double leapDs50UTC, double taiMinusUTC, double ut1MinusUTC,
                    double ut1Rate, double polarX, double polarY) noexcept {
  const vellamor::Tconstrecord reference{refDs50UTC, taiMinusUTC, ut1MinusUTC, ut1Rate * kSecondsPerMillisecond,
                                         polarX,     polarY};
  vellamor::Tconstarray derived;
  int32_t status = 0;
  vellamor::MakeTConstRecs(refDs50UTC, leapDs50UTC, reference, derived, status);
  // With status 2 or no derived records the table is not updated. Any other status, even nonzero,
  // lets the records go in and is returned afterwards.
  if (status == 2 || derived.empty()) return status;
  try {
    vellamor::updatetconarr(derived);
  } catch (const std::bad_alloc&) {
    orvinta::tracelogerror("TConAddARec: Unable to allocate memory for tConst records.");
    return 2;
  }
  return status;
}

}  // extern "C"
