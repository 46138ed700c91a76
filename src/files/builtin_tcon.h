// SPDX-License-Identifier: BSD-3-Clause
// The built-in timing constants: the bytes of data/default.tcon, compiled
// into the library by cmake/embed_builtin_tcon.cmake (generated source in
// the build tree), so that they load without any file.
#ifndef VELLAMOR_SRC_FILES_BUILTIN_TCON_H
#define VELLAMOR_SRC_FILES_BUILTIN_TCON_H

#include <cstddef>
#include <string_view>

namespace vellamor::detail {

// kBuiltinTconSize bytes of text, then one NUL byte.
extern const unsigned char kBuiltinTconText[];
extern const std::size_t kBuiltinTconSize;

inline std::string_view builtin_tcon_text() noexcept {
  return {reinterpret_cast<const char*>(kBuiltinTconText), kBuiltinTconSize};
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_BUILTIN_TCON_H
