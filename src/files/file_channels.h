// SPDX-License-Identifier: BSD-3-Clause
// File channels and the lock shared by the timing-constants file reader and
// writer.
//
// The base library connects files to fixed channel numbers: a loaded file on
// channel 3, a file it references on channel 47, a saved file on channel 8.
// Because the numbers are fixed, two loads or saves running at once would
// read or write each other's channel; every load and save therefore holds
// the one process-wide mutex below for its whole run.
#ifndef VELLAMOR_SRC_FILES_FILE_CHANNELS_H
#define VELLAMOR_SRC_FILES_FILE_CHANNELS_H

#include <cstdint>
#include <mutex>

#include "orvinta/orvinta.h"

namespace vellamor::detail {

inline constexpr int32_t kLoadChannel = 3;
inline constexpr int32_t kReferenceChannel = 47;
inline constexpr int32_t kSaveChannel = 8;

// The mutex serialising loads and saves. Recursive, because a load may be
// entered from a routine that already holds it (ReadTConstFrFile calls
// readtconstfrfileunit, and sibling code may call either directly).
inline std::recursive_mutex& tcon_file_mutex() {
  static auto* mutex = new std::recursive_mutex;  // never destroyed: loads may run at exit
  return *mutex;
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_FILE_CHANNELS_H
