// C exports of the built-in timing constants: the load, and the importer's
// notes about where they come from.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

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
    const std::string metadata = vellamor::builtinmetadata();
    if (text != nullptr && size > 0) {
      const std::size_t copied = std::min(metadata.size(), static_cast<std::size_t>(size) - 1);
      std::memcpy(text, metadata.data(), copied);
      text[copied] = '\0';
    }
    return static_cast<int32_t>(std::min<std::size_t>(metadata.size(), std::numeric_limits<int32_t>::max()));
  } catch (const std::exception&) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return -1;
  }
}
