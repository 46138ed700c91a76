// SPDX-License-Identifier: BSD-3-Clause
// The critical section guarding the shared 6P card.
#ifndef VELLAMOR_SRC_FILES_CARD6P_LOCK_H
#define VELLAMOR_SRC_FILES_CARD6P_LOCK_H

#include <mutex>

#include "orvinta/orvinta.h"

namespace vellamor::detail {

// The process-wide mutex named "cs_card6p": sibling libraries that guard
// gcard6p under the same name share it. Looked up once, because the lookup
// itself takes the base library's lock.
inline std::mutex& card6p_mutex() {
  static std::mutex& mutex = orvinta::namedmutex("cs_card6p");
  return mutex;
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_CARD6P_LOCK_H
