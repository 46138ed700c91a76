// Date-time-group formatting: a ds50 as fixed-width text.
//
// (Summary comment to be completed with the formatting routines.)
//
// Layouts: DTG20 "YYYY/DDD HHMM SS.SSS", DTG19 "YYYYMonDDHHMMSS.SSS",
// DTG17 "YYYY/DDD.DDDDDDDD", DTG15 "YYDDDHHMMSS.SSS", DTG14 "YYDDDHHMMSSSSS",
// four-digit-year DTG "YYYYDDDHHMMSS.SSS". No terminator is written.
#ifndef VELLAMOR_DTG_H
#define VELLAMOR_DTG_H

#include <array>
#include <span>

#include "vellamor/export.h"

namespace vellamor {

VELLAMOR_API void date20(double ds50, std::span<char, 20> dtg) noexcept;
VELLAMOR_API std::array<char, 20> ds50todate20(double ds50) noexcept;
VELLAMOR_API void date17(double ds50, std::span<char, 17> dtg) noexcept;
VELLAMOR_API std::array<char, 17> ds50todate17(double ds50) noexcept;
VELLAMOR_API void date15(double ds50, std::span<char, 15> dtg) noexcept;
VELLAMOR_API std::array<char, 15> ds50todate15(double ds50) noexcept;
VELLAMOR_API std::array<char, 17> ds50toyydate15(double ds50) noexcept;
VELLAMOR_API std::array<char, 14> ds50todate14(double ds50) noexcept;
// The DTG19 of UTCToDTG19 (month name, blanks already turned into zeros).
VELLAMOR_API void date19(double ds50, std::span<char, 19> dtg) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_DTG_H
