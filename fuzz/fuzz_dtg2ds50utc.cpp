// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: dtg2ds50utc on arbitrary bytes (any length, NULs included,
// no terminator).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "vellamor/parsing.h"

using vellamor_fuzz::same_bits;

namespace {

bool is_layout_length(std::size_t length) {
  for (std::size_t layout : {14, 19, 22, 23, 24, 26, 30}) {
    if (length == layout) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double ds50 = vellamor::dtg2ds50utc(text);
  FUZZ_CHECK(vellamor_fuzz::is_failure_value(ds50) || vellamor_fuzz::in_layout_range(ds50) ||
             vellamor_fuzz::in_compact_range(ds50));

  // Trailing blanks do not change the significant length, so not the layout.
  std::string padded(text);
  padded.append(1 + size % 5, ' ');
  FUZZ_CHECK(same_bits(vellamor::dtg2ds50utc(padded), ds50));

  // A length that is no layout goes straight to the compact forms.
  const std::size_t last = text.find_last_not_of(' ');
  const std::size_t length = last == std::string_view::npos ? 0 : last + 1;
  if (!is_layout_length(length)) FUZZ_CHECK(same_bits(vellamor::datestr2ds50(text), ds50));
  return 0;
}
