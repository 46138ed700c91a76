// SPDX-License-Identifier: BSD-3-Clause
// The information text of a library of the family:
// "<name> <version> built <date>".
#include <algorithm>

#include "orvinta/orvinta.h"

#ifndef ORVINTA_VERSION_STRING
#define ORVINTA_VERSION_STRING "unknown"
#endif
#ifndef ORVINTA_BUILD_DATE
#define ORVINTA_BUILD_DATE "unknown"
#endif

namespace orvinta {

// The macros expand here, so this overload reports the values this source was compiled with, not
// the caller's.
void getsoftwareinfo(std::string_view name, char* buffer, std::size_t bufferSize) noexcept {
  getsoftwareinfo(name, buffer, bufferSize, ORVINTA_VERSION_STRING, ORVINTA_BUILD_DATE);
}

void getsoftwareinfo(std::string_view name, char* buffer, std::size_t bufferSize, std::string_view version,
                     std::string_view buildDate) noexcept {
  if (buffer == nullptr || bufferSize == 0) return;
  // Only trailing blanks go; an all-blank name becomes empty, and the text then starts with the
  // separating space.
  const auto nameEnd = name.find_last_not_of(' ');
  name = nameEnd == std::string_view::npos ? std::string_view{} : name.substr(0, nameEnd + 1);

  const std::size_t capacity = bufferSize - 1;  // the last character is the NUL
  std::size_t filled = 0;
  for (const std::string_view part :
       {name, std::string_view(" "), version, std::string_view(" built "), buildDate}) {
    // copy returns the count it really copied, so filled never passes capacity: with bufferSize 8,
    // "AB" and "1" give "AB 1 bu", and later parts add nothing.
    filled += part.copy(buffer + filled, capacity - filled);
  }
  std::fill(buffer + filled, buffer + capacity, ' ');
  buffer[capacity] = '\0';
}

}  // namespace orvinta
