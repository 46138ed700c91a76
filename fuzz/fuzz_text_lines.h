// SPDX-License-Identifier: BSD-3-Clause
// The lines of a fuzzer input, split the plain way (at line feeds, one
// carriage return before the feed dropped), for targets that re-read what a
// reader accepted and compare.
#ifndef VELLAMOR_FUZZ_FUZZ_TEXT_LINES_H
#define VELLAMOR_FUZZ_FUZZ_TEXT_LINES_H

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamor_fuzz {

inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// Columns first..last (1-based) of a line, cut at its end.
inline std::string_view columns_of(std::string_view line, std::size_t first, std::size_t last) {
  if (first > line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

// The number a field holds, read with the C library (a copy, so that strtod
// stops at the field's end); nullopt unless the whole field after blanks is
// taken.
inline std::optional<double> c_double(std::string_view field) {
  const std::string copy(field);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return std::nullopt;
  for (const char* rest = end; *rest != '\0'; ++rest) {
    if (*rest != ' ') return std::nullopt;
  }
  return value;
}

inline std::optional<long long> c_integer(std::string_view field) {
  const std::string copy(field);
  char* end = nullptr;
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  if (end == copy.c_str()) return std::nullopt;
  for (const char* rest = end; *rest != '\0'; ++rest) {
    if (*rest != ' ') return std::nullopt;
  }
  return value;
}

// The blank- or tab-separated words of a line.
inline std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t begin = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > begin) words.push_back(line.substr(begin, at - begin));
  }
  return words;
}

}  // namespace vellamor_fuzz

#endif  // VELLAMOR_FUZZ_FUZZ_TEXT_LINES_H
