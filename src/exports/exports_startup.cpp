// SPDX-License-Identifier: BSD-3-Clause
// C exports: start-up and library information.
#include "vellamor/vellamor.h"

#include "orvinta/orvinta.h"

namespace {

constexpr std::size_t kInfoLength = 128;

}  // namespace

// The library's state (empty timing-constants table, default 6P card) exists
// from the moment it is loaded; there is nothing to set up.
extern "C" int32_t VellamorInit(void) noexcept { return 0; }

extern "C" void VellamorGetInfo(char infoStr[128]) noexcept {
  orvinta::getsoftwareinfo("Vellamor", infoStr, kInfoLength, VELLAMOR_VERSION_STRING, VELLAMOR_BUILD_DATE);
}
