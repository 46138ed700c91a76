// Helpers of the C frame shared by the export files: outputs through the
// caller's pointers, and file names turned into the fixed-length field the
// file routines take.
#ifndef VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H
#define VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H

#include <cstddef>
#include <string>

#include "common/fixed_text.h"
#include "orvinta/orvinta.h"

namespace vellamor::detail {

// Stores an output the caller asked for; a null output pointer is skipped.
template <typename T>
inline void put(T* out, T value) noexcept {
  if (out != nullptr) *out = value;
}

// File names at the C interface are character arrays of 512.
inline constexpr std::size_t kFileNameLength = 512;

// The caller's file name as a left-adjusted 512-character field: the C text
// up to its terminator, leading blanks moved to the end.
inline std::string file_name_field(const char* name) {
  std::string field = orvinta::chararrtostr(name, kFileNameLength);
  left_adjust(field);
  return field;
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H
