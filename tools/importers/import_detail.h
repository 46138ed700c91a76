// Pieces shared by the importers: civil dates as day numbers, line splitting,
// fixed-column number fields and the collection of diagnostics.
#ifndef VELLAMOR_TOOLS_IMPORTERS_IMPORT_DETAIL_H
#define VELLAMOR_TOOLS_IMPORTERS_IMPORT_DETAIL_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/iers_import.h"

namespace vellamor::importers::detail {

// ---- Proleptic Gregorian dates and Modified Julian Dates ----

struct CivilDate {
  int64_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
};

// 1970-01-01 is MJD 40587.
inline constexpr int64_t kMjdOfUnixEpoch = 40587;

// Day count in 400-year eras of 146097 days, March-based years so that the
// leap day ends the year (the method of H. Hinnant's date algorithms).
constexpr int64_t mjd_from_civil(int64_t year, int32_t month, int32_t day) noexcept {  // month 1..12
  const int64_t marchYear = month <= 2 ? year - 1 : year;
  const int64_t era = (marchYear >= 0 ? marchYear : marchYear - 399) / 400;
  const int64_t yearOfEra = marchYear - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 + kMjdOfUnixEpoch;
}

constexpr CivilDate civil_from_mjd(int64_t mjd) noexcept {
  const int64_t days = mjd - kMjdOfUnixEpoch + 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const auto month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_calendar_date(int64_t year, int64_t month, int64_t day) noexcept {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const CivilDate back =
      civil_from_mjd(mjd_from_civil(year, static_cast<int32_t>(month), static_cast<int32_t>(day)));
  return back.year == year && back.month == month && back.day == day;
}

static_assert(mjd_from_civil(1858, 11, 17) == 0);
static_assert(mjd_from_civil(1900, 1, 1) == kMjdOfNtpEpoch);
static_assert(mjd_from_civil(1950, 1, 1) == kMjdOfDs50Zero + 1);
static_assert(mjd_from_civil(1972, 1, 1) == kMjdOf1972);
static_assert(mjd_from_civil(2000, 1, 1) == 51544);
static_assert(civil_from_mjd(57754).year == 2017 && civil_from_mjd(57754).month == 1);
static_assert(civil_from_mjd(51603).month == 2 && civil_from_mjd(51603).day == 29);  // 2000-02-29
static_assert(!is_calendar_date(1900, 2, 29) && is_calendar_date(2000, 2, 29));

// "2017-01-01"
std::string iso_date(int64_t mjd);

// ---- Lines ----

// The lines of a text: split at line feeds, a carriage return before the
// feed dropped, no empty line after a final feed.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) noexcept;
  bool next(std::string_view& line) noexcept;
  int64_t number() const noexcept { return number_; }  // of the line last returned
  std::size_t total() const noexcept { return total_; }

 private:
  std::string_view rest_;
  int64_t number_ = 0;
  std::size_t total_ = 0;
};

// Reports progress every few thousand lines and at the end.
class ProgressTicker {
 public:
  ProgressTicker(const ProgressCallback& callback, std::size_t total) noexcept
      : callback_(callback), total_(total) {}
  void line(int64_t number) const;
  void finish() const;

 private:
  const ProgressCallback& callback_;
  std::size_t total_;
};

// ---- Fixed-column and free-form fields ----

// Columns first..last (1-based, inclusive) of a line, cut at its end.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) noexcept;
bool is_blank(std::string_view text) noexcept;
std::string_view trim_blanks(std::string_view text) noexcept;

// An optional sign and digits, blanks around them allowed.
std::optional<int64_t> parse_integer(std::string_view field) noexcept;
// An optional sign, digits with at most one decimal point (at least one
// digit), blanks around them allowed; no exponent, no "inf" or "nan".
std::optional<double> parse_decimal(std::string_view field) noexcept;

// The text in double quotation marks, unprintable bytes as \xNN, cut after
// 40 characters: for messages that show what was found.
std::string quoted(std::string_view text);

// ---- Diagnostics ----

// Collects the diagnostics of one file, at most kMaxErrorsPerFile errors.
class Reporter {
 public:
  Reporter(std::string_view file, std::vector<Diagnostic>& out) : file_(file), out_(out) {}
  void error(int64_t line, std::string message);
  void warning(int64_t line, std::string message);
  bool failed() const noexcept { return errors_ > 0; }
  // Adds the count of errors left out, if any.
  void finish();

 private:
  std::string file_;
  std::vector<Diagnostic>& out_;
  std::size_t errors_ = 0;
};

// The whole content of a file, or an error on line 0: the one way the
// importers and the command read their inputs. Only regular files are read
// (a FIFO or device is refused at once: "cannot read: it is not a regular
// file"), at most 256 MiB, the bound checked while reading; a missing file
// is "cannot open: ...", a read error "cannot read: ...". A name ending in a
// blank is refused, as the file layer would drop the blank.
std::optional<std::string> read_text_file(const std::filesystem::path& file, Reporter& reporter);

}  // namespace vellamor::importers::detail

#endif  // VELLAMOR_TOOLS_IMPORTERS_IMPORT_DETAIL_H
