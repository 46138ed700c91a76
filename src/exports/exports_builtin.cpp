// SPDX-License-Identifier: BSD-3-Clause
// C exports of the built-in timing constants: the load, and the importer's
// notes about where they come from.
#include <cerrno>
#include <exception>

#include "exports/export_frame.h"
#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

extern "C" int32_t VellamorLoadBuiltin(void) noexcept {
  try {
    orvinta::traceloginfo("VellamorLoadBuiltin: Reading the built-in timing constants records.");
    return vellamor::ReadTConstBuiltin();
  } catch (const std::exception&) {
    orvinta::tracelogerror("VellamorLoadBuiltin: Out of memory while loading the built-in timing constants.");
    return orvinta::kFileStatusBase + ENOMEM;
  }
}

extern "C" int32_t VellamorGetBuiltinMetadata(char* text, int32_t size) noexcept {
  try {
    return vellamor::detail::put_terminated(vellamor::builtinmetadata(), text, size);
  } catch (const std::exception&) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return -1;
  }
}
