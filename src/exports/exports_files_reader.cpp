// SPDX-License-Identifier: BSD-3-Clause
// C exports of the file loads and the 6P card: convert the C text at the
// frame, call the routine, hand results back.
#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <mutex>
#include <string>

#include "common/fixed_text.h"
#include "exports/export_frame.h"
#include "files/card6p_lock.h"
#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"
#include "vellamor/vellamor.h"

namespace {

// The 6P card line at the C interface.
constexpr std::size_t kCardLineLength = 512;

// Logs which file is read, then loads it. No exception leaves: running out
// of memory for the texts is reported as a failed load.
int32_t load_file(const char* name, std::string_view announcement) noexcept {
  try {
    const std::string field = vellamor::detail::file_name_field(name);
    orvinta::traceloginfo(std::string(announcement) + "\"" +
                          std::string(vellamor::detail::without_trailing_blanks(field)) + "\".");
    return vellamor::ReadTConstFrFile(field);
  } catch (const std::exception&) {
    orvinta::tracelogerror("ReadTConstFrFile: Out of memory while loading a timing constant file.");
    return orvinta::kFileStatusBase + ENOMEM;
  }
}

}  // namespace

using vellamor::detail::put;

extern "C" {

int32_t TConLoadFile(const char* tconFile) noexcept {
  return load_file(tconFile, "TConLoadFile: Reading timing constants records from file ");
}

int32_t VellamorLoadFile(const char* inputFile) noexcept {
  return load_file(inputFile, "VellamorLoadFile: Reading timing constants/6P-Card records from file ");
}

void Set6P(int32_t startSinceEpoch, int32_t stopSinceEpoch, double startTime, double stopTime,
           double interval) noexcept {
  std::lock_guard lock(vellamor::detail::card6p_mutex());
  vellamor::gcard6p.startSinceEpoch = startSinceEpoch == 1 ? 1 : 0;
  vellamor::gcard6p.stopSinceEpoch = stopSinceEpoch == 1 ? 1 : 0;
  vellamor::gcard6p.startTime = startTime;
  vellamor::gcard6p.stopTime = stopTime;
  vellamor::gcard6p.interval = interval;
}

void Get6P(int32_t* startSinceEpoch, int32_t* stopSinceEpoch, double* startTime, double* stopTime,
           double* interval) noexcept {
  vellamor::Inputcard6p card;
  {
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    card = vellamor::gcard6p;
  }
  put(startSinceEpoch, card.startSinceEpoch);
  put(stopSinceEpoch, card.stopSinceEpoch);
  put(startTime, card.startTime);
  put(stopTime, card.stopTime);
  put(interval, card.interval);
}

void Get6PCardLine(char card6PLine[512]) noexcept {
  std::array<char, kCardLineLength> line;
  line.fill(' ');
  {
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    const vellamor::Card6pLine card = vellamor::getcard6pstr(vellamor::gcard6p);
    std::copy(card.begin(), card.end(), line.begin());
  }
  orvinta::strtochararr({line.data(), line.size()}, card6PLine, kCardLineLength);
}

}  // extern "C"
