// C exports of the date-time-group family: format into a fixed-size field,
// then copy exactly its characters into the caller's buffer.
#include <array>
#include <string_view>

#include "orvinta/orvinta.h"
#include "vellamor/dtg.h"
#include "vellamor/vellamor.h"

namespace {

template <std::size_t N>
void hand_back(const std::array<char, N>& dtg, char* buffer) noexcept {
  orvinta::strtochararr(std::string_view(dtg.data(), N), buffer, N);
}

}  // namespace

extern "C" {

void UTCToDTG15(double ds50UTC, char dtg15[15]) noexcept {
  if (dtg15 == nullptr) return;
  std::array<char, 15> dtg;
  vellamor::date15(ds50UTC, dtg);
  orvinta::blanktozerochar(dtg);
  hand_back(dtg, dtg15);
}

void UTCToDTG17(double ds50UTC, char dtg17[17]) noexcept {
  if (dtg17 == nullptr) return;
  std::array<char, 17> dtg;
  vellamor::date17(ds50UTC, dtg);
  hand_back(dtg, dtg17);
}

void UTCToDTG19(double ds50UTC, char dtg19[19]) noexcept {
  if (dtg19 == nullptr) return;
  std::array<char, 19> dtg;
  vellamor::date19(ds50UTC, dtg);
  orvinta::blanktozerochar(dtg);
  hand_back(dtg, dtg19);
}

void UTCToDTG20(double ds50UTC, char dtg20[20]) noexcept {
  if (dtg20 == nullptr) return;
  std::array<char, 20> dtg;
  vellamor::date20(ds50UTC, dtg);
  hand_back(dtg, dtg20);
}

}  // extern "C"
