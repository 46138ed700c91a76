// SPDX-License-Identifier: BSD-3-Clause
// `vellamor check` (check.h). The line kinds come from the library's own
// classifier; a record line the reader refuses is explained field by field
// from the library's record-layout table (the reader is asked again with all
// but one field replaced by the layout's samples, so the diagnosis and the
// reader cannot disagree); the series checks then look at the readable
// records in order, and a referenced file is checked once and counted in.
#include "check.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "common/day_numbers.h"
#include "common/diagnostics.h"
#include "common/input_text.h"
#include "common/text_file.h"
#include "constants.h"
#include "files/record_layouts.h"
#include "orvinta/orvinta.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/calendar.h"
#include "vellamor/tconfiles.h"

namespace vellamor::cli {
namespace {

namespace imp = tools;

using vellamor::detail::kInputLineLength;
// From this epoch on UTC differs from TAI by whole seconds.
constexpr double kDs50Of1972 = tools::ds50_from_mjd(tools::kMjdOf1972);

using vellamor::detail::column;
using vellamor::detail::RecordField;
using vellamor::detail::RecordQuantity;

// A record line of the line's type that the reader takes, with the fields
// named by `keep` copied from the line: the reader itself then tells which
// of the line's fields it cannot read. The other fields hold the layout's
// samples, which the reader takes.
bool reads_with(std::string_view line, const detail::RecordLayout& layout,
                std::initializer_list<std::size_t> keep) {
  auto probe = detail::sample_record_line(layout);
  for (const std::size_t index : keep) {
    const RecordField& field = layout.fields[index];
    for (std::size_t c = field.first; c <= field.last; ++c) probe[c - 1] = column(line, c);
  }
  Tconstrecord rec;
  int32_t status = 0;
  ReadTConstRec(std::string_view(probe.data(), probe.size()), rec, status);
  return status == 0;
}

std::string_view what_it_is_not(const RecordField& field) noexcept {
  if (field.quantity == RecordQuantity::kYear) return ", not a two-digit year";
  if (field.quantity == RecordQuantity::kDayOfYear) return ", not a day of a year";
  return ", not a number";
}

// Why the reader cannot read a record line.
std::string unreadable_reason(std::string_view line) {
  const detail::RecordLayout& layout = detail::record_layout_read_as(line);
  const auto fields = layout.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (reads_with(line, layout, {i})) continue;
    const RecordField& field = fields[i];
    const std::string text(imp::columns(line, field.first, field.last));
    return "record line cannot be read: columns " + std::to_string(field.first) + "-" +
           std::to_string(field.last) + " (" + std::string(field.name) + ") hold " + imp::quoted(text) +
           std::string(what_it_is_not(field));
  }
  // Fields 0 and 1 are the year and the day of year in every layout.
  if (!reads_with(line, layout, {0, 1})) {
    const auto field_text = [line](const RecordField& field) {
      return std::string(imp::trim_blanks(imp::columns(line, field.first, field.last)));
    };
    std::string year = field_text(fields[0]);
    if (const auto twoDigits = imp::parse_integer(year)) {
      int32_t fullYear = static_cast<int32_t>(*twoDigits);
      to4digyr(fullYear);
      year = std::to_string(fullYear);
    }
    return "record line cannot be read: day of year " + field_text(fields[1]) + " does not exist in " + year;
  }
  return "record line cannot be read: a value lies beyond the range of a number";
}

// The marks of a record type in words: "\"-\" in column 14 and \".\" in
// columns 29 and 39".
std::string marks_text(std::span<const detail::ColumnMark> marks) {
  std::string text;
  for (std::size_t i = 0; i < marks.size();) {
    std::size_t end = i + 1;
    while (end < marks.size() && marks[end].accepted == marks[i].accepted) ++end;
    if (!text.empty()) text += " and ";
    text += imp::quoted(marks[i].accepted) + (end - i == 1 ? " in column " : " in columns ");
    for (std::size_t j = i; j < end; ++j) {
      if (j > i) text += j + 1 == end ? " and " : ", ";
      text += std::to_string(marks[j].column);
    }
    i = end;
  }
  return text;
}

bool at_start_of_month(double ds50) noexcept {
  if (ds50 != std::floor(ds50)) return false;
  return imp::civil_from_mjd(static_cast<int64_t>(ds50) + tools::kMjdOfDs50Zero).day == 1;
}

std::string seconds_text(double seconds) { return shortest(seconds) + " s"; }

std::string day_text(double ds50) { return format_day_or_instant(ds50); }

std::string ut1_text(double seconds) { return fixed(seconds, 5) + " s"; }

// The files references name, each checked once: its records are counted
// again when it is named again, its problems are not reported again.
using CheckedReferences = std::map<std::string, CheckTotals, std::less<>>;

void add_epoch(CheckTotals& totals, double ds50UTC) {
  if (!totals.firstDs50UTC || ds50UTC < *totals.firstDs50UTC) totals.firstDs50UTC = ds50UTC;
  if (!totals.lastDs50UTC || ds50UTC > *totals.lastDs50UTC) totals.lastDs50UTC = ds50UTC;
}

void add_totals(CheckTotals& totals, const CheckTotals& referenced) {
  totals.records += referenced.records;
  totals.referencedRecords += referenced.records;
  if (referenced.firstDs50UTC) add_epoch(totals, *referenced.firstDs50UTC);
  if (referenced.lastDs50UTC) add_epoch(totals, *referenced.lastDs50UTC);
}

// "cannot open: ..." / "cannot read: ..." of the file reader, as said of a
// referenced file.
std::string referenced_file_failure(std::string reason) {
  for (const auto& [said, meant] :
       {std::pair<std::string_view, std::string_view>{"cannot open: ", "cannot be opened: "},
        {"cannot read: ", "cannot be read: "}}) {
    if (reason.starts_with(said)) return std::string(meant) + reason.substr(said.size());
  }
  return reason;
}

// The lines of a file's text as the checker takes them: cut to the columns
// the reader looks at, with their kind; comment and blank lines passed over.
class KindedLines {
 public:
  explicit KindedLines(std::string_view text) noexcept
      : lines_(text), cutAtEnd_(!text.empty() && text.back() != '\n') {}

  bool next(std::string_view& line, int32_t& kind) {
    while (lines_.next(line)) {
      line = line.substr(0, std::min(line.size(), kInputLineLength));
      if (column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos) continue;
      kind =
          tconstcardtype(orvinta::touppercase(line.substr(0, std::min(line.size(), detail::kRecordColumns))));
      return true;
    }
    return false;
  }
  int64_t number() const noexcept { return lines_.number(); }
  // The line last returned ends the text without a line feed.
  bool ends_without_line_feed() const noexcept {
    return cutAtEnd_ && static_cast<std::size_t>(lines_.number()) == lines_.total();
  }

 private:
  imp::LineSplitter lines_;
  bool cutAtEnd_;
};

constexpr bool is_record_kind(int32_t kind) noexcept {
  return kind == kCardRecordType2 || kind == kCardRecordType3 || kind == kCardRecordType4;
}

// A record as read, and where.
struct SeenRecord {
  int64_t line;
  Tconstrecord rec;
  bool afterUnreadable;  // a record line that cannot be read stands between it and the record before
};

// The records of a file's text that the reader can read, in file order (a
// load stops at the first record line it cannot read; a check goes on).
std::vector<SeenRecord> readable_records(std::string_view text) {
  std::vector<SeenRecord> records;
  KindedLines lines(text);
  std::string_view line;
  int32_t kind = kCardOther;
  bool unreadableSincePrevious = false;
  while (lines.next(line, kind)) {
    if (!is_record_kind(kind) || lines.ends_without_line_feed()) continue;
    Tconstrecord rec;
    int32_t status = 0;
    ReadTConstRec(line, rec, status);
    if (status != 0) {
      unreadableSincePrevious = true;
      continue;
    }
    records.push_back({lines.number(), rec, unreadableSincePrevious});
    unreadableSincePrevious = false;
  }
  return records;
}

// What only the records of a file together show, told record by record: the
// gaps and unexplained steps of a daily series, and the runs of TAI-UTC that
// disagree with a leap-second list. The records are read ahead, so that each
// finding is handed over at the record it concerns, in line order with the
// problems of single lines.
class SeriesChecks {
 public:
  SeriesChecks(std::string_view text, const LeapSecondReference* leapSeconds)
      : records_(readable_records(text)),
        leapSeconds_(leapSeconds),
        lastEopDs50_(parse_metadata(text).lastEopDs50) {
    checksSteps_ = static_cast<int64_t>(records_.size()) >= kShortestDailySeries;
    std::size_t dailySteps = 0;
    for (std::size_t i = 1; i < records_.size(); ++i) {
      dailySteps += records_[i].rec.ds50UTC - records_[i - 1].rec.ds50UTC == 1.0;
    }
    daily_ = checksSteps_ && dailySteps * 10 >= (records_.size() - 1) * 9;
  }

  // The record the reader takes from the record line of that number, none
  // when it cannot read it. Lines are asked for in file order.
  const Tconstrecord* record_at(int64_t number) {
    if (next_ >= records_.size() || records_[next_].line != number) return nullptr;
    current_ = next_++;
    return &records_[current_].rec;
  }

  // The findings of the record record_at returned last, each handed to
  // report(line, message).
  template <typename Report>
  void findings(Report report) const {
    if (checksSteps_ && current_ > 0) daily_step(current_, report);
    if (leapSeconds_ != nullptr) leap_second_run(current_, report);
  }

 private:
  template <typename Report>
  void daily_step(std::size_t i, Report report) const {
    const SeenRecord& before = records_[i - 1];
    const SeenRecord& after = records_[i];
    if (after.afterUnreadable) return;  // reported as such
    const double step = after.rec.ds50UTC - before.rec.ds50UTC;
    if (step == 1.0) return unexplained_step(before, after, report);
    if (!daily_ || step <= 1.0) return;
    const bool goesOnDaily = i + 1 < records_.size() && records_[i + 1].rec.ds50UTC - after.rec.ds50UTC == 1.0;
    const bool beforeLastEop = lastEopDs50_ && after.rec.ds50UTC <= *lastEopDs50_;
    if (!goesOnDaily && !beforeLastEop) return;
    const auto missing = static_cast<int64_t>(std::ceil(step)) - 1;
    report(after.line, std::to_string(missing) + (missing == 1 ? " day" : " days") + " missing after line " +
                           std::to_string(before.line) + " (" + day_text(before.rec.ds50UTC) +
                           ") in a daily series: " + day_text(std::floor(before.rec.ds50UTC) + 1.0) +
                           (missing == 1 ? "" : " to " + day_text(std::ceil(after.rec.ds50UTC) - 1.0)));
  }

  template <typename Report>
  static void unexplained_step(const SeenRecord& before, const SeenRecord& after, Report report) {
    if (before.rec.ds50UTC < kDs50Of1972) return;
    const double taiStep = after.rec.taiMinusUTC - before.rec.taiMinusUTC;
    const double ut1Step = after.rec.ut1MinusUTC - before.rec.ut1MinusUTC;
    if (!(std::fabs(ut1Step - taiStep) > kLargestDailyStep)) return;
    report(after.line, "UT1-UTC changes by " + ut1_text(ut1Step) + " from " + day_text(before.rec.ds50UTC) +
                           " (line " + std::to_string(before.line) + ") while TAI-UTC changes by " +
                           seconds_text(taiStep) + ": the step of " + ut1_text(ut1Step - taiStep) +
                           " is no leap second, and a day's change stays below " +
                           seconds_text(kLargestDailyStep));
  }

  // The TAI-UTC the list gives at the record's epoch; none before its first
  // entry and after its expiry.
  std::optional<double> expected_at(std::size_t i) const {
    const double ds50 = records_[i].rec.ds50UTC;
    if (leapSeconds_->validUntilDs50 && ds50 > *leapSeconds_->validUntilDs50) return std::nullopt;
    const auto& from = leapSeconds_->taiMinusUTCFrom;
    const auto after =
        std::upper_bound(from.begin(), from.end(), ds50,
                         [](double t, const std::pair<double, double>& step) { return t < step.first; });
    if (after == from.begin()) return std::nullopt;
    return std::prev(after)->second;
  }

  bool disagrees(std::size_t i, const std::optional<double>& expected) const {
    return expected && records_[i].rec.taiMinusUTC != *expected;
  }

  // A run of records whose TAI-UTC disagrees with the list (one TAI-UTC,
  // one value of the list), reported once, at its first record.
  template <typename Report>
  void leap_second_run(std::size_t i, Report report) const {
    const auto expected = expected_at(i);
    if (!disagrees(i, expected)) return;
    const auto continues = [&](std::size_t k) {
      return records_[k].rec.taiMinusUTC == records_[i].rec.taiMinusUTC && expected_at(k) == expected;
    };
    if (i > 0 && continues(i - 1)) return;  // within a run reported before
    std::size_t end = i + 1;
    while (end < records_.size() && continues(end)) ++end;
    const SeenRecord& first = records_[i];
    const SeenRecord& last = records_[end - 1];
    report(first.line, "TAI-UTC " + seconds_text(first.rec.taiMinusUTC) +
                           (end - i > 1 ? " from " + day_text(first.rec.ds50UTC) + " to " +
                                              day_text(last.rec.ds50UTC) + " (lines " +
                                              std::to_string(first.line) + "-" + std::to_string(last.line) + ")"
                                        : " on " + day_text(first.rec.ds50UTC)) +
                           " disagrees with " + leapSeconds_->name + ", which gives " +
                           seconds_text(*expected) + " (is a leap second missing or added?)");
  }

  std::vector<SeenRecord> records_;  // in file order
  const LeapSecondReference* leapSeconds_;
  std::optional<double> lastEopDs50_;
  bool checksSteps_ = false;  // enough records for the day-to-day checks
  bool daily_ = false;        // and nine in ten steps of one day
  std::size_t next_ = 0;      // the next record to meet
  std::size_t current_ = 0;   // the record met last
};

class Checker {
 public:
  // references is null for a referenced file: the reader passes its
  // reference lines over.
  Checker(std::string_view file, const ProblemSink& sink, CheckedReferences* references,
          const LeapSecondReference* leapSeconds)
      : file_(file), sink_(sink), references_(references), leapSeconds_(leapSeconds) {}

  // The lines of a file's text, in order.
  void check(std::string_view text) {
    SeriesChecks series(text, leapSeconds_);
    series_ = &series;
    KindedLines lines(text);
    std::string_view line;
    int32_t kind = kCardOther;
    while (lines.next(line, kind)) this->line(lines.number(), line, kind, lines.ends_without_line_feed());
    series_ = nullptr;
  }

  const CheckTotals& totals() const { return totals_; }

 private:
  void line(int64_t number, std::string_view line, int32_t kind, bool endsWithoutLineFeed) {
    control_characters(number, line);
    switch (kind) {
      case kCardFileReference: return reference(number, line);
      case kCardRecordType2:
      case kCardRecordType3:
      case kCardRecordType4: return record(number, line, endsWithoutLineFeed);
      case kCard6pFixed:
      case kCard6pKeyword: return;
      default:
        problem(number,
                "line of no known kind, which the reader passes over: no record (type 4 has " +
                    marks_text(detail::kType4Marks) +
                    "), comment (\"*\" in column 1), file reference or 6P line",
                Effect::lostOnLoad);
    }
  }

  // What a problem does to a load.
  enum class Effect { none, stopsLoad, lostOnLoad };

  void problem(int64_t line, std::string message, Effect effect = Effect::none) {
    sink_({file_, line, std::move(message), effect == Effect::stopsLoad, effect == Effect::lostOnLoad,
           references_ == nullptr || inReference_});
  }

  // A TAB or CR counts as one column to the reader: the fields after it
  // shift against what the line shows (a CR before the line feed is the end
  // of a CRLF line, not part of it).
  void control_characters(int64_t number, std::string_view line) {
    const std::size_t at = line.find_first_of("\t\r");
    if (at == std::string_view::npos) return;
    const std::size_t count = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t') +
                                                       std::count(line.begin(), line.end(), '\r'));
    problem(number, "column " + std::to_string(at + 1) + " holds a " +
                        (line[at] == '\t' ? "TAB" : "carriage return (CR)") +
                        (count > 1 ? " (and " + std::to_string(count - 1) + " more TAB or CR)" : "") +
                        ": the reader counts it as one column, so the fields after it are not where they look");
  }

  void reference(int64_t number, std::string_view line) {
    if (references_ == nullptr) {
      return problem(
          number,
          "file reference in a referenced file, which the reader passes over (references are followed "
          "from the file loaded only)",
          Effect::lostOnLoad);
    }
    inReference_ = true;
    check_reference(number, line);
    inReference_ = false;
  }

  void check_reference(int64_t number, std::string_view line) {
    const std::string name(imp::trim_blanks(orvinta::getinputfilename(line)));
    if (name.empty()) return problem(number, "file reference without a file name", Effect::stopsLoad);
    if (const auto checked = references_->find(name); checked != references_->end()) {
      return add_totals(totals_, checked->second);
    }
    std::string reason;
    const auto text = imp::read_text_file(name, reason);
    if (!text) {
      return problem(number, "the referenced file " + imp::quoted(name) + " " + referenced_file_failure(reason),
                     Effect::stopsLoad);
    }
    Checker referenced(name, sink_, nullptr, leapSeconds_);
    referenced.check(*text);
    references_->emplace(name, referenced.totals());
    add_totals(totals_, referenced.totals());
  }

  void record(int64_t number, std::string_view line, bool endsWithoutLineFeed) {
    if (endsWithoutLineFeed) {
      return problem(number,
                     "record line without its line feed at the end of the file: the file is cut short (a write "
                     "was interrupted), its last field may be cut, and a load stops here",
                     Effect::stopsLoad);
    }
    const Tconstrecord* read = series_->record_at(number);
    if (read == nullptr) return problem(number, unreadable_reason(line), Effect::stopsLoad);

    const Tconstrecord& rec = *read;
    ++totals_.records;
    add_epoch(totals_, rec.ds50UTC);
    values(number, rec);
    if (previous_) sequence(number, rec);
    previous_ = rec;
    previousLine_ = number;
    series_->findings([this](int64_t at, std::string message) { problem(at, std::move(message)); });
  }

  void values(int64_t number, const Tconstrecord& rec) {
    const bool wholeSeconds = rec.ds50UTC >= kDs50Of1972;
    if (rec.taiMinusUTC < 0.0 || rec.taiMinusUTC > kLargestTaiMinusUTC) {
      problem(number, "TAI-UTC " + seconds_text(rec.taiMinusUTC) + " is implausible (it lies within 0-100 s)");
    } else if (wholeSeconds && rec.taiMinusUTC != std::floor(rec.taiMinusUTC)) {
      problem(number, "TAI-UTC " + seconds_text(rec.taiMinusUTC) +
                          " is no whole number of seconds (from 1972 on it is)");
    }
    if (wholeSeconds && std::fabs(rec.ut1MinusUTC) > kLargestUt1MinusUTC) {
      problem(number,
              "UT1-UTC " + seconds_text(rec.ut1MinusUTC) + " is implausible (UTC is kept within 0.9 s of UT1)");
    }
    if (std::fabs(rec.ut1Rate) > kLargestUt1Rate) {
      problem(number, "UT1-UTC rate " + shortest(rec.ut1Rate * 1000.0) +
                          " ms/day is implausible (the day's length differs from 86400 s by a few ms)");
    }
    const std::pair<std::string_view, double> poles[] = {{"X", rec.polarX}, {"Y", rec.polarY}};
    for (const auto& [axis, value] : poles) {
      if (std::fabs(value) > kLargestPolarMotion) {
        problem(number, "polar motion " + std::string(axis) + " " + shortest(value) +
                            " arcsec is implausible (the pole wanders within some 0.6 arcsec)");
      }
    }
  }

  void sequence(int64_t number, const Tconstrecord& rec) {
    const std::string before = "line " + std::to_string(previousLine_);
    if (rec.ds50UTC < previous_->ds50UTC) {
      problem(number, "epoch " + format_day_or_instant(rec.ds50UTC) + " lies before that of " + before + " (" +
                          format_day_or_instant(previous_->ds50UTC) + "): epochs must ascend");
      return;
    }
    if (rec.ds50UTC == previous_->ds50UTC) {
      problem(number, "epoch " + format_day_or_instant(rec.ds50UTC) + " repeats that of " + before +
                          ", whose record this one replaces");
      return;
    }
    const double step = rec.taiMinusUTC - previous_->taiMinusUTC;
    if (step == 0.0 || previous_->ds50UTC < kDs50Of1972) return;
    const std::string change = "TAI-UTC changes from " + seconds_text(previous_->taiMinusUTC) + " (" + before +
                               ") to " + seconds_text(rec.taiMinusUTC);
    if (std::fabs(step) != 1.0) {
      problem(number, change + ": leap seconds change it by one whole second at a time");
    } else if (!at_start_of_month(rec.ds50UTC)) {
      problem(number, change + " at " + format_day_or_instant(rec.ds50UTC) +
                          ": a leap second takes effect at 0h UTC on the first day of a month");
    }
  }

  std::string file_;
  const ProblemSink& sink_;
  CheckedReferences* references_;
  const LeapSecondReference* leapSeconds_;
  SeriesChecks* series_ = nullptr;  // of the text being checked
  bool inReference_ = false;        // checking the file a reference line names
  CheckTotals totals_;
  std::optional<Tconstrecord> previous_;
  int64_t previousLine_ = 0;
};

}  // namespace

CheckTotals check_timing_constants(std::string_view text, std::string_view file, const ProblemSink& sink,
                                   const LeapSecondReference* leapSeconds) {
  CheckedReferences references;
  Checker checker(file, sink, &references, leapSeconds);
  checker.check(text);
  return checker.totals();
}

CheckReport check_timing_constants(std::string_view text, std::string_view file,
                                   const LeapSecondReference* leapSeconds) {
  CheckReport report;
  static_cast<CheckTotals&>(report) = check_timing_constants(
      text, file, [&report](const CheckProblem& problem) { report.problems.push_back(problem); }, leapSeconds);
  return report;
}

std::optional<CheckProblem> first_load_failure(std::string_view text, std::string_view file) {
  std::optional<CheckProblem> inReferences, inOwnLines;
  check_timing_constants(text, file, [&](const CheckProblem& problem) {
    std::optional<CheckProblem>& first = problem.referenced ? inReferences : inOwnLines;
    if (problem.stopsLoad && !first) first = problem;
  });
  return inReferences ? inReferences : inOwnLines;
}

}  // namespace vellamor::cli
