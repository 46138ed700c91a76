// C export of the date-text family: the caller's array becomes a
// 20-character field (at most 20 characters read, stopping at a NUL), and
// the parser works on that copy.
#include <span>
#include <string>

#include "orvinta/orvinta.h"
#include "parsing/parsing_detail.h"
#include "vellamor/vellamor.h"

extern "C" {

double DTGToUTC(const char* dtg) noexcept {
  try {
    std::string field = orvinta::chararrtostr(dtg, 20);
    field.resize(20, ' ');
    return vellamor::detail::dtg_field_to_ds50(std::span<char, 20>(field.data(), 20));
  } catch (...) {
    return 0.0;  // no memory for the copy: no instant
  }
}

}  // extern "C"
