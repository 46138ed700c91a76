// SPDX-License-Identifier: BSD-3-Clause
// C exports of the date-time-group family: format into a fixed-size field,
// then copy exactly its characters into the caller's buffer.
#include <array>
#include <string_view>

#include "orvinta/orvinta.h"
#include "vellamor/dtg.h"
#include "vellamor/vellamor.h"

namespace {

enum class Blanks { kKept, kToZeros };

// Formats into a field of N characters and copies exactly those into the
// caller's buffer; a null buffer is skipped before any work.
template <std::size_t N>
void write_dtg(double ds50, char* buffer, void (*format)(double, std::span<char, N>) noexcept,
               Blanks blanks) noexcept {
  if (buffer == nullptr) return;
  std::array<char, N> dtg;
  format(ds50, dtg);
  if (blanks == Blanks::kToZeros) orvinta::blanktozerochar(dtg);
  orvinta::strtochararr(std::string_view(dtg.data(), N), buffer, N);
}

}  // namespace

extern "C" {

void UTCToDTG15(double ds50UTC, char dtg15[15]) noexcept {
  write_dtg<15>(ds50UTC, dtg15, vellamor::date15, Blanks::kToZeros);
}

void UTCToDTG17(double ds50UTC, char dtg17[17]) noexcept {
  write_dtg<17>(ds50UTC, dtg17, vellamor::date17, Blanks::kKept);
}

void UTCToDTG19(double ds50UTC, char dtg19[19]) noexcept {
  write_dtg<19>(ds50UTC, dtg19, vellamor::date19, Blanks::kToZeros);
}

// The two blanks of the DTG20 are part of its layout.
void UTCToDTG20(double ds50UTC, char dtg20[20]) noexcept {
  write_dtg<20>(ds50UTC, dtg20, vellamor::date20, Blanks::kKept);
}

}  // extern "C"
