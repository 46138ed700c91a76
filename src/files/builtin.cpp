// SPDX-License-Identifier: BSD-3-Clause
// Loading the built-in timing constants through the file reader, from the
// copy compiled into the library, and the importer's notes in it.
#include <string>
#include <string_view>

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

std::string builtinmetadata() {
  constexpr std::string_view kPrefix = "* import.";
  std::string metadata;
  std::string_view rest = detail::builtin_tcon_text();
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    const std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
    if (line.starts_with(kPrefix)) metadata.append(line).append("\n");
  }
  return metadata;
}

}  // namespace vellamor
