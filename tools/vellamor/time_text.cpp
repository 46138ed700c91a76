// SPDX-License-Identifier: BSD-3-Clause
// TIME arguments read and instants written (time_text.h): the ISO 8601
// reader, the number forms (mjd:, jd:, ds50:), the library's date-time-group
// reader for every other text, and the ISO texts of an instant, on the
// proleptic Gregorian day numbers of tools/common.
#include "time_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/day_numbers.h"
#include "common/input_text.h"
#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace vellamor::cli {
namespace {

using tools::civil_from_mjd;
using tools::is_calendar_date;
using tools::mjd_from_civil;

// Converts between time texts and ds50, a day count with a fraction. parse_time_text trims its
// input and tries the forms in a fixed order: now, a prefixed number, ISO 8601, then the library's
// date-time groups. Once one of the first three is recognised, its result or error is final and
// later forms are not tried. The formatters go the other way, rounding to whole printed units
// before splitting an instant into fields. These asserts tie the printable range to the calendar
// functions at compile time.
static_assert(mjd_from_civil(1, 1, 1) - static_cast<int64_t>(kMjdOfDs50Zero) ==
              static_cast<int64_t>(kFirstPrintableDs50));
// The upper bound is the first midnight of year 10000 and is itself excluded, so a day below it
// has a year of at most four digits.
static_assert(mjd_from_civil(10000, 1, 1) - static_cast<int64_t>(kMjdOfDs50Zero) ==
              static_cast<int64_t>(kEndOfPrintableDs50));

constexpr int64_t kMicrosecondsPerDay = 86'400'000'000;

// Strips blanks and tabs only. The result is a view into the caller's characters, empty when
// nothing else was there.
std::string_view trimmed(std::string_view text) noexcept {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The second argument must already be in lower case; only the first is folded.
bool lowercase_equal(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && tools::lowercase(text) == lower;
}

// The text between double quotes, as error messages show the input. Built by
// appending: GCC 12 at -O3 (Release) warns (-Wrestrict, a false positive) on
// "literal" + std::string&&, which inserts at the front.
std::string in_quotes(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

// A finite decimal number filling the whole text.
std::optional<double> whole_number(std::string_view text) noexcept {
  // std::from_chars does not accept a leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12x";
  // it also reads "inf" and "nan", which isfinite turns away.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads the ISO 8601 extended forms described in the header, left to right.
class IsoReader {
 public:
  explicit IsoReader(std::string_view text) noexcept : text_(text) {}

  ParsedTime read() {
    ParsedTime result;
    const auto year = digits(4);
    if (!year || !take('-')) return fail("expected YYYY-MM-DD or YYYY-DDD at the start");
    int64_t mjd = 0;
    // The run is measured before anything is consumed, because digits(2) would happily take "06"
    // from "061". Three digits mean a day of the year; other lengths go on to the month.
    const std::size_t dateDigits = digit_run();
    if (dateDigits == 3) {  // ordinal date YYYY-DDD
      const auto dayOfYear = digits(3);
      const int64_t first = mjd_from_civil(*year, 1, 1);
      // The distance between two New Year's Days gives 365 or 366 without a leap-year rule here.
      const int64_t daysInYear = mjd_from_civil(*year + 1, 1, 1) - first;
      if (*dayOfYear < 1 || *dayOfYear > daysInYear) {
        return fail("day of year " + std::to_string(*dayOfYear) + " does not exist in " +
                    std::to_string(*year));
      }
      // Day 1 is 1 January itself, hence the minus one: 2024-061 is 31 + 29 + 1, so 1 March.
      mjd = first + *dayOfYear - 1;
    } else {
      const auto month = digits(2);
      if (!month || !take('-')) return fail("expected the month as MM, then -DD");
      const auto day = digits(2);
      if (!day) return fail("expected the day of the month as DD");
      if (!is_calendar_date(*year, *month, *day)) {
        return fail("the date " + std::string(text_.substr(0, 10)) + " does not exist");
      }
      mjd = mjd_from_civil(*year, static_cast<int32_t>(*month), static_cast<int32_t>(*day));
    }

    double secondsOfDay = 0.0;
    // The time is optional, and a date alone means its midnight. Minutes and seconds may be left
    // off from the right.
    if (take('T') || take('t') || take(' ')) {
      const auto hour = digits(2);
      if (!hour) return fail("expected the hour as hh after the date");
      int64_t minute = 0;
      double second = 0.0;
      if (take(':')) {
        const auto minutes = digits(2);
        if (!minutes) return fail("expected the minute as mm after hh:");
        minute = *minutes;
        if (take(':')) {
          const auto seconds = decimal_seconds();
          if (!seconds) return fail("expected the second as ss or ss.fff after hh:mm:");
          second = *seconds;
        }
      }
      if (minute > 59) return fail("minute " + std::to_string(minute) + " is beyond 59");
      if (second >= 60.0 && second < 61.0) {
        return fail(
            "23:59:60, the inserted second of a leap second, has no ds50 UTC of its own "
            "(every ds50 day has 86400 s); give the instant in TAI with --from tai");
      }
      if (second >= 60.0) return fail("second " + std::to_string(second) + " is beyond 59");
      // 24:00:00 passes and becomes 86400 s, which the sum at the end turns into the next day's
      // midnight.
      if (*hour == 24 && (minute != 0 || second != 0.0)) return fail("hour 24 is only allowed as 24:00:00");
      if (*hour > 24) return fail("hour " + std::to_string(*hour) + " is beyond 23");
      secondsOfDay = static_cast<double>(*hour * 3600 + minute * 60) + second;
    }

    double offsetSeconds = 0.0;
    if (take('Z') || take('z')) {
      result.utcOnly = true;
    } else if (at('+') || at('-')) {
      const double sign = at('-') ? -1.0 : 1.0;
      ++position_;
      const auto hours = digits(2);
      if (!hours) return fail("expected the offset as +hh:mm or -hh:mm");
      int64_t minutes = 0;
      // The colon is optional and so are the minutes: +05:30, +0530 and +05 are all read.
      if (take(':') || at_digit()) {
        const auto read = digits(2);
        if (!read) return fail("expected the offset's minutes as mm");
        minutes = *read;
      }
      if (*hours > 23 || minutes > 59) return fail("the offset must lie within -23:59 to +23:59");
      offsetSeconds = sign * static_cast<double>(*hours * 3600 + minutes * 60);
      result.utcOnly = true;
    }
    // Every character must have been used, so surplus digits or trailing text are an error rather
    // than ignored.
    if (position_ != text_.size()) {
      return fail("unexpected \"" + std::string(text_.substr(position_)) + "\" after the ISO 8601 text");
    }
    // Subtracting the offset turns local time into UTC: 12:00+05:30 is 43200 - 19800 = 23400 s, or
    // 06:30. The difference may be negative or exceed a day, which moves the result into a
    // neighbouring date.
    result.ds50 = static_cast<double>(mjd) - kMjdOfDs50Zero + (secondsOfDay - offsetSeconds) / kSecondsPerDay;
    return result;
  }

 private:
  // Starts from a fresh result, so a failure never carries a ds50 or a utcOnly flag set earlier.
  ParsedTime fail(std::string message) const {
    ParsedTime result;
    result.error = in_quotes(text_) + ": " + message;
    return result;
  }

  bool at(char c) const noexcept { return position_ < text_.size() && text_[position_] == c; }
  bool at_digit() const noexcept {
    return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9';
  }
  bool take(char c) noexcept {
    if (!at(c)) return false;
    ++position_;
    return true;
  }
  std::size_t digit_run() const noexcept {
    std::size_t end = position_;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    return end - position_;
  }
  // Exactly count digits.
  std::optional<int64_t> digits(std::size_t count) noexcept {
    // On too few digits the position stays put. A longer run is not refused here: the surplus is
    // left for the caller's next check.
    if (digit_run() < count) return std::nullopt;
    int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text_[position_++] - '0');
    return value;
  }
  // ss, ss.fff or ss,fff (ISO allows either decimal sign).
  std::optional<double> decimal_seconds() noexcept {
    const std::size_t start = position_;
    if (!digits(2)) return std::nullopt;
    // The number is rebuilt with a point because from_chars does not read a comma: "05,25" becomes
    // "05.25". A decimal sign with no digit after it fails.
    std::string number(text_.substr(start, 2));
    if (take('.') || take(',')) {
      const std::size_t fraction = digit_run();
      if (fraction == 0) return std::nullopt;
      number += '.';
      number += text_.substr(position_, fraction);
      position_ += fraction;
    }
    return whole_number(number);
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

bool looks_like_iso(std::string_view text) noexcept {
  // Four digits and a hyphen are enough to commit to the ISO reader and its error messages. The
  // size test comes first because text[4] is read.
  return text.size() >= 5 && text[4] == '-' &&
         std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

// The library's date-time-group reader: DTGToUTC for up to 20 characters
// (the length of its field), the fixed layouts of dtg2ds50utc beyond.
std::optional<double> read_dtg(std::string_view text) noexcept {
  double ds50 = 0.0;
  if (text.size() <= 20) {
    // DTGToUTC gets only a pointer, and the view may be shorter than 20 characters, so the text is
    // copied into a full field padded with blanks.
    std::array<char, 20> field;
    field.fill(' ');
    std::copy(text.begin(), text.end(), field.begin());
    ds50 = DTGToUTC(field.data());
  } else {
    ds50 = dtg2ds50utc(text);
  }
  if (ds50 == 0.0) return std::nullopt;  // the reader's failure value
  return ds50;
}

}  // namespace

std::optional<Scale> parse_time_scale(std::string_view name) noexcept {
  if (lowercase_equal(name, "et")) return Scale::tt;  // ephemeris time, as UTCToET gives it: TT
  return scale_of_name(name);
}

ParsedTime parse_time_text(std::string_view text, double nowDs50UTC) {
  text = trimmed(text);
  ParsedTime result;
  if (text.empty()) {
    result.error = "empty TIME";
    return result;
  }
  if (lowercase_equal(text, "now")) {
    result.ds50 = nowDs50UTC;
    result.utcOnly = true;
    return result;
  }
  static constexpr struct {
    std::string_view prefix;
    double (*to_ds50)(double) noexcept;
  } kNumberForms[] = {
      {"mjd:", ds50_from_mjd},
      {"jd:", ds50_from_jd},
      {"ds50:", [](double ds50) noexcept { return ds50; }},
  };
  for (const auto& form : kNumberForms) {
    if (text.size() < form.prefix.size() || !lowercase_equal(text.substr(0, form.prefix.size()), form.prefix)) {
      continue;
    }
    // Trimming again allows blanks after the prefix, as in "mjd: 60000".
    const std::string_view number = trimmed(text.substr(form.prefix.size()));
    if (const auto value = whole_number(number)) {
      result.ds50 = form.to_ds50(*value);
    } else {
      result.error = in_quotes(text) + ": " + std::string(form.prefix) + " needs a finite number";
    }
    return result;
  }
  if (looks_like_iso(text)) return IsoReader(text).read();
  if (const auto ds50 = read_dtg(text)) {
    result.ds50 = *ds50;
    return result;
  }
  result.error = in_quotes(text) +
                 " is no instant: give ISO 8601 (2024-03-01T12:00:00.5Z), a date-time group "
                 "(2024/061 1200 00.500, 24061120000.500, ...), now, mjd:N, jd:N or ds50:N";
  return result;
}

std::string format_iso(double ds50, int decimals, bool utc) {
  // The range test also keeps the conversion to int64_t below well defined, and the test for
  // finite values catches NaN, which both comparisons would let through.
  if (!std::isfinite(ds50) || ds50 < kFirstPrintableDs50 || ds50 >= kEndOfPrintableDs50) return {};
  decimals = std::clamp(decimals, 0, 6);
  int64_t unit = 1;  // microseconds per printed unit
  for (int i = decimals; i < 6; ++i) unit *= 10;
  // floor rather than truncation keeps the fraction non-negative before 1950 too: -0.25 splits
  // into day -1 and 0.75, which is 18:00.
  const double whole = std::floor(ds50);
  int64_t day = static_cast<int64_t>(whole);
  // Rounding happens once, in printed units, so a carry runs through all fields. With 3 decimals a
  // unit is 1000 microseconds, and 59.9996 s becomes the next full minute instead of "60.000".
  int64_t units = std::llround((ds50 - whole) * static_cast<double>(kMicrosecondsPerDay / unit));
  if (units >= kMicrosecondsPerDay / unit) {  // rounded up to the next midnight
    units -= kMicrosecondsPerDay / unit;
    ++day;
  }
  const int64_t microseconds = units * unit;
  const auto date = civil_from_mjd(day + static_cast<int64_t>(kMjdOfDs50Zero));
  // Rounding up in the last moments of 9999 can reach year 10000 although the input was in range.
  if (date.year > 9999) return {};
  const int64_t seconds = microseconds / 1'000'000;
  char buffer[48];
  int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02lld:%02lld:%02lld",
                             static_cast<long long>(date.year), date.month, date.day,
                             static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                             static_cast<long long>(seconds % 60));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (decimals > 0) {
    length = std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(microseconds % 1'000'000));
    // Keeps the point and the wanted digits. The value is already a multiple of the unit, so the
    // digits cut off are zeros.
    text.append(buffer, static_cast<std::size_t>(decimals) + 1);
  }
  if (utc) text += 'Z';
  return text;
}

std::string format_iso_date(double ds50) {
  if (!std::isfinite(ds50) || ds50 < kFirstPrintableDs50 || ds50 >= kEndOfPrintableDs50) return {};
  return tools::iso_date(static_cast<int64_t>(std::floor(ds50)) + static_cast<int64_t>(kMjdOfDs50Zero));
}

std::string format_iso_inserted_second(double leapDs50, double seconds, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  int64_t units = 1;  // printed units per second
  for (int i = 0; i < decimals; ++i) units *= 10;
  // The clamp holds a fraction such as 0.9996 at .999 with 3 decimals; rounding it up would need a
  // second 61.
  const int64_t fraction =
      std::clamp<int64_t>(std::llround(seconds * static_cast<double>(units)), 0, units - 1);
  // leapDs50 belongs to the day after the inserted second, so one day is taken off to name the day
  // that the second ends.
  std::string text = format_iso_date(leapDs50 - 1.0) + "T23:59:60";
  if (decimals > 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ".%0*lld", decimals, static_cast<long long>(fraction));
    text += buffer;
  }
  return text + 'Z';
}

std::string format_day_or_instant(double ds50, bool utc) {
  // An exact midnight is written as a bare date, without a Z even when utc is set.
  if (ds50 == std::floor(ds50)) return format_iso_date(ds50);
  // Asked for without the Z so that the ".000" test sees the end of the digits; the Z is added
  // afterwards, and not to an empty text.
  std::string text = format_iso(ds50, 3, false);
  if (text.ends_with(".000")) text.resize(text.size() - 4);
  if (utc && !text.empty()) text += 'Z';
  return text;
}

double system_now_ds50() {
  using namespace std::chrono;
  // Unix time gives each day 86400 s, as ds50 does, so dividing by the microseconds of a day is
  // all the conversion needs.
  const auto sinceUnixEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  constexpr double kDs50OfUnixEpoch = static_cast<double>(tools::kMjdOfUnixEpoch) - kMjdOfDs50Zero;
  return kDs50OfUnixEpoch + static_cast<double>(sinceUnixEpoch) / static_cast<double>(kMicrosecondsPerDay);
}

}  // namespace vellamor::cli
