// SPDX-License-Identifier: BSD-3-Clause
// C exports of the sidereal-angle family.
#include "palundra/palundra.h"
#include "vellamor/sidereal.h"
#include "vellamor/vellamor.h"

namespace {

constexpr int32_t kFk4Selector = 4;
constexpr int32_t kFk5Selector = 5;

// getfk sets fkPtr for the selector, and the angle then comes from the same getthgr call that
// ThetaGrnwch makes with its caller's fkPtr.
double catalogue_angle(int32_t selector, double ds50UT1) noexcept {
  int64_t fkPtr = 0;
  palundra::getfk(selector, fkPtr);
  return vellamor::getthgr(ds50UT1, fkPtr);
}

}  // namespace

extern "C" {

// The arguments swap places on the way to getthgr; int64_t and double convert implicitly, so
// mixing them up could compile unnoticed.
double ThetaGrnwch(int64_t fkPtr, double ds50UT1) noexcept { return vellamor::getthgr(ds50UT1, fkPtr); }

double ThetaGrnwchFK4(double ds50UT1) noexcept { return catalogue_angle(kFk4Selector, ds50UT1); }

double ThetaGrnwchFK5(double ds50UT1) noexcept { return catalogue_angle(kFk5Selector, ds50UT1); }

}  // extern "C"
