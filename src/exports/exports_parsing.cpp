// SPDX-License-Identifier: BSD-3-Clause
// C export of the date-text family: the caller's array becomes a
// 20-character field (at most 20 characters read, stopping at a NUL), and
// the parser works on that copy.
#include <array>
#include <span>

#include "orvinta/orvinta.h"
#include "parsing/parsing_detail.h"
#include "vellamor/vellamor.h"

extern "C" {

double DTGToUTC(const char* dtg) noexcept {
  std::array<char, 20> field;
  orvinta::chararrtostr(dtg, field);
  return vellamor::detail::dtg_field_to_ds50(field);
}

}  // extern "C"
