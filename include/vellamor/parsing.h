// Date-text parsing: compact date forms, fixed DTG layouts, satellite keys.
//
// (Summary comment to be completed with the parsers.)
#ifndef VELLAMOR_PARSING_H
#define VELLAMOR_PARSING_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "vellamor/export.h"

namespace vellamor {

// Status values of date_in.
inline constexpr int32_t kParseOk = 0;
inline constexpr int32_t kParseFailed = 1;

// Compact date text -> ds50; status 0 or 1 (ds50 0.0 on failure).
VELLAMOR_API void date_in(std::string_view dateStr, double& ds50, int32_t* status = nullptr) noexcept;
// As date_in; 0.0 when the text does not parse.
VELLAMOR_API double datestr2ds50(std::string_view dateStr) noexcept;
// Four-digit (or two-digit) year and real day of year -> ds50.
VELLAMOR_API void clocka(double dayOfYear, int32_t year, double& ds50) noexcept;

// Fixed-layout DTG text (chosen by its length) -> ds50, else date_in; 0.0 on failure.
VELLAMOR_API double dtg2ds50utc(std::string_view dtg) noexcept;
// Three-letter month name (any case) -> 1..12, 0 if none.
VELLAMOR_API int32_t monstr2int(std::string_view monStr) noexcept;

// Satellite key: 19 decimal digits DDDffffffYYSSSSSSSE; -1 on failure.
VELLAMOR_API int64_t CreateSatKey(int32_t satNum, int32_t eltType,
                                  std::optional<std::string_view> epochDtg,
                                  std::optional<double> epochDs50) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_PARSING_H
