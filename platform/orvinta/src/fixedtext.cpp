// SPDX-License-Identifier: BSD-3-Clause
// Fixed-length text and keyword lines.
//
// A fixed-length text is a field of exactly n characters: the text first,
// blanks after it, no terminator. At a C boundary the caller's character
// array is read as at most n characters (it need not hold a NUL) and output
// is written as exactly n characters.
//
// A keyword line is "<KEYWORD> <separator> <value>": the separator is
// blanks, optionally with one "=" or ":" among them, and the value may be
// quoted with "..." or '...' (so that it can hold blanks at its ends).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "orvinta/orvinta.h"

namespace orvinta {
namespace {

constexpr std::size_t kFileNameLength = 512;

constexpr bool is_blank(char character) noexcept { return character == ' ' || character == '\t'; }

std::string_view without_leading_blanks(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  return text.substr(start);
}

std::string_view without_trailing_blanks(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  return text.substr(0, end);
}

// The value of a keyword line, quotes removed.
std::string_view keyword_value(std::string_view line) noexcept {
  std::string_view rest = without_leading_blanks(line);
  std::size_t keywordEnd = 0;
  while (keywordEnd < rest.size() && !is_blank(rest[keywordEnd]) && rest[keywordEnd] != '=' &&
         rest[keywordEnd] != ':') {
    ++keywordEnd;
  }
  rest = without_leading_blanks(rest.substr(keywordEnd));
  if (!rest.empty() && (rest.front() == '=' || rest.front() == ':')) {
    rest = without_leading_blanks(rest.substr(1));
  }
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    const char quote = rest.front();
    rest.remove_prefix(1);
    const auto closing = rest.find(quote);
    // An unclosed quote takes the rest of the line.
    return closing == std::string_view::npos ? without_trailing_blanks(rest) : rest.substr(0, closing);
  }
  return without_trailing_blanks(rest);
}

constexpr uint64_t kEightBlanks = 0x2020202020202020;

// Eight characters as one word, the first in the lowest byte, and back,
// whatever the machine's byte order.
uint64_t load_eight(const char* characters) noexcept {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, characters, 8);
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      word |= uint64_t{static_cast<unsigned char>(characters[i])} << (8 * i);
    }
  }
  return word;
}

void store_eight(char* characters, uint64_t word) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(characters, &word, 8);
  } else {
    for (std::size_t i = 0; i < 8; ++i) characters[i] = static_cast<char>(word >> (8 * i));
  }
}

// A word of `kept` (0..7) characters of text, then blanks; ending holds the
// eight characters that end the text, the kept ones last.
uint64_t kept_then_blanks(uint64_t ending, std::size_t kept) noexcept {
  return (kept == 0 ? 0 : ending >> (8 * (8 - kept))) | (kEightBlanks << (8 * kept));
}

std::string padded(std::string_view text, std::size_t length) {
  std::string field(length, ' ');
  text.copy(field.data(), std::min(text.size(), length));
  return field;
}

}  // namespace

std::string chararrtostr(const char* arr, std::size_t n) {
  std::string field(n, ' ');
  chararrtostr(arr, std::span<char>(field.data(), n));
  return field;
}

void chararrtostr(const char* arr, std::span<char> field) noexcept {
  // strnlen reads at most field.size() characters: an array without NUL is
  // safe. Nothing of arr from the NUL on is read below.
  const std::size_t size = field.size();
  const std::size_t copied = arr == nullptr ? 0 : ::strnlen(arr, size);
  if (size < 8 || copied < 8) {
    for (std::size_t i = 0; i < size; ++i) field[i] = i < copied ? arr[i] : ' ';
    return;
  }
  // The short fields of the C frame eight characters at a time, the last
  // eight overlapping those before: a few moves and no call. First the
  // whole words of text; then the word that holds its end, words of blanks
  // and the last eight, all from the eight characters that end the text.
  std::size_t at = 0;
  for (; at + 8 <= copied && at + 8 <= size; at += 8) store_eight(field.data() + at, load_eight(arr + at));
  const std::size_t last = size - 8;
  if (copied == size) {
    if (at < size) store_eight(field.data() + last, load_eight(arr + last));
    return;
  }
  const uint64_t ending = load_eight(arr + copied - 8);
  if (at < last) store_eight(field.data() + at, kept_then_blanks(ending, copied - at));
  for (std::size_t blanks = at + 8; blanks < last; blanks += 8) {
    store_eight(field.data() + blanks, kEightBlanks);
  }
  store_eight(field.data() + last, last < copied ? kept_then_blanks(ending, copied - last) : kEightBlanks);
}

void strtochararr(std::string_view text, char* buffer, std::size_t n) noexcept {
  if (buffer == nullptr) return;
  const std::size_t copied = text.copy(buffer, std::min(text.size(), n));
  std::fill(buffer + copied, buffer + n, ' ');
}

void blanktozerochar(std::span<char> text) noexcept { std::replace(text.begin(), text.end(), ' ', '0'); }

std::string touppercase(std::string_view text) {
  std::string upper(text);
  for (char& character : upper) {
    // Compared as bytes: a signed char above 127 is never taken for a letter,
    // and the locale plays no part.
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 'a' && byte <= 'z') character = static_cast<char>(byte - ('a' - 'A'));
  }
  return upper;
}

void remspaceslashchars(std::string_view text, std::span<char> out) noexcept {
  std::size_t filled = 0;
  for (const char character : text) {
    if (filled == out.size()) break;
    if (character != ' ') out[filled++] = character;
  }
}

std::string getinputfilename(std::string_view line) { return padded(keyword_value(line), kFileNameLength); }

std::string getinputstr(std::string_view line) { return padded(keyword_value(line), line.size()); }

std::optional<double> inputstrtoreal(std::string_view line) noexcept { return strtoreal(keyword_value(line)); }

}  // namespace orvinta
