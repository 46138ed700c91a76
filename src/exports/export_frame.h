// SPDX-License-Identifier: BSD-3-Clause
// Helpers of the C frame shared by the export files: outputs through the
// caller's pointers, texts into the caller's NUL-terminated buffer, and file
// names turned into the fixed-length field the file routines take.
#ifndef VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H
#define VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "orvinta/orvinta.h"

namespace vellamor::detail {

// Stores an output the caller asked for; a null output pointer is skipped.
template <typename T>
inline void put(T* out, T value) noexcept {
  if (out != nullptr) *out = value;
}

// A text into the caller's buffer of size characters: at most size - 1 of
// them, then a NUL (nothing with a null text or size <= 0). Returns the
// length of the whole text (at most INT32_MAX), so that a caller learns how
// much it needs, or that its buffer cut the text.
inline int32_t put_terminated(std::string_view value, char* text, int32_t size) noexcept {
  if (text != nullptr && size > 0) {
    const std::size_t copied = std::min(value.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(text, value.data(), copied);
    text[copied] = '\0';
  }
  return static_cast<int32_t>(std::min<std::size_t>(value.size(), std::numeric_limits<int32_t>::max()));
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
