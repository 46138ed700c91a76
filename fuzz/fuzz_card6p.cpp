// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: 6P lines in fixed columns and in keyword form, and the card
// line written back. The input is one line (arbitrary bytes); its first 26
// bytes also make a card (two flag bits, start, stop and interval).
//
// Invariants:
//  - read6p reads columns 1-20 and 22-36 only: anything in column 21 or from
//    column 37 on changes nothing; a start or stop with a non-blank in
//    columns 1-9 / 22-30 becomes a date (flag 0) with the value the date
//    parser gives, otherwise a number (flag 1) or, when it does not read,
//    stays as it was; the card is marked read;
//  - read6pfreeform changes only the fields its keyword (any letter case)
//    names, "STEP?MODE:" none, and marks the card read;
//  - a card line read back and written again is stable after one round;
//  - a file holding the line loads as the 6P reader of its card type reads
//    it, and Get6PCardLine shows the card Set6P stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "files/card6p_lock.h"
#include "fuzz_checks.h"
#include "fuzz_private_directory.h"
#include "vellamor/parsing.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

using vellamor::Inputcard6p;
using vellamor_fuzz::same_bits;

namespace {

bool same_card(const Inputcard6p& a, const Inputcard6p& b) {
  return a.cardRead == b.cardRead && a.startSinceEpoch == b.startSinceEpoch &&
         a.stopSinceEpoch == b.stopSinceEpoch && same_bits(a.startTime, b.startTime) &&
         same_bits(a.interval, b.interval) && same_bits(a.stopTime, b.stopTime);
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
  if (first > line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One end of the card after read6p from `before`.
void check_end(std::string_view line, std::size_t first, std::size_t dateMarkLast, std::size_t last,
               int32_t flagBefore, double timeBefore, int32_t flag, double time) {
  if (!blank(columns(line, first, dateMarkLast))) {
    FUZZ_CHECK(flag == 0);
    FUZZ_CHECK(same_bits(time, vellamor::datestr2ds50(columns(line, first, last))));
  } else {
    const bool unchanged = flag == flagBefore && same_bits(time, timeBefore);
    FUZZ_CHECK(flag == 1 || unchanged);
  }
}

void check_fixed_columns(std::string_view line, const Inputcard6p& before) {
  Inputcard6p card = before;
  vellamor::read6p(line, card);
  FUZZ_CHECK(card.cardRead == 1);
  check_end(line, 1, 9, 15, before.startSinceEpoch, before.startTime, card.startSinceEpoch, card.startTime);
  check_end(line, 22, 30, 36, before.stopSinceEpoch, before.stopTime, card.stopSinceEpoch, card.stopTime);

  // Column 21 and columns 37 on are not read.
  std::string other(line.substr(0, std::min<std::size_t>(line.size(), 36)));
  other.resize(36, ' ');
  other[20] = line.size() > 20 && line[20] == 'x' ? 'y' : 'x';
  other += "  junk 6P";
  Inputcard6p again = before;
  vellamor::read6p(other, again);
  FUZZ_CHECK(same_card(card, again));
}

enum class Field { kStart, kInterval, kStop, kNone };

Field keyword_field(std::string_view line) {
  std::string start;
  for (std::size_t i = 0; i < std::min<std::size_t>(line.size(), 20); ++i) start += upper(line[i]);
  if (start.starts_with("STEP") && start.size() >= 10 && start.substr(5, 5) == "MODE:") return Field::kNone;
  for (const char* keyword : {"START_SINCE_EPOCH", "START_DATE", "START_DTG"}) {
    if (start.starts_with(keyword)) return Field::kStart;
  }
  if (start.starts_with("INTERVAL") || start.starts_with("STEP")) return Field::kInterval;
  for (const char* keyword : {"STOP_SINCE_EPOCH", "STOP_DATE", "STOP_DTG"}) {
    if (start.starts_with(keyword)) return Field::kStop;
  }
  return Field::kNone;
}

void check_keyword_form(std::string_view line, const Inputcard6p& before) {
  Inputcard6p card = before;
  vellamor::read6pfreeform(line, card);
  FUZZ_CHECK(card.cardRead == 1);
  const Field field = keyword_field(line);
  if (field != Field::kStart) {
    FUZZ_CHECK(card.startSinceEpoch == before.startSinceEpoch && same_bits(card.startTime, before.startTime));
  }
  if (field != Field::kInterval) FUZZ_CHECK(same_bits(card.interval, before.interval));
  if (field != Field::kStop) {
    FUZZ_CHECK(card.stopSinceEpoch == before.stopSinceEpoch && same_bits(card.stopTime, before.stopTime));
  }
  FUZZ_CHECK(card.startSinceEpoch == 0 || card.startSinceEpoch == 1);
  FUZZ_CHECK(card.stopSinceEpoch == 0 || card.stopSinceEpoch == 1);
}

// Writing a card, reading the line back and writing again gives a line that
// a further round leaves as it is.
void check_round_trip(const Inputcard6p& card) {
  const vellamor::Card6pLine first = vellamor::getcard6pstr(card);
  FUZZ_CHECK(first[78] == '6' && first[79] == 'P');
  Inputcard6p read = card;
  vellamor::read6p({first.data(), first.size()}, read);
  const vellamor::Card6pLine second = vellamor::getcard6pstr(read);
  Inputcard6p reread = read;
  vellamor::read6p({second.data(), second.size()}, reread);
  const vellamor::Card6pLine third = vellamor::getcard6pstr(reread);
  FUZZ_CHECK(second == third);
  FUZZ_CHECK(read.startSinceEpoch == card.startSinceEpoch && read.stopSinceEpoch == card.stopSinceEpoch);
}

// The line as a file of its own, loaded: the card must be what the reader
// for the line's card type makes of it.
void check_load(std::string_view line) {
  if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) return;
  Set6P(1, 1, 0.0, 1440.0, 360.0);
  Inputcard6p expected;
  {
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    expected = vellamor::gcard6p;
  }
  std::string upperCopy(line.substr(0, std::min<std::size_t>(line.size(), 512)));
  for (char& c : upperCopy) c = upper(c);
  const std::string_view written = line.substr(0, std::min<std::size_t>(line.size(), 512));
  const bool nothing = written.empty() || written[0] == '*' || blank(written);
  const int32_t type = nothing ? vellamor::kCardOther : vellamor::tconstcardtype(upperCopy);
  if (type != vellamor::kCard6pFixed && type != vellamor::kCard6pKeyword) return;
  if (type == vellamor::kCard6pFixed) vellamor::read6p(written, expected);
  if (type == vellamor::kCard6pKeyword) vellamor::read6pfreeform(written, expected);

  int32_t status = 0;
  {
    const vellamor_fuzz::PrivateDirectory inside;
    std::ofstream("card.tcon", std::ios::binary | std::ios::trunc)
        .write(written.data(), static_cast<std::streamsize>(written.size()));
    status = VellamorLoadFile("card.tcon");
  }
  FUZZ_CHECK(status == 0);
  std::lock_guard lock(vellamor::detail::card6p_mutex());
  FUZZ_CHECK(same_card(vellamor::gcard6p, expected));
}

void check_card_line_export(const Inputcard6p& card) {
  Set6P(card.startSinceEpoch, card.stopSinceEpoch, card.startTime, card.stopTime, card.interval);
  char line[512];
  Get6PCardLine(line);
  const vellamor::Card6pLine expected = vellamor::getcard6pstr(card);
  FUZZ_CHECK(std::memcmp(line, expected.data(), expected.size()) == 0);
  FUZZ_CHECK(std::all_of(line + expected.size(), line + sizeof line, [](char c) { return c == ' '; }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellamor_fuzz::PrivateDirectory::create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  // A card made of the input's first bytes.
  Inputcard6p card;
  if (size >= 26) {
    card.startSinceEpoch = data[0] & 1;
    card.stopSinceEpoch = (data[0] >> 1) & 1;
    std::memcpy(&card.startTime, data + 2, 8);
    std::memcpy(&card.stopTime, data + 10, 8);
    std::memcpy(&card.interval, data + 18, 8);
  }
  check_fixed_columns(line, card);
  check_keyword_form(line, card);
  check_round_trip(card);
  check_card_line_export(card);
  check_load(line);
  return 0;
}
