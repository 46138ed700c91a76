// SPDX-License-Identifier: BSD-3-Clause
// The ISO date text of a day number (common/day_numbers.h).
#include "common/day_numbers.h"

#include <cstdio>

namespace vellamor::tools {

std::string iso_date(int64_t mjd) {
  const CivilDate date = civil_from_mjd(mjd);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(date.year), date.month,
                date.day);
  return buffer;
}

}  // namespace vellamor::tools
