// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: the DTGToUTC export. Inputs of 20 bytes or more are passed as
// a heap block of exactly 20 characters without terminator (AddressSanitizer
// reports any read past it); shorter ones as a C string, which ends at the
// input's first NUL or its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_checks.h"
#include "vellamor/vellamor.h"

using vellamor_fuzz::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kField = 20;
  const std::size_t taken = std::min(size, kField);
  std::vector<char> caller(size >= kField ? kField : size + 1, '\0');
  std::memcpy(caller.data(), data, taken);
  const double ds50 = DTGToUTC(caller.data());
  FUZZ_CHECK(vellamor_fuzz::is_failure_value(ds50) || vellamor_fuzz::in_parsed_range(ds50));

  // The field is the text up to its first NUL padded with blanks: the same
  // text given blank-padded to 20 characters, no NUL, reads the same.
  const std::size_t length = static_cast<std::size_t>(
      std::find(caller.begin(), caller.begin() + static_cast<std::ptrdiff_t>(taken), '\0') - caller.begin());
  std::vector<char> padded(kField, ' ');
  std::copy_n(caller.begin(), length, padded.begin());
  FUZZ_CHECK(same_bits(DTGToUTC(padded.data()), ds50));
  return 0;
}
