// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: date_in on arbitrary bytes (any length, NULs included, no
// terminator: the text is exactly the input).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "vellamor/parsing.h"

using vellamor_fuzz::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  double ds50 = -1.0;
  int32_t status = -1;
  vellamor::date_in(text, ds50, &status);
  FUZZ_CHECK(status == vellamor::kParseOk || status == vellamor::kParseFailed);
  if (status == vellamor::kParseOk) {
    FUZZ_CHECK(vellamor_fuzz::in_compact_range(ds50));
  } else {
    FUZZ_CHECK(vellamor_fuzz::is_failure_value(ds50));
  }

  // Without a status, and through the function form: the same instant.
  double withoutStatus = -1.0;
  vellamor::date_in(text, withoutStatus);
  FUZZ_CHECK(same_bits(withoutStatus, ds50));
  FUZZ_CHECK(same_bits(vellamor::datestr2ds50(text), ds50));

  // Trailing blanks are not part of the text.
  std::string padded(text);
  padded.append(1 + size % 7, ' ');
  double paddedDs50 = -1.0;
  int32_t paddedStatus = -1;
  vellamor::date_in(padded, paddedDs50, &paddedStatus);
  FUZZ_CHECK(paddedStatus == status && same_bits(paddedDs50, ds50));

  // Blanks are dropped before the form is chosen: one more blank inside the
  // text changes nothing while the significant length stays within 80.
  // A leading blank also takes a text that matches one of the written DTG
  // layouts (read without the general cleaning) the general way.
  if (size >= 2 && size < 80) {
    for (const std::size_t at : {std::size_t{1} + data[0] % (size - 1), std::size_t{0}}) {
      std::string spaced(text);
      spaced.insert(at, 1, ' ');
      double spacedDs50 = -1.0;
      int32_t spacedStatus = -1;
      vellamor::date_in(spaced, spacedDs50, &spacedStatus);
      FUZZ_CHECK(spacedStatus == status && same_bits(spacedDs50, ds50));
    }
  }
  return 0;
}
