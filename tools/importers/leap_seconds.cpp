// SPDX-License-Identifier: BSD-3-Clause
// The NTP leap-second list, as published by the IERS (and copied by NIST and
// the time-zone database). Lines:
//   "#$ N"   last update, NTP seconds since 1900-01-01 00:00 UTC
//   "#@ N"   expiry: the list says nothing about leap seconds after this instant
//   "#h a b c d e"  SHA-1 of the data, five 32-bit words in hexadecimal
//   "N  T  # 1 Jan 1972"  from NTP time N on, TAI-UTC is T seconds
//   any other line starting with "#" is a comment.
// The hash covers, in file order, the digits of the "#$" and "#@" values and
// the two fields of each data line, with every blank, tab and comment left
// out; leading zeros of a hash word may be missing, so words are compared as
// numbers.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "common/input_text.h"
#include "common/text_file.h"
#include "importers/iers_import.h"
#include "importers/sha1.h"

namespace vellamor::importers {

namespace {

using tools::quoted;
using tools::Reporter;

// The fields of a line are separated by blanks and tabs.
std::vector<std::string_view> tokens_of(std::string_view text) { return tools::split_words(text, " \t"); }

bool all_digits(std::string_view text) noexcept {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An NTP time whose day number still fits a 32-bit MJD.
constexpr int64_t kLargestNtpSeconds =
    (int64_t{std::numeric_limits<int32_t>::max()} - kMjdOfNtpEpoch) * kSecondsPerDay;

std::string date_text(int64_t mjd) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const tools::CivilDate date = tools::civil_from_mjd(mjd);
  return std::to_string(date.day) + " " + kMonths[static_cast<std::size_t>(date.month - 1)] + " " +
         std::to_string(date.year);
}

// Month from an English name or its first three letters, any letter case.
std::optional<int32_t> month_from_name(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {"january",   "february", "march",    "april",
                                                              "may",       "june",     "july",     "august",
                                                              "september", "october",  "november", "december"};
  if (name.size() < 3) return std::nullopt;
  const std::string lower = tools::lowercase(name);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (lower == kNames[i] || lower == kNames[i].substr(0, 3)) return static_cast<int32_t>(i + 1);
  }
  return std::nullopt;
}

// The comment after a data line normally repeats its date ("# 1 Jan 1972").
// A comment of that shape must agree with the NTP time; any other comment is
// left alone.
void check_comment_date(std::span<const std::string_view> comment, int64_t mjd, int64_t line,
                        Reporter& reporter) {
  if (comment.size() != 4 || comment[0] != "#") return;
  const auto day = tools::parse_integer(comment[1]);
  const auto month = month_from_name(comment[2]);
  const auto year = tools::parse_integer(comment[3]);
  if (!day || !month || !year || !all_digits(comment[1]) || !all_digits(comment[3])) return;
  const tools::CivilDate date = tools::civil_from_mjd(mjd);
  if (date.year != *year || date.month != *month || date.day != *day) {
    reporter.error(line, "the comment gives the date " + std::string(comment[1]) + " " +
                             std::string(comment[2]) + " " + std::string(comment[3]) +
                             ", but the NTP time is " + date_text(mjd));
  }
}

struct HashLine {
  std::array<uint32_t, 5> words{};
  int64_t line = 0;
  bool readable = false;
};

std::optional<std::array<uint32_t, 5>> parse_hash_words(std::span<const std::string_view> tokens) {
  if (tokens.size() != 5) return std::nullopt;
  std::array<uint32_t, 5> words{};
  for (std::size_t i = 0; i < 5; ++i) {
    // Up to eight hexadecimal digits, either letter case: a 32-bit word.
    const std::string_view token = tokens[i];
    if (token.empty() || token.size() > 8) return std::nullopt;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, words[i], 16);
    if (error != std::errc{} || stop != end) return std::nullopt;
  }
  return words;
}

std::string hash_text(const std::array<uint32_t, 5>& words) {
  std::string text;
  for (uint32_t word : words) {
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "%s%08x", text.empty() ? "" : " ", static_cast<unsigned>(word));
    text += buffer;
  }
  return text;
}

// The value of a "#$" or "#@" line: NTP seconds, digits only.
std::optional<int64_t> read_stamp(std::string_view line, std::string_view what, int64_t number,
                                  const std::optional<int64_t>& earlier, Sha1& hash, Reporter& reporter) {
  const auto tokens = tokens_of(line.substr(2));
  if (earlier) {
    reporter.error(number, "a second " + std::string(what) + " line");
    return earlier;
  }
  if (tokens.size() != 1 || !all_digits(tokens[0])) {
    reporter.error(number, std::string(what) + " line: expected NTP seconds, found " + quoted(line.substr(2)));
    return std::nullopt;
  }
  const auto value = tools::parse_integer(tokens[0]);
  if (!value || *value > kLargestNtpSeconds) {
    reporter.error(number,
                   std::string(what) + " line: NTP seconds " + std::string(tokens[0]) + " out of range");
    return std::nullopt;
  }
  hash.update(tokens[0]);
  return value;
}

}  // namespace

std::optional<int32_t> tai_minus_utc_on(const LeapSecondList& list, int32_t mjd) noexcept {
  const auto after = std::upper_bound(list.entries.begin(), list.entries.end(), mjd,
                                      [](int32_t day, const LeapSecond& entry) { return day < entry.mjd; });
  if (after == list.entries.begin()) return std::nullopt;
  return std::prev(after)->taiMinusUTC;
}

ImportResult<LeapSecondList> parse_leap_seconds_list(std::string_view text, std::string_view fileName,
                                                     const LeapSecondOptions& options) {
  ImportResult<LeapSecondList> result;
  Reporter reporter(fileName, result.diagnostics);
  LeapSecondList list;
  list.file = std::string(fileName);
  Sha1 hash;
  std::optional<HashLine> stated;

  tools::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const int64_t number = lines.number();
    if (line.starts_with("#$")) {
      list.updatedNtp = read_stamp(line, "update (#$)", number, list.updatedNtp, hash, reporter);
      continue;
    }
    if (line.starts_with("#@")) {
      list.expiresNtp = read_stamp(line, "expiry (#@)", number, list.expiresNtp, hash, reporter);
      continue;
    }
    if (line.starts_with("#h")) {
      const auto tokens = tokens_of(line.substr(2));
      const auto words = parse_hash_words(tokens);
      if (stated) {
        reporter.error(number, "a second hash (#h) line");
      } else if (!words) {
        reporter.error(number,
                       "hash (#h) line: expected five hexadecimal words, found " + quoted(line.substr(2)));
        stated = HashLine{{}, number, false};  // present: no second complaint about a missing hash
      } else {
        stated = HashLine{*words, number, true};
      }
      continue;
    }
    if (line.starts_with("#")) continue;
    const auto tokens = tokens_of(line);
    if (tokens.empty()) continue;

    // A data line: NTP time, TAI-UTC, then at most a comment.
    const std::size_t commentAt = static_cast<std::size_t>(
        std::find_if(tokens.begin(), tokens.end(), [](std::string_view t) { return t.starts_with("#"); }) -
        tokens.begin());
    if (commentAt != 2) {
      reporter.error(number,
                     "expected NTP seconds and TAI-UTC seconds, then at most a comment; found " + quoted(line));
      continue;
    }
    const auto ntp = all_digits(tokens[0]) ? tools::parse_integer(tokens[0]) : std::nullopt;
    if (!ntp || *ntp > kLargestNtpSeconds) {
      reporter.error(number, "NTP seconds: expected digits of a time after 1900, found " + quoted(tokens[0]));
      continue;
    }
    const auto taiMinusUTC = tools::parse_integer(tokens[1]);
    if (!taiMinusUTC || *taiMinusUTC < -1000 || *taiMinusUTC > 1000) {
      reporter.error(number, "TAI-UTC: expected whole seconds, found " + quoted(tokens[1]));
      continue;
    }
    hash.update(tokens[0]);
    hash.update(tokens[1]);
    if (*ntp % kSecondsPerDay != 0) {
      reporter.error(number, "NTP time " + std::string(tokens[0]) + " is not 0h UTC of a day");
      continue;
    }
    const auto mjd = static_cast<int32_t>(*ntp / kSecondsPerDay + kMjdOfNtpEpoch);
    check_comment_date(std::span(tokens).subspan(2), mjd, number, reporter);
    if (!list.entries.empty()) {
      const LeapSecond& previous = list.entries.back();
      if (*ntp <= previous.ntpSeconds) {
        reporter.error(number, "NTP time " + std::string(tokens[0]) + " (" + date_text(mjd) +
                                   ") is not after that of line " + std::to_string(previous.line) + " (" +
                                   date_text(previous.mjd) + "): lines out of order");
        continue;
      }
      const int64_t step = *taiMinusUTC - previous.taiMinusUTC;
      if (step != 1 && step != -1) {
        reporter.error(number, "TAI-UTC steps from " + std::to_string(previous.taiMinusUTC) + " s to " +
                                   std::to_string(*taiMinusUTC) +
                                   " s; a leap second changes it by exactly one second");
      }
    }
    list.entries.push_back({*ntp, mjd, static_cast<int32_t>(*taiMinusUTC), number});
  }

  if (list.entries.empty() && !reporter.failed()) reporter.error(0, "no leap-second lines");
  if (!list.updatedNtp) reporter.warning(0, "no update (#$) line");
  if (!list.expiresNtp) {
    reporter.warning(0, "no expiry (#@) line: it is unknown until when the list holds");
  } else if (!list.entries.empty() && *list.expiresNtp <= list.entries.back().ntpSeconds) {
    reporter.warning(0, "the expiry (#@) is not after the last leap second");
  }
  if (!stated) {
    if (options.requireHash) {
      reporter.error(0, "no hash (#h) line: the list cannot be checked and may be cut off");
    } else {
      reporter.warning(0, "no hash (#h) line: the list is not checked");
    }
  } else if (stated->readable) {
    const auto computed = hash.digest();
    if (computed != stated->words) {
      reporter.error(stated->line, "hash (#h) does not match the data: the file gives " +
                                       hash_text(stated->words) + ", the data give " + hash_text(computed) +
                                       "; the list was changed or damaged");
    } else {
      list.hashVerified = true;
    }
  }
  reporter.finish();
  if (!reporter.failed()) result.value = std::move(list);
  return result;
}

ImportResult<LeapSecondList> read_leap_seconds_list(const std::filesystem::path& file,
                                                    const LeapSecondOptions& options) {
  std::string failure;
  const auto text = tools::read_text_file(file, failure);
  if (!text) return {{}, {{Severity::error, file.string(), 0, failure}}};
  return parse_leap_seconds_list(*text, file.string(), options);
}

}  // namespace vellamor::importers
