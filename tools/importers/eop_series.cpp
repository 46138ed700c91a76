// SPDX-License-Identifier: BSD-3-Clause
// Daily Earth orientation series of the IERS: EOP C04 in its 14 and 20
// layouts, and finals2000A. Each holds one fixed-column line per day at 0h
// UTC; the readers check each field's columns, the calendar date against the
// MJD, and that the days follow one another without gap. The 20 C04 columns
// are those of the Fortran format its header states, worked out from that
// format at compile time.
#include <cmath>

#include "common/input_text.h"
#include "common/text_file.h"
#include "importers/iers_import.h"

namespace vellamor::importers {

namespace {

using tools::columns;
using tools::is_blank;
using tools::iso_date;
using tools::parse_decimal;
using tools::parse_integer;
using tools::quoted;
using tools::Reporter;
using tools::trim_blanks;

// Polar motion stays within a few tenths of an arcsecond; a value of an
// arcsecond or more is a misplaced column, not a pole position.
constexpr double kLargestPolarMotion = 1.0;  // arcsec

struct Field {
  std::size_t first;  // columns, 1-based, inclusive
  std::size_t last;
  const char* label;
};

std::string where(const Field& field) {
  return "columns " + std::to_string(field.first) + "-" + std::to_string(field.last) + " (" + field.label + ")";
}

// Fortran I and F fields are right-aligned: the last column holds a digit.
// A number ending elsewhere means the columns have shifted.
bool ends_in_last_column(std::string_view text) noexcept {
  return !text.empty() && text.back() >= '0' && text.back() <= '9';
}

// A number from its columns; parse is parse_integer or parse_decimal, kind
// names it in the message.
template <typename Parse>
auto read_number(std::string_view line, const Field& field, int64_t number, Reporter& reporter, Parse parse,
                 const char* kind) -> decltype(parse(line)) {
  const std::string_view text = columns(line, field.first, field.last);
  const auto value = parse(text);
  if (!value) {
    reporter.error(number, where(field) + ": expected " + kind + ", found " + quoted(text));
  } else if (!ends_in_last_column(text)) {
    reporter.error(number, where(field) + ": the number does not end in column " + std::to_string(field.last) +
                               ", found " + quoted(text));
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> read_integer(std::string_view line, const Field& field, int64_t number,
                                    Reporter& reporter) {
  return read_number(line, field, number, reporter, parse_integer, "a whole number");
}

std::optional<double> read_decimal(std::string_view line, const Field& field, int64_t number,
                                   Reporter& reporter) {
  return read_number(line, field, number, reporter, parse_decimal, "a decimal number");
}

std::optional<double> read_polar_motion(std::string_view line, const Field& field, int64_t number,
                                        Reporter& reporter) {
  const auto value = read_decimal(line, field, number, reporter);
  if (value && !(std::fabs(*value) < kLargestPolarMotion)) {
    reporter.error(number, where(field) + ": " + quoted(trim_blanks(columns(line, field.first, field.last))) +
                               " arcsec is no polar motion");
    return std::nullopt;
  }
  return value;
}

// Checks that each day follows the one before.
class DaySequence {
 public:
  explicit DaySequence(Reporter& reporter) : reporter_(reporter) {}

  void add(int64_t mjd, int64_t line) {
    if (previousLine_ > 0) {
      if (mjd <= previousMjd_) {
        reporter_.error(line, "the day " + iso_date(mjd) + " (MJD " + std::to_string(mjd) + ") " +
                                  (mjd == previousMjd_ ? "repeats" : "comes after") + " line " +
                                  std::to_string(previousLine_) + " (" + iso_date(previousMjd_) +
                                  "): days out of order");
        return;  // keep the later day as the reference
      }
      if (mjd > previousMjd_ + 1) {
        const int64_t missing = mjd - previousMjd_ - 1;
        reporter_.error(line, std::to_string(missing) + (missing == 1 ? " day" : " days") +
                                  " missing after line " + std::to_string(previousLine_) + ": " +
                                  iso_date(previousMjd_ + 1) +
                                  (missing == 1 ? "" : " to " + iso_date(mjd - 1)));
      }
    }
    previousMjd_ = mjd;
    previousLine_ = line;
  }

 private:
  Reporter& reporter_;
  int64_t previousMjd_ = 0;
  int64_t previousLine_ = 0;
};

// MJDs of these series are positive and far below this bound.
constexpr int64_t kLargestMjd = 9999999;
// A year's prediction of UT1-UTC is uncertain by some 30 ms; an error of a
// second or more is a misplaced column.
constexpr double kLargestUt1Error = 1.0;  // s

// A line cut before its last needed field gets this one error only.
bool is_cut_short(std::string_view line, std::size_t needed, int64_t number, Reporter& reporter) {
  if (line.size() >= needed) return false;
  reporter.error(number, "the line ends in column " + std::to_string(line.size()) +
                             "; the day's values reach column " + std::to_string(needed));
  return true;
}

// ---- C04 ----

constexpr Field kC04Year{1, 4, "year"};
constexpr Field kC04Month{5, 8, "month"};
constexpr Field kC04Day{9, 12, "day"};
constexpr Field kC04Mjd{13, 19, "MJD"};
constexpr Field kC04PolarX{20, 30, "polar motion x"};
constexpr Field kC04PolarY{31, 41, "polar motion y"};
constexpr Field kC04Ut1MinusUtc{42, 53, "UT1-UTC"};

// The first line whose year columns hold a number ends the header.
bool starts_c04_days(std::string_view line) noexcept {
  return parse_integer(columns(line, kC04Year.first, kC04Year.last)).has_value();
}

// The MJD of a calendar date, if it is one.
std::optional<int64_t> mjd_of_date(std::optional<int64_t> year, std::optional<int64_t> month,
                                   std::optional<int64_t> day, std::string_view dateText, int64_t number,
                                   Reporter& reporter) {
  if (!year || !month || !day) return std::nullopt;
  if (!tools::is_calendar_date(*year, *month, *day)) {
    reporter.error(number, "no such calendar date: " + std::string(dateText));
    return std::nullopt;
  }
  return tools::mjd_from_civil(*year, static_cast<int32_t>(*month), static_cast<int32_t>(*day));
}

// The fields of a C04 day line, in either layout.
struct C04Values {
  std::optional<int64_t> year, month, day, mjd;
  std::optional<double> polarX, polarY, ut1MinusUTC;
};

// The day of a C04 line from its fields: the date must be that of the MJD,
// and the days follow one another.
std::optional<EopDay> c04_day(std::string_view line, int64_t number, const C04Values& values,
                              Reporter& reporter, DaySequence& sequence) {
  const auto dateMjd =
      mjd_of_date(values.year, values.month, values.day, trim_blanks(columns(line, 1, 12)), number, reporter);
  bool failed = false;
  if (dateMjd && values.mjd && *dateMjd != *values.mjd) {
    reporter.error(number, "the date " + iso_date(*dateMjd) + " is MJD " + std::to_string(*dateMjd) +
                               ", but the line gives MJD " + std::to_string(*values.mjd));
    failed = true;
  }
  if (values.mjd) sequence.add(*values.mjd, number);
  if (failed || !dateMjd || !values.mjd || !values.polarX || !values.polarY || !values.ut1MinusUTC) {
    return std::nullopt;
  }
  return EopDay{.mjd = static_cast<int32_t>(*values.mjd),
                .polarX = *values.polarX,
                .polarY = *values.polarY,
                .ut1MinusUTC = *values.ut1MinusUTC,
                .line = number};
}

// An MJD written with decimals (finals2000A, 20 C04) that must be 0h UTC of a day.
std::optional<int64_t> mjd_at_0h(std::string_view line, const Field& field, std::optional<double> value,
                                 int64_t number, Reporter& reporter) {
  if (!value) return std::nullopt;
  if (*value < 0 || *value > kLargestMjd || *value != std::floor(*value)) {
    reporter.error(number, where(field) + ": " + quoted(trim_blanks(columns(line, field.first, field.last))) +
                               " is not the MJD of 0h UTC of a day");
    return std::nullopt;
  }
  return static_cast<int64_t>(*value);
}

std::optional<EopDay> read_c04_day(std::string_view line, int64_t number, Reporter& reporter,
                                   DaySequence& sequence) {
  if (is_cut_short(line, kC04Ut1MinusUtc.last, number, reporter)) {
    if (const auto mjd = parse_integer(columns(line, kC04Mjd.first, kC04Mjd.last))) {
      sequence.add(*mjd, number);
    }
    return std::nullopt;
  }
  C04Values values{read_integer(line, kC04Year, number, reporter),
                   read_integer(line, kC04Month, number, reporter),
                   read_integer(line, kC04Day, number, reporter),
                   read_integer(line, kC04Mjd, number, reporter),
                   read_polar_motion(line, kC04PolarX, number, reporter),
                   read_polar_motion(line, kC04PolarY, number, reporter),
                   read_decimal(line, kC04Ut1MinusUtc, number, reporter)};
  if (values.mjd && (*values.mjd < 0 || *values.mjd > kLargestMjd)) {
    reporter.error(number, where(kC04Mjd) + ": MJD " + std::to_string(*values.mjd) + " out of range");
    return std::nullopt;
  }
  return c04_day(line, number, values, reporter, sequence);
}

// ---- finals2000A ----

constexpr Field kFinalsYear{1, 2, "year"};
constexpr Field kFinalsMonth{3, 4, "month"};
constexpr Field kFinalsDay{5, 6, "day"};
constexpr Field kFinalsMjd{8, 15, "MJD"};
constexpr std::size_t kFinalsPolarFlagColumn = 17;
constexpr Field kFinalsPolarX{19, 27, "polar motion x"};
constexpr Field kFinalsPolarY{38, 46, "polar motion y"};
constexpr std::size_t kFinalsUt1FlagColumn = 58;
constexpr Field kFinalsUt1MinusUtc{59, 68, "UT1-UTC"};
constexpr Field kFinalsUt1Error{69, 78, "error of UT1-UTC"};

// The line's date and MJD: the two-digit year stands for 19yy up to
// 1999-12-31 (MJD 51543) and for 20yy from 2000-01-01 on.
std::optional<int64_t> read_finals_date(std::string_view line, int64_t number, Reporter& reporter) {
  const auto year = read_integer(line, kFinalsYear, number, reporter);
  const auto month = read_integer(line, kFinalsMonth, number, reporter);
  const auto day = read_integer(line, kFinalsDay, number, reporter);
  const auto mjdValue = read_decimal(line, kFinalsMjd, number, reporter);
  if (!year || !month || !day || !mjdValue) return std::nullopt;
  const auto readMjd = mjd_at_0h(line, kFinalsMjd, mjdValue, number, reporter);
  if (!readMjd) return std::nullopt;
  const int64_t mjd = *readMjd;
  const tools::CivilDate date = tools::civil_from_mjd(mjd);
  if (date.year % 100 != *year || date.month != *month || date.day != *day) {
    reporter.error(number, "the date " + std::string(columns(line, 1, 6)) +
                               " (yymmdd) is not the date of MJD " + std::to_string(mjd) + ", " +
                               iso_date(mjd));
    return std::nullopt;
  }
  return mjd;
}

std::optional<bool> read_flag(std::string_view line, std::size_t column, const char* label, int64_t number,
                              Reporter& reporter) {
  const char flag = columns(line, column, column).empty() ? ' ' : line[column - 1];
  if (flag == 'I') return false;
  if (flag == 'P') return true;
  reporter.error(number, "column " + std::to_string(column) + " (" + label + " flag): expected I or P, found " +
                             quoted(std::string_view(&flag, 1)));
  return std::nullopt;
}

bool has_values(std::string_view line) noexcept {
  return !is_blank(columns(line, kFinalsPolarFlagColumn, kFinalsUt1MinusUtc.last));
}

// Within one quantity, predictions follow the observations and never the
// other way round.
class PredictionOrder {
 public:
  PredictionOrder(const char* label, Reporter& reporter) : label_(label), reporter_(reporter) {}
  void add(bool predicted, int64_t line) {
    if (predicted && firstPredictedLine_ == 0) firstPredictedLine_ = line;
    if (!predicted && firstPredictedLine_ > 0) {
      reporter_.error(line, std::string("an observed ") + label_ + " value after the predicted one of line " +
                                std::to_string(firstPredictedLine_));
    }
  }

 private:
  const char* label_;
  Reporter& reporter_;
  int64_t firstPredictedLine_ = 0;
};

// finals2000A: one line per day, no header. Lines that hold only the date
// end the series (the published file runs on past its predictions so).
class FinalsDayReader {
 public:
  explicit FinalsDayReader(Reporter& reporter)
      : reporter_(reporter),
        sequence_(reporter),
        polarOrder_("polar motion", reporter),
        ut1Order_("UT1-UTC", reporter) {}

  std::optional<EopDay> read(std::string_view line, int64_t number) {
    const auto mjd = read_finals_date(line, number, reporter_);
    if (mjd) sequence_.add(*mjd, number);
    if (!has_values(line)) {
      if (firstLineWithoutValues_ == 0) firstLineWithoutValues_ = number;
      return std::nullopt;
    }
    if (firstLineWithoutValues_ > 0) {
      reporter_.error(number, "values after days without values (from line " +
                                  std::to_string(firstLineWithoutValues_) + " on)");
    }
    if (is_cut_short(line, kFinalsUt1MinusUtc.last, number, reporter_)) return std::nullopt;
    const auto polarPredicted = read_flag(line, kFinalsPolarFlagColumn, "polar motion", number, reporter_);
    const auto polarX = read_polar_motion(line, kFinalsPolarX, number, reporter_);
    const auto polarY = read_polar_motion(line, kFinalsPolarY, number, reporter_);
    const auto ut1Predicted = read_flag(line, kFinalsUt1FlagColumn, "UT1-UTC", number, reporter_);
    const auto ut1MinusUTC = read_decimal(line, kFinalsUt1MinusUtc, number, reporter_);
    const auto ut1Error = read_error(line, number);
    if (polarPredicted) polarOrder_.add(*polarPredicted, number);
    if (ut1Predicted) ut1Order_.add(*ut1Predicted, number);
    if (!mjd || !polarPredicted || !polarX || !polarY || !ut1Predicted || !ut1MinusUTC || !ut1Error) {
      return std::nullopt;
    }
    return EopDay{.mjd = static_cast<int32_t>(*mjd),
                  .polarX = *polarX,
                  .polarY = *polarY,
                  .ut1MinusUTC = *ut1MinusUTC,
                  .ut1Error = *ut1Error,
                  .polarPredicted = *polarPredicted,
                  .ut1Predicted = *ut1Predicted,
                  .line = number};
  }

 private:
  // The error column of UT1-UTC; a line cut before it, or with it blank,
  // gives no error (0).
  std::optional<double> read_error(std::string_view line, int64_t number) {
    if (is_blank(columns(line, kFinalsUt1Error.first, kFinalsUt1Error.last))) return 0.0;
    const auto error = read_decimal(line, kFinalsUt1Error, number, reporter_);
    if (error && !(*error >= 0.0 && *error < kLargestUt1Error)) {
      reporter_.error(number,
                      where(kFinalsUt1Error) + ": " +
                          quoted(trim_blanks(columns(line, kFinalsUt1Error.first, kFinalsUt1Error.last))) +
                          " s is no error of UT1-UTC");
      return std::nullopt;
    }
    return error;
  }

  Reporter& reporter_;
  DaySequence sequence_;
  PredictionOrder polarOrder_, ut1Order_;
  int64_t firstLineWithoutValues_ = 0;
};

// C04: a free-text header, then one line per day.
class C04DayReader {
 public:
  explicit C04DayReader(Reporter& reporter) : reporter_(reporter), sequence_(reporter) {}

  std::optional<EopDay> read(std::string_view line, int64_t number) {
    if (!inDays_ && !starts_c04_days(line)) return std::nullopt;
    inDays_ = true;
    return read_c04_day(line, number, reporter_, sequence_);
  }

 private:
  Reporter& reporter_;
  DaySequence sequence_;
  bool inDays_ = false;
};

// ---- 20 C04 ----

// The columns of the fields of a Fortran format made of Iw and Fw.d items
// and n(...) groups of one item, such as kC04_20Format.
struct FormatField {
  std::size_t first = 0;  // 1-based, inclusive; 0 when the format has no such field
  std::size_t last = 0;
};

constexpr bool is_format_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr std::size_t format_number(std::string_view text, std::size_t& at) noexcept {
  std::size_t value = 0;
  while (at < text.size() && is_format_digit(text[at]))
    value = value * 10 + static_cast<std::size_t>(text[at++] - '0');
  return value;
}

// The width of the item at `at` ("i4", "f12.6"), moving past it.
constexpr std::size_t format_item_width(std::string_view text, std::size_t& at) noexcept {
  if (at >= text.size() || (text[at] != 'i' && text[at] != 'f')) return 0;
  ++at;
  const std::size_t width = format_number(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    format_number(text, at);
  }
  return width;
}

constexpr FormatField fortran_field(std::string_view format, std::size_t index) noexcept {
  constexpr std::string_view kOpening = "format(";
  if (!format.starts_with(kOpening)) return {};
  std::size_t at = kOpening.size(), column = 1, field = 0;
  while (at < format.size() && format[at] != ')') {
    std::size_t repeat = 1;
    bool group = false;
    if (is_format_digit(format[at])) {
      repeat = format_number(format, at);
      if (at >= format.size() || format[at] != '(') return {};
      ++at;
      group = true;
    }
    const std::size_t width = format_item_width(format, at);
    if (width == 0) return {};
    if (group) {
      if (at >= format.size() || format[at] != ')') return {};
      ++at;
    }
    for (std::size_t k = 0; k < repeat; ++k, ++field, column += width) {
      if (field == index) return {column, column + width - 1};
    }
    if (at < format.size() && format[at] == ',') ++at;
  }
  return {};
}

constexpr Field c04_20_field(std::size_t index, const char* label) noexcept {
  const FormatField columns = fortran_field(kC04_20Format, index);
  return {columns.first, columns.last, label};
}

// The fields in the order of the header's column names: YR MM DD HH MJD x(")
// y(") UT1-UTC(s) dX dY xrt yrt LOD, then their errors.
constexpr Field kC04_20Year = c04_20_field(0, "year");
constexpr Field kC04_20Month = c04_20_field(1, "month");
constexpr Field kC04_20Day = c04_20_field(2, "day");
constexpr Field kC04_20Hour = c04_20_field(3, "hour");
constexpr Field kC04_20Mjd = c04_20_field(4, "MJD");
constexpr Field kC04_20PolarX = c04_20_field(5, "polar motion x");
constexpr Field kC04_20PolarY = c04_20_field(6, "polar motion y");
constexpr Field kC04_20Ut1MinusUtc = c04_20_field(7, "UT1-UTC");
// The columns the published description gives, and the line's 218 characters.
static_assert(kC04_20Year.first == 1 && kC04_20Year.last == 4 && kC04_20Hour.first == 13 &&
              kC04_20Hour.last == 16);
static_assert(kC04_20Mjd.first == 17 && kC04_20Mjd.last == 26);
static_assert(kC04_20PolarX.first == 27 && kC04_20PolarY.first == 39 && kC04_20Ut1MinusUtc.first == 51 &&
              kC04_20Ut1MinusUtc.last == 62);
static_assert(fortran_field(kC04_20Format, 20).last == 218 && fortran_field(kC04_20Format, 21).first == 0);

// The text of a "#" line after the "#" and the blanks that follow it.
std::string_view header_text(std::string_view line) noexcept { return trim_blanks(line.substr(1)); }

// A header line's text without blanks, in lower case: how the format line
// is compared.
std::string format_key(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return key;
}

bool is_format_line(std::string_view line) {
  return line.starts_with('#') && format_key(header_text(line)).starts_with("format(");
}

// 20 C04: "#" header lines, the format line among them, then one line per day.
class C04_20DayReader {
 public:
  explicit C04_20DayReader(Reporter& reporter) : reporter_(reporter), sequence_(reporter) {}

  std::optional<EopDay> read(std::string_view line, int64_t number) {
    if (line.starts_with('#')) {
      if (is_format_line(line) && formatLine_ == 0) read_format(line, number);
      return std::nullopt;
    }
    if (formatLine_ == 0) {
      // Without the format the columns are unknown: one error, no day read.
      if (!reportedNoFormat_) {
        reporter_.error(number,
                        "a day line before the header's format line (\"# format(...)\"): the columns "
                        "of a 20 C04 file are known only from it");
        reportedNoFormat_ = true;
      }
      return std::nullopt;
    }
    if (!formatKnown_) return std::nullopt;
    return read_day(line, number);
  }

 private:
  void read_format(std::string_view line, int64_t number) {
    formatLine_ = number;
    formatKnown_ = format_key(header_text(line)) == kC04_20Format;
    if (!formatKnown_) {
      reporter_.error(number, "the format " + quoted(header_text(line)) +
                                  " is not that of the 20 C04 layout, " + std::string(kC04_20Format) +
                                  ": the columns cannot be trusted");
    }
  }

  std::optional<EopDay> read_day(std::string_view line, int64_t number) {
    if (is_cut_short(line, kC04_20Ut1MinusUtc.last, number, reporter_)) {
      if (const auto mjd = parse_decimal(columns(line, kC04_20Mjd.first, kC04_20Mjd.last))) {
        if (*mjd >= 0 && *mjd <= kLargestMjd) sequence_.add(static_cast<int64_t>(std::floor(*mjd)), number);
      }
      return std::nullopt;
    }
    const auto hour = read_integer(line, kC04_20Hour, number, reporter_);
    C04Values values{
        read_integer(line, kC04_20Year, number, reporter_),
        read_integer(line, kC04_20Month, number, reporter_),
        read_integer(line, kC04_20Day, number, reporter_),
        mjd_at_0h(line, kC04_20Mjd, read_decimal(line, kC04_20Mjd, number, reporter_), number, reporter_),
        read_polar_motion(line, kC04_20PolarX, number, reporter_),
        read_polar_motion(line, kC04_20PolarY, number, reporter_),
        read_decimal(line, kC04_20Ut1MinusUtc, number, reporter_)};
    if (hour && *hour != 0) {
      reporter_.error(
          number, where(kC04_20Hour) + ": hour " + std::to_string(*hour) + "; the series is sampled at 0h UTC");
      return std::nullopt;
    }
    const auto day = c04_day(line, number, values, reporter_, sequence_);
    return hour ? day : std::nullopt;
  }

  Reporter& reporter_;
  DaySequence sequence_;
  int64_t formatLine_ = 0;
  bool formatKnown_ = false;
  bool reportedNoFormat_ = false;
};

// Reports progress every few thousand lines and at the end.
class ProgressTicker {
 public:
  ProgressTicker(const ProgressCallback& callback, std::size_t total) noexcept
      : callback_(callback), total_(total) {}
  void line(int64_t number) const {
    constexpr int64_t kEvery = 4096;
    if (callback_ && number % kEvery == 0) callback_(static_cast<std::size_t>(number), total_);
  }
  void finish() const {
    if (callback_) callback_(total_, total_);
  }

 private:
  const ProgressCallback& callback_;
  std::size_t total_;
};

// Reads the non-blank lines of a series with one of the day readers above.
template <typename DayReader>
ImportResult<EopSeries> parse_days(std::string_view text, std::string_view fileName, EopFormat format,
                                   const ProgressCallback& progress) {
  ImportResult<EopSeries> result;
  Reporter reporter(fileName, result.diagnostics);
  EopSeries series{std::string(fileName), format, {}};
  DayReader reader(reporter);
  tools::LineSplitter lines(text);
  const ProgressTicker ticker(progress, lines.total());
  std::string_view line;
  while (lines.next(line)) {
    ticker.line(lines.number());
    if (is_blank(line)) continue;
    if (auto day = reader.read(line, lines.number())) series.days.push_back(*day);
  }
  ticker.finish();
  if (series.days.empty() && !reporter.failed()) reporter.error(0, "no day with Earth orientation values");
  reporter.finish();
  if (!reporter.failed()) result.value = std::move(series);
  return result;
}

}  // namespace

std::optional<int32_t> last_observed_mjd(const EopSeries& series) noexcept {
  for (auto day = series.days.rbegin(); day != series.days.rend(); ++day) {
    if (!day->polarPredicted && !day->ut1Predicted) return day->mjd;
  }
  return std::nullopt;
}

std::optional<int32_t> last_predicted_mjd(const EopSeries& series) noexcept {
  for (auto day = series.days.rbegin(); day != series.days.rend(); ++day) {
    if (day->polarPredicted || day->ut1Predicted) return day->mjd;
  }
  return std::nullopt;
}

std::string_view eop_format_name(EopFormat format) noexcept {
  switch (format) {
    case EopFormat::c04_14: return "EOP 14 C04";
    case EopFormat::c04_20: return "EOP 20 C04";
    case EopFormat::finals2000A: return "finals2000A";
  }
  return "EOP 14 C04";
}

ImportResult<EopSeries> parse_eop_c04(std::string_view text, std::string_view fileName,
                                      const ProgressCallback& progress) {
  return parse_days<C04DayReader>(text, fileName, EopFormat::c04_14, progress);
}

ImportResult<EopSeries> parse_eop_c04_20(std::string_view text, std::string_view fileName,
                                         const ProgressCallback& progress) {
  return parse_days<C04_20DayReader>(text, fileName, EopFormat::c04_20, progress);
}

ImportResult<EopSeries> parse_finals2000a(std::string_view text, std::string_view fileName,
                                          const ProgressCallback& progress) {
  return parse_days<FinalsDayReader>(text, fileName, EopFormat::finals2000A, progress);
}

EopFormat detect_eop_format(std::string_view text) noexcept {
  tools::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank(line)) continue;
    if (line.starts_with('#')) return EopFormat::c04_20;
    const bool finalsDate = parse_integer(columns(line, 1, 2)) && parse_integer(columns(line, 3, 4)) &&
                            parse_integer(columns(line, 5, 6)) && is_blank(columns(line, 7, 7)) &&
                            parse_decimal(columns(line, kFinalsMjd.first, kFinalsMjd.last));
    return finalsDate ? EopFormat::finals2000A : EopFormat::c04_14;
  }
  return EopFormat::c04_14;
}

ImportResult<EopSeries> parse_eop(std::string_view text, std::string_view fileName,
                                  const ProgressCallback& progress) {
  switch (detect_eop_format(text)) {
    case EopFormat::c04_20: return parse_eop_c04_20(text, fileName, progress);
    case EopFormat::finals2000A: return parse_finals2000a(text, fileName, progress);
    case EopFormat::c04_14: break;
  }
  return parse_eop_c04(text, fileName, progress);
}

ImportResult<EopSeries> read_eop_file(const std::filesystem::path& file, const ProgressCallback& progress) {
  std::string failure;
  const auto text = tools::read_text_file(file, failure);
  if (!text) return {{}, {{Severity::error, file.string(), 0, failure}}};
  return parse_eop(*text, file.string(), progress);
}

}  // namespace vellamor::importers
