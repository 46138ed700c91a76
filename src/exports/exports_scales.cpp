// SPDX-License-Identifier: BSD-3-Clause
// C exports of the time-scale conversions and of the calling thread's last
// error line: check what only the frame can see (null pointers, a negative
// count), then call the routine.
#include <cstddef>

#include "exports/export_frame.h"
#include "orvinta/orvinta.h"
#include "vellamor/scales.h"
#include "vellamor/vellamor.h"

namespace {

int32_t refuse(const char* message) noexcept {
  orvinta::tracelogerror(message);
  return VELLAMOR_STATUS_BAD_ARGUMENT;
}

}  // namespace

extern "C" {

int32_t VellamorConvert(int32_t fromScale, int32_t toScale, double ds50In, double* ds50Out) noexcept {
  if (ds50Out == nullptr) return refuse("VellamorConvert: ds50Out is a null pointer.");
  return vellamor::convert(static_cast<vellamor::Scale>(fromScale), static_cast<vellamor::Scale>(toScale),
                           ds50In, *ds50Out);
}

int32_t VellamorConvertArray(int32_t fromScale, int32_t toScale, const double* ds50In, double* ds50Out,
                             int64_t n) noexcept {
  if (n < 0) return refuse("VellamorConvertArray: The count n is negative.");
  if (n == 0) ds50In = ds50Out = nullptr;  // nothing is read or written, whatever they point to
  if (n > 0 && (ds50In == nullptr || ds50Out == nullptr)) {
    return refuse("VellamorConvertArray: ds50In or ds50Out is a null pointer.");
  }
  const auto count = static_cast<std::size_t>(n);
  return vellamor::convert(static_cast<vellamor::Scale>(fromScale), static_cast<vellamor::Scale>(toScale),
                           {ds50In, count}, {ds50Out, count});
}

int32_t VellamorLastErrorText(char* text, int32_t n) noexcept {
  return vellamor::detail::put_terminated(orvinta::lasterrorline(), text, n);
}

void VellamorClearLastError(void) noexcept { orvinta::clearlasterror(); }

}  // extern "C"
