// C export of the built-in timing constants.
#include <cerrno>
#include <exception>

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
