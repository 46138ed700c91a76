// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: time-scale conversion of arrays over a table of any records.
// The input gives the two scale numbers (bytes 0 and 1, taken modulo 10, so
// that bad numbers come too), a record count (byte 2, modulo 17), the records
// (six raw doubles each, handed to the table as they are: any order, NaN,
// infinities, duplicates) and then the instants (raw doubles). Checked: the
// array call never crashes, gives a status of the documented set, writes
// nothing when it refuses, gives every element exactly what the single
// conversion gives (NaN exactly where that reports an instant it cannot
// convert), and the same again in place.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_checks.h"
#include "vellamor/scales.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

constexpr std::size_t kMaxInstants = 256;
// TDB and TCB sum the 787-term series for each instant: few of them.
constexpr std::size_t kMaxSeriesInstants = 8;

bool uses_series(int32_t scale) { return scale == VELLAMOR_SCALE_TDB || scale == VELLAMOR_SCALE_TCB; }

bool same(double a, double b) { return vellamor_fuzz::same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int32_t from = data[0] % 10;  // 8 and 9 are no scale
  const int32_t to = data[1] % 10;
  const std::size_t recordCount = data[2] % 17;
  data += 3;
  size -= 3;

  std::vector<vellamor::Tconstrecord> records;
  for (std::size_t i = 0; i < recordCount && size >= sizeof(vellamor::Tconstrecord); ++i) {
    vellamor::Tconstrecord record;
    std::memcpy(&record, data, sizeof record);
    records.push_back(record);
    data += sizeof record;
    size -= sizeof record;
  }
  vellamor::cleartcon();
  vellamor::updatetconarr(records);

  std::vector<double> in(std::min(size / sizeof(double), kMaxInstants));
  if (uses_series(from) || uses_series(to)) in.resize(std::min(in.size(), kMaxSeriesInstants));
  if (!in.empty()) std::memcpy(in.data(), data, in.size() * sizeof(double));

  std::vector<double> out(in.size(), -12345.0);
  const int32_t status = VellamorConvertArray(from, to, in.data(), out.data(), static_cast<int64_t>(in.size()));
  const bool badScale = from >= vellamor::kScaleCount || to >= vellamor::kScaleCount;
  if (badScale || status == VELLAMOR_STATUS_NO_CONSTANTS) {
    FUZZ_CHECK(status == (badScale ? VELLAMOR_STATUS_BAD_ARGUMENT : VELLAMOR_STATUS_NO_CONSTANTS) ||
               in.empty());
    for (const double value : out) FUZZ_CHECK(value == -12345.0);
    return 0;
  }
  FUZZ_CHECK(status == 0 || status == VELLAMOR_STATUS_NOT_FINITE);

  int32_t worst = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    double single = -12345.0;
    const int32_t one = VellamorConvert(from, to, in[i], &single);
    FUZZ_CHECK(one == 0 || one == VELLAMOR_STATUS_NOT_FINITE);
    FUZZ_CHECK(same(out[i], single));
    FUZZ_CHECK(std::isnan(single) == (one == VELLAMOR_STATUS_NOT_FINITE));
    worst = std::max(worst, one);
  }
  FUZZ_CHECK(worst == status || in.empty());

  std::vector<double> inPlace = in;
  FUZZ_CHECK(VellamorConvertArray(from, to, inPlace.data(), inPlace.data(), static_cast<int64_t>(in.size())) ==
             status);
  for (std::size_t i = 0; i < in.size(); ++i) FUZZ_CHECK(same(inPlace[i], out[i]));
  return 0;
}
