// Timing-constants files and the 6P prediction card.
//
// (Summary comment to be completed with the file reader, writer and card.)
#ifndef VELLAMOR_TCONFILES_H
#define VELLAMOR_TCONFILES_H

#include <cstdint>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor {

// ---- The 6P card ------------------------------------------------------------

// ---- Reading timing-constants files ---------------------------------------

// ---- Records from a leap-second pair ----------------------------------------

// ---- Writing timing-constants files -----------------------------------------

}  // namespace vellamor

#endif  // VELLAMOR_TCONFILES_H
