// Loading the built-in timing constants through the file reader, from the
// copy compiled into the library.
#include <string>

#include "files/builtin_tcon.h"
#include "files/reader_text.h"
#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"

namespace vellamor {

int32_t ReadTConstBuiltin() {
  orvinta::traceloginfo("ReadTConstBuiltin: Reading the built-in timing constants (" +
                        std::to_string(detail::kBuiltinTconSize) + " bytes).");
  return detail::read_tcon_text(detail::builtin_tcon_text());
}

}  // namespace vellamor
