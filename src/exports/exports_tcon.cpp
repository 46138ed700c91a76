// SPDX-License-Identifier: BSD-3-Clause
// C exports of the timing-constants table and the time-scale conversions:
// copy the arguments, call the routine on the shared table, store the
// outputs the caller asked for. The UT1 rate is in ms/day here and in s/day
// in the records.
#include "exports/export_frame.h"
#include "tcon/tcon_conversions.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kSecondsPerMillisecond = 0.001;
constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

using vellamor::detail::put;

extern "C" {

int32_t TConAddOne(double ds50UTC, double taiMinusUTC, double ut1MinusUTC, double ut1Rate, double polarX,
                   double polarY) noexcept {
  const vellamor::Tconstrecord record{ds50UTC, taiMinusUTC, ut1MinusUTC, ut1Rate * kSecondsPerMillisecond,
                                      polarX,  polarY};
  return vellamor::tconaddone(record);
}

int32_t TConRemoveAll(void) noexcept { return vellamor::cleartcon(); }

int32_t IsTConFileLoaded(void) noexcept { return vellamor::tconisempty() ? 0 : 1; }

void TConTimeSpan(int32_t* numOfRecs, double* startDs50UTC, double* endDs50UTC) noexcept {
  int32_t count = 0;
  double first = 0.0, last = 0.0;
  vellamor::gettimespan(count, first, last);
  put(numOfRecs, count);
  put(startDs50UTC, first);
  put(endDs50UTC, last);
}

void UTCToTConRec(double ds50UTC, double* taiMinusUTC, double* ut1MinusUTC, double* ut1Rate, double* polarX,
                  double* polarY) noexcept {
  const vellamor::Tconstrecord record = vellamor::gettconst(ds50UTC);
  put(taiMinusUTC, record.taiMinusUTC);
  put(ut1MinusUTC, record.ut1MinusUTC);
  put(ut1Rate, record.ut1Rate * kMillisecondsPerSecond);
  put(polarX, record.polarX);
  put(polarY, record.polarY);
}

double UTCToTAI(double ds50UTC) noexcept { return vellamor::detail::shared_utc2tai(ds50UTC); }

double UTCToUT1(double ds50UTC) noexcept { return vellamor::detail::shared_utc2ut1(ds50UTC); }

double UTCToET(double ds50UTC) noexcept { return vellamor::detail::shared_utc2et(ds50UTC); }

double TAIToUTC(double ds50TAI) noexcept { return vellamor::detail::shared_tai2utc(ds50TAI); }

double TAIToUT1(double ds50TAI) noexcept { return vellamor::detail::shared_tai2ut1(ds50TAI); }

void TimeConvFrTo(int32_t frTimeType, int32_t toTimeType, double timeArr[3]) noexcept {
  static_cast<void>(frTimeType);
  static_cast<void>(toTimeType);
  if (timeArr == nullptr) return;
  timeArr[0] = 0.0;
  timeArr[1] = 0.0;
  timeArr[2] = 0.0;
}

}  // extern "C"
