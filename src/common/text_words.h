// SPDX-License-Identifier: BSD-3-Clause
// Text eight characters at a time: a word holds eight characters, the first
// in its lowest byte whatever the machine's byte order, and a mask marks
// characters by the top bit of their byte. The date parsers scan and read
// their fields this way; common/fixed_text.h finds trailing blanks with it.
#ifndef VELLAMOR_SRC_COMMON_TEXT_WORDS_H
#define VELLAMOR_SRC_COMMON_TEXT_WORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vellamor::detail {

inline constexpr uint64_t kEachByte = 0x0101010101010101;
inline constexpr uint64_t kTopBits = kEachByte * 0x80;

// Up to eight characters as a word; missing ones are zero bytes.
constexpr uint64_t load_word(const char* characters, std::size_t count) noexcept {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (count == 8 && !std::is_constant_evaluated()) {
      std::memcpy(&word, characters, 8);
      return word;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    word |= uint64_t{static_cast<unsigned char>(characters[i])} << (8 * i);
  }
  return word;
}

inline void store_word(char* characters, uint64_t word) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(characters, &word, 8);
  } else {
    for (std::size_t i = 0; i < 8; ++i) characters[i] = static_cast<char>(word >> (8 * i));
  }
}

// The bytes of word that are not a digit "0".."9". After the xor a digit
// byte is 0..9; adding 0x76 to its low seven bits reaches the top bit
// exactly for 10..127 and never carries into the next byte, and bytes from
// 128 on have the top bit already.
constexpr uint64_t non_digit_bytes(uint64_t word) noexcept {
  const uint64_t offset = word ^ (kEachByte * '0');
  return (((offset & ~kTopBits) + kEachByte * 0x76) | offset) & kTopBits;
}
static_assert(non_digit_bytes(0x3930'3132'3334'3536) == 0);  // "65432109"
static_assert(non_digit_bytes(0x3A2F'2039'3020'FF30) == 0x8080'8000'0080'8000);

// The blank bytes of word: after the xor a blank is the only zero byte, and
// adding 0x7F to the low seven bits sets the top bit of every other one,
// without carries.
constexpr uint64_t blank_bytes(uint64_t word) noexcept {
  const uint64_t offset = word ^ (kEachByte * ' ');
  return ~(((offset & ~kTopBits) + ~kTopBits) | offset) & kTopBits;
}
static_assert(blank_bytes(0x2020'3120'A020'0020) == 0x8080'0080'0080'0080);

// The value of Width digit characters (already known to be digits). On a
// little-endian machine two, four or eight at once: each step adds ten
// (then a hundred, ten thousand) times a digit group to the next one in the
// same word.
template <std::size_t Width>
int64_t digits_at(const char* columns) noexcept {
  if constexpr (std::endian::native == std::endian::little && (Width == 2 || Width == 4 || Width == 8)) {
    uint64_t word = 0;
    std::memcpy(&word, columns, Width);
    word -= (kEachByte * '0') >> (8 * (8 - Width));
    word = word * 10 + (word >> 8);  // digit pairs in the even bytes
    if constexpr (Width == 2) return static_cast<int64_t>(word & 0xFF);
    word &= 0x00FF00FF00FF00FF;
    word = word * 100 + (word >> 16);  // groups of four in the even half words
    if constexpr (Width == 4) return static_cast<int64_t>(word & 0xFFFF);
    word &= 0x0000FFFF0000FFFF;
    return static_cast<int64_t>((word * 10000 + (word >> 32)) & 0xFFFFFFFF);
  } else if constexpr (Width == 3) {
    return (columns[0] - '0') * 100 + digits_at<2>(columns + 1);
  } else {
    int64_t value = 0;
    for (std::size_t i = 0; i < Width; ++i) value = value * 10 + (columns[i] - '0');
    return value;
  }
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_COMMON_TEXT_WORDS_H
