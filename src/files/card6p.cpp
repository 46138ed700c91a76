// SPDX-License-Identifier: BSD-3-Clause
// The 6P card: the shared card object, its 80-column line, and reading 6P
// lines in fixed columns and in keyword form (the columns and keywords of
// both forms are in files/card6p_layout.h).
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/fixed_text.h"
#include "files/card6p_layout.h"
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

using detail::Card6pEnd;
using detail::Card6pField;
using detail::Card6pKeyword;
using detail::Card6pValue;
using detail::kCard6pIntervalFirst;
using detail::kCard6pIntervalLast;
using detail::kCard6pStart;
using detail::kCard6pStop;
using detail::without_trailing_blanks;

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
void read_end(std::string_view line, const Card6pEnd& end, int32_t& sinceEpoch, double& time) {
  const auto columns_name = [&end](std::string_view what, std::size_t first) {
    return std::string(end.name) + " " + std::string(what) + " (columns " + std::to_string(first) + "-" +
           std::to_string(end.last) + ")";
  };
  if (!all_blank(detail::columns(line, end.first, end.dateMarkLast))) {
    sinceEpoch = 0;
    time = field_date("read6p", columns_name("date", end.first), detail::columns(line, end.first, end.last));
    return;
  }
  const std::string_view field = detail::columns(line, end.numberFirst, end.last);
  if (const auto value = field_number(field)) {
    sinceEpoch = 1;
    time = *value;
    return;
  }
  log_unread("read6p", columns_name("time", end.numberFirst), field, kNumberFailed);
}

void put_text(Card6pLine& line, std::size_t first, std::span<const char> text) noexcept {
  std::copy(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(first - 1));
}

void put_number(Card6pLine& line, std::size_t first, std::size_t last, double value) noexcept {
  orvinta::fx0toax(value, std::span<char>(line.data() + first - 1, last - first + 1));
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
  const auto put_end = [&line](const Card6pEnd& end, int32_t sinceEpoch, double time) {
    if (sinceEpoch == 1) {
      put_number(line, end.numberFirst, end.last, time);
    } else {
      put_text(line, end.first, ds50todate15(time));
    }
  };
  put_end(kCard6pStart, card.startSinceEpoch, card.startTime);
  put_number(line, kCard6pIntervalFirst, kCard6pIntervalLast, card.interval);
  put_end(kCard6pStop, card.stopSinceEpoch, card.stopTime);
  put_text(line, detail::kCard6pMarkColumn, detail::kCard6pMark);
  return line;
}

void read6p(std::string_view line, Inputcard6p& card) {
  read_end(line, kCard6pStart, card.startSinceEpoch, card.startTime);
  const std::string_view interval = detail::columns(line, kCard6pIntervalFirst, kCard6pIntervalLast);
  if (const auto value = field_number(interval)) {
    card.interval = *value;
  } else {
    log_unread("read6p",
               "Interval (columns " + std::to_string(kCard6pIntervalFirst) + "-" +
                   std::to_string(kCard6pIntervalLast) + ")",
               interval, kNumberFailed);
  }
  read_end(line, kCard6pStop, card.stopSinceEpoch, card.stopTime);
  card.cardRead = 1;
}

void read6pfreeform(std::string_view line, Inputcard6p& card) {
  const auto upper = detail::uppercase_columns<detail::kCard6pKeywordColumns>(line);
  const std::string_view upperLine(upper.data(), std::min(line.size(), upper.size()));
  if (const Card6pKeyword* matched = detail::card6p_keyword(upperLine)) {
    const std::string_view keyword = matched->text;
    if (matched->field == Card6pField::kInterval) {
      if (const auto value = keyword_number(line, keyword)) card.interval = *value;
    } else {
      const bool start = matched->field == Card6pField::kStart;
      int32_t& sinceEpoch = start ? card.startSinceEpoch : card.stopSinceEpoch;
      double& time = start ? card.startTime : card.stopTime;
      if (matched->value == Card6pValue::kNumber) {
        if (const auto value = keyword_number(line, keyword)) {
          sinceEpoch = 1;
          time = *value;
        }
      } else {
        sinceEpoch = 0;
        time = keyword_date(line, keyword, matched->value == Card6pValue::kAnyDtgLayout);
      }
    }
  }
  card.cardRead = 1;
}

}  // namespace vellamor
