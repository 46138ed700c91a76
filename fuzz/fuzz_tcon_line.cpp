// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: one line of a timing-constants file (arbitrary bytes, NULs
// included, no terminator) through the card-type test, the record reader
// and both 6P readers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "vellamor/tconfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const int32_t type = vellamor::tconstcardtype(line);
  FUZZ_CHECK((type >= vellamor::kCardFileReference && type <= vellamor::kCard6pKeyword) ||
             type == vellamor::kCardOther);

  // A record reads completely, with finite values, or not at all.
  vellamor::Tconstrecord rec{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  int32_t status = -1;
  vellamor::ReadTConstRec(line, rec, status);
  FUZZ_CHECK(status == 0 || status == vellamor::kUnreadableRecord);
  if (status == 0) {
    FUZZ_CHECK(std::isfinite(rec.ds50UTC) && std::isfinite(rec.taiMinusUTC) && std::isfinite(rec.ut1MinusUTC) &&
               std::isfinite(rec.ut1Rate) && std::isfinite(rec.polarX) && std::isfinite(rec.polarY));
  } else {
    FUZZ_CHECK(rec.ds50UTC == 0.0 && rec.taiMinusUTC == 0.0 && rec.ut1MinusUTC == 0.0 && rec.ut1Rate == 0.0 &&
               rec.polarX == 0.0 && rec.polarY == 0.0);
  }

  // Both 6P readers mark the card read and keep its flags 0 or 1.
  for (int form = 0; form < 2; ++form) {
    vellamor::Inputcard6p card;
    if (form == 0) {
      vellamor::read6p(line, card);
    } else {
      vellamor::read6pfreeform(line, card);
    }
    FUZZ_CHECK(card.cardRead == 1);
    FUZZ_CHECK(card.startSinceEpoch == 0 || card.startSinceEpoch == 1);
    FUZZ_CHECK(card.stopSinceEpoch == 0 || card.stopSinceEpoch == 1);
  }
  return 0;
}
