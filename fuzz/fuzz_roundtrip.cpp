// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: format then parse. The input's first 8 bytes are an instant
// (taken into 1956-01-01 .. 2049-12-31 when they are not already in it);
// every DTG layout written for it must read back through DTGToUTC to the
// instant, to the layout's precision, and write the same text again.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_checks.h"
#include "vellamor/dtg.h"
#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace {

constexpr double kFirst = 2192.0;  // 1956-01-01 00:00
constexpr double kEnd = 36525.99;  // short of 2050, so no layout rounds into it

template <std::size_t N>
std::string text_of(const std::array<char, N>& dtg) {
  return std::string(dtg.data(), N);
}

void check_layout(double ds50, const std::string& text, double halfStep, std::string (*write)(double)) {
  const double back = DTGToUTC(text.c_str());
  if (!(std::fabs(back - ds50) <= halfStep + 1e-11) || write(back) != text) {
    std::fprintf(stderr, "\"%s\" of ds50 %.17g read back as %.17g\n", text.c_str(), ds50, back);
    FUZZ_CHECK(false);
  }
}

std::string write20(double t) { return text_of(vellamor::ds50todate20(t)); }
std::string write17(double t) { return text_of(vellamor::ds50todate17(t)); }
std::string write15(double t) { return text_of(vellamor::ds50todate15(t)); }
std::string write_four_digit_year(double t) { return text_of(vellamor::ds50toyydate15(t)); }
std::string write19(double t) {
  std::array<char, 19> dtg{};
  vellamor::date19(t, dtg);
  return text_of(dtg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double ds50 = 0.0;
  std::memcpy(&ds50, data, sizeof ds50);
  if (!std::isfinite(ds50)) return 0;
  if (!(ds50 >= kFirst && ds50 < kEnd)) ds50 = kFirst + std::fmod(std::fabs(ds50), kEnd - kFirst);

  constexpr double kHalfMillisecond = 0.0005 / 86400.0;
  check_layout(ds50, write20(ds50), kHalfMillisecond, write20);
  check_layout(ds50, write17(ds50), 0.5e-8, write17);
  check_layout(ds50, write15(ds50), kHalfMillisecond, write15);
  check_layout(ds50, write_four_digit_year(ds50), kHalfMillisecond, write_four_digit_year);
  check_layout(ds50, write19(ds50), kHalfMillisecond, write19);
  return 0;
}
