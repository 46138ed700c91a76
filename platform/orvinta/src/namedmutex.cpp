// SPDX-License-Identifier: BSD-3-Clause
// Process-wide mutexes by name. The registry is created on first use and
// deliberately never destroyed: a library's static destructor may still
// lock a named mutex after this library's statics would have gone. std::map
// never moves its elements, so the references handed out stay valid.
//
// fork(): the registry's own lock is taken before fork() and let go after it
// in parent and child, so that a child can look names up even when another
// thread was inside the registry. The named mutexes themselves belong to
// their users, who know how they nest (the timing-constants library takes
// its own across fork()).
#include <map>

#include <pthread.h>

#include "orvinta/orvinta.h"

namespace orvinta {
namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::mutex, std::less<>> mutexes;
};

Registry& registry() {
  static Registry* const created = new Registry;
  return *created;
}

void lock_registry() noexcept { registry().lock.lock(); }
// The child's thread is the one that locked it (a plain mutex, so its new
// thread id does not matter).
void unlock_registry() noexcept { registry().lock.unlock(); }

[[maybe_unused]] const int kForkHandlersRegistered =
    pthread_atfork(lock_registry, unlock_registry, unlock_registry);

}  // namespace

std::mutex& namedmutex(std::string_view name) {
  Registry& names = registry();
  std::lock_guard guard(names.lock);
  auto found = names.mutexes.find(name);
  if (found == names.mutexes.end()) {
    found = names.mutexes.try_emplace(std::string(name)).first;
  }
  return found->second;
}

}  // namespace orvinta
