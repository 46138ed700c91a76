// Process-wide mutexes by name. The registry is created on first use and
// deliberately never destroyed: a library's static destructor may still
// lock a named mutex after this library's statics would have gone. std::map
// never moves its elements, so the references handed out stay valid.
#include <map>

#include "orvinta/orvinta.h"

namespace orvinta {

std::mutex& namedmutex(std::string_view name) {
  struct Registry {
    std::mutex lock;
    std::map<std::string, std::mutex, std::less<>> mutexes;
  };
  static Registry* const registry = new Registry;

  std::lock_guard guard(registry->lock);
  auto found = registry->mutexes.find(name);
  if (found == registry->mutexes.end()) {
    found = registry->mutexes.try_emplace(std::string(name)).first;
  }
  return found->second;
}

}  // namespace orvinta
