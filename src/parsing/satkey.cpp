// SPDX-License-Identifier: BSD-3-Clause
// The satellite key: epoch day of year and millionths of the day, two-digit
// year, satellite number and element type as the decimal digits of one
// 64-bit integer.
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <system_error>

#include "calendar/calendar_split.h"
#include "common/digits.h"
#include "common/numeric.h"
#include "orvinta/orvinta.h"
#include "vellamor/parsing.h"

namespace vellamor {

namespace {

// Epochs a key can hold: 1956-01-01 00:00 through 2050-01-01 00:00.
constexpr double kFirstEpoch = 2192.0;
constexpr double kLastEpoch = 36526.0;

constexpr int32_t kSatNumModulus = 10000000;
constexpr int32_t kFirstEltType = 1;
constexpr int32_t kLastEltType = 7;

constexpr std::size_t kKeyDigits = 19;
static_assert(3669999999999999997 < INT64_MAX, "the largest key fits a signed 64-bit integer");

int64_t fail(std::string_view message) noexcept {
  orvinta::tracelogerror(message);
  return -1;
}

}  // namespace

int64_t CreateSatKey(int32_t satNum, int32_t eltType, std::optional<std::string_view> epochDtg,
                     std::optional<double> epochDs50) noexcept {
  // The range tests are written so that NaN fails them.
  double epoch = 0.0;
  if (epochDs50) {
    epoch = *epochDs50;
    if (!(epoch >= kFirstEpoch && epoch <= kLastEpoch)) {
      return fail("CreateSatKey: Invalid epoch time. Valid year is from 1956-2049");
    }
  } else if (epochDtg) {
    epoch = dtg2ds50utc(*epochDtg);
    if (!(epoch >= kFirstEpoch && epoch <= kLastEpoch)) {
      return fail("CreateSatKey: Invalid date time group of epoch time. Valid year is from 1956-2049");
    }
  } else {
    return fail("CreateSatKey: Invalid epoch time. Valid year is from 1956-2049");
  }
  if (satNum == 0) return fail("CreateSatKey: Invalid satellite number");
  if (eltType < kFirstEltType || eltType > kLastEltType) {
    return fail("CreateSatKey: Invalid orbital element type");
  }

  // The calendar split, with its nudge before midnight: an epoch a hair
  // before a new year gives day 000 and fraction 999999 of the new year.
  const detail::CalendarSplit split = detail::calendar_split(epoch);
  const double dayOfYear = static_cast<double>(split.day) + split.frac;
  const int32_t day = detail::to_int32(dayOfYear);
  const int64_t millionths = detail::to_int64((dayOfYear - day) * 1000000.0);

  // Each field zero-padded into its columns; one that needs more columns,
  // or a sign, fills them with asterisks, which no integer reads.
  std::array<char, kKeyDigits> key{};
  const std::span<char> digits(key);
  detail::put_zero_padded(digits.subspan(0, 3), day);
  detail::put_zero_padded(digits.subspan(3, 6), millionths);
  detail::put_zero_padded(digits.subspan(9, 2), split.year % 100);
  detail::put_zero_padded(digits.subspan(11, 7), satNum % kSatNumModulus);  // keeps the sign of satNum
  detail::put_zero_padded(digits.subspan(18, 1), eltType);

  int64_t satKey = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), satKey);
  if (error != std::errc{} || end != key.data() + key.size()) {
    return fail("CreateSatKey: Cannot create satKey from input data.");
  }
  return satKey;
}

}  // namespace vellamor
