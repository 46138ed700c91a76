// The 6P card: the shared card object, its 80-column line, and reading 6P
// lines in fixed columns and in keyword form.
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/fixed_text.h"
#include "files/card6p_lock.h"
#include "orvinta/orvinta.h"
#include "vellamor/dtg.h"
#include "vellamor/parsing.h"
#include "vellamor/tconfiles.h"

namespace vellamor {

// Constant-initialised, so it holds its defaults before any constructor of
// any library runs.
constinit Inputcard6p gcard6p{};

namespace {

using detail::without_trailing_blanks;

// Card-line columns.
constexpr std::size_t kStartFirst = 1, kStartLast = 15;
constexpr std::size_t kStartDateMarkLast = 9;  // a non-blank in 1-9 makes the start a date
constexpr std::size_t kStartNumberFirst = 10;
constexpr std::size_t kIntervalFirst = 16, kIntervalLast = 20;
constexpr std::size_t kStopFirst = 22, kStopLast = 36;
constexpr std::size_t kStopDateMarkLast = 30;
constexpr std::size_t kStopNumberFirst = 31;

constexpr std::string_view kDateFailed = "does not parse; the time is set to 0.0.";
constexpr std::string_view kNumberFailed = "is not a number; the value is left unchanged.";

bool all_blank(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

void log_unread(std::string_view routine, std::string_view what, std::string_view text,
                std::string_view outcome) {
  std::string message;
  message.reserve(routine.size() + what.size() + text.size() + outcome.size() + 8);
  message.append(routine).append(": ").append(what).append(" \"");
  message.append(without_trailing_blanks(text)).append("\" ").append(outcome);
  orvinta::tracelogerror(message);
}

// The number of a short field; a field cut off by the end of the line (all
// of its columns blank) reads as 0.0, as a blank field does.
std::optional<double> field_number(std::string_view field) noexcept {
  return field.empty() ? std::optional<double>(0.0) : orvinta::strtoreal(field);
}

// A date text as the compact date forms read it; 0.0 with an error line when
// it does not parse.
double field_date(std::string_view routine, std::string_view what, std::string_view text) {
  double ds50 = 0.0;
  int32_t status = kParseOk;
  date_in(text, ds50, &status);
  if (status == kParseOk) return ds50;
  log_unread(routine, what, text, kDateFailed);
  return 0.0;
}

// One end of the card (start or stop) from its columns in a fixed-column line.
void read_end(std::string_view line, std::size_t first, std::size_t dateMarkLast, std::size_t numberFirst,
              std::size_t last, std::string_view name, int32_t& sinceEpoch, double& time) {
  if (!all_blank(detail::columns(line, first, dateMarkLast))) {
    sinceEpoch = 0;
    time = field_date("read6p", std::string(name) + " date (columns " + std::to_string(first) + "-" +
                                    std::to_string(last) + ")",
                      detail::columns(line, first, last));
    return;
  }
  const std::string_view field = detail::columns(line, numberFirst, last);
  if (const auto value = field_number(field)) {
    sinceEpoch = 1;
    time = *value;
    return;
  }
  log_unread("read6p",
             std::string(name) + " time (columns " + std::to_string(numberFirst) + "-" + std::to_string(last) + ")",
             field, kNumberFailed);
}

void put_text(Card6pLine& line, std::size_t first, std::span<const char> text) noexcept {
  std::copy(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(first - 1));
}

void put_number(Card6pLine& line, std::size_t first, std::size_t last, double value) noexcept {
  orvinta::fx0toax(value, std::span<char>(line.data() + first - 1, last - first + 1));
}

// What a keyword line sets, and how its value reads.
enum class Field { kStart, kInterval, kStop };
enum class Value { kNumber, kDate, kAnyDtgLayout };

struct Keyword {
  std::string_view text;
  Field field;
  Value value;
};

// In the order they are tried; the first that begins the line applies.
constexpr Keyword kKeywords[] = {
    {"START_SINCE_EPOCH", Field::kStart, Value::kNumber},  {"START_DATE", Field::kStart, Value::kDate},
    {"START_DTG", Field::kStart, Value::kAnyDtgLayout},    {"INTERVAL", Field::kInterval, Value::kNumber},
    {"STEP", Field::kInterval, Value::kNumber},            {"STOP_SINCE_EPOCH", Field::kStop, Value::kNumber},
    {"STOP_DATE", Field::kStop, Value::kDate},             {"STOP_DTG", Field::kStop, Value::kAnyDtgLayout},
};

// "STEP", any character, "MODE:" names a stepping mode, not an interval.
bool is_step_mode(std::string_view upperLine) noexcept {
  return upperLine.size() >= 10 && upperLine.substr(5, 4) == "MODE" && upperLine[9] == ':';
}

// The value of a keyword line read as a number; nullopt with an error line.
std::optional<double> keyword_number(std::string_view line, std::string_view keyword) {
  if (const auto value = orvinta::inputstrtoreal(line)) return value;
  log_unread("read6pfreeform", std::string(keyword) + " value", orvinta::getinputstr(line), kNumberFailed);
  return std::nullopt;
}

// The value of a keyword line read as a date: the compact date forms, and
// for the *_DTG keywords every fixed DTG layout as well.
double keyword_date(std::string_view line, std::string_view keyword, bool anyDtgLayout) {
  const std::string value = orvinta::getinputstr(line);
  if (!anyDtgLayout) return field_date("read6pfreeform", std::string(keyword) + " value", value);
  const double ds50 = dtg2ds50utc(value);
  if (ds50 == 0.0) log_unread("read6pfreeform", std::string(keyword) + " value", value, kDateFailed);
  return ds50;
}

}  // namespace

Card6pLine getcard6pstr(const Inputcard6p& card) noexcept {
  Card6pLine line;
  line.fill(' ');
  if (card.startSinceEpoch == 1) {
    put_number(line, kStartNumberFirst, kStartLast, card.startTime);
  } else {
    put_text(line, kStartFirst, ds50todate15(card.startTime));
  }
  put_number(line, kIntervalFirst, kIntervalLast, card.interval);
  if (card.stopSinceEpoch == 1) {
    put_number(line, kStopNumberFirst, kStopLast, card.stopTime);
  } else {
    put_text(line, kStopFirst, ds50todate15(card.stopTime));
  }
  line[78] = '6';
  line[79] = 'P';
  return line;
}

void read6p(std::string_view line, Inputcard6p& card) {
  read_end(line, kStartFirst, kStartDateMarkLast, kStartNumberFirst, kStartLast, "Start", card.startSinceEpoch,
           card.startTime);
  const std::string_view interval = detail::columns(line, kIntervalFirst, kIntervalLast);
  if (const auto value = field_number(interval)) {
    card.interval = *value;
  } else {
    log_unread("read6p", "Interval (columns 16-20)", interval, kNumberFailed);
  }
  read_end(line, kStopFirst, kStopDateMarkLast, kStopNumberFirst, kStopLast, "Stop", card.stopSinceEpoch,
           card.stopTime);
  card.cardRead = 1;
}

void read6pfreeform(std::string_view line, Inputcard6p& card) {
  const auto upper = detail::uppercase_columns<20>(line);
  const std::string_view upperLine(upper.data(), std::min(line.size(), upper.size()));
  const auto matched = std::find_if(std::begin(kKeywords), std::end(kKeywords),
                                    [&](const Keyword& keyword) { return upperLine.starts_with(keyword.text); });
  const bool stepMode = matched != std::end(kKeywords) && matched->text == "STEP" && is_step_mode(upperLine);
  if (matched != std::end(kKeywords) && !stepMode) {
    const std::string_view keyword = matched->text;
    if (matched->field == Field::kInterval) {
      if (const auto value = keyword_number(line, keyword)) card.interval = *value;
    } else {
      const bool start = matched->field == Field::kStart;
      int32_t& sinceEpoch = start ? card.startSinceEpoch : card.stopSinceEpoch;
      double& time = start ? card.startTime : card.stopTime;
      if (matched->value == Value::kNumber) {
        if (const auto value = keyword_number(line, keyword)) {
          sinceEpoch = 1;
          time = *value;
        }
      } else {
        sinceEpoch = 0;
        time = keyword_date(line, keyword, matched->value == Value::kAnyDtgLayout);
      }
    }
  }
  card.cardRead = 1;
}

}  // namespace vellamor
