#include "check.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <span>

#include "constants.h"
#include "files/record_layouts.h"
#include "importers/import_detail.h"
#include "orvinta/orvinta.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/calendar.h"
#include "vellamor/tconfiles.h"

namespace vellamor::cli {
namespace {

namespace imp = importers::detail;

// Characters of a line beyond this column are never looked at by the reader.
constexpr std::size_t kInputLineLength = 512;
// From this epoch on UTC differs from TAI by whole seconds.
constexpr double kDs50Of1972 = importers::ds50_from_mjd(importers::kMjdOf1972);

using vellamor::detail::column;
using vellamor::detail::RecordField;
using vellamor::detail::RecordQuantity;

// A record line of the line's type that the reader takes, with the fields
// named by `keep` copied from the line: the reader itself then tells which
// of the line's fields it cannot read. The other fields hold the layout's
// samples, which the reader takes.
bool reads_with(std::string_view line, const detail::RecordLayout& layout, std::initializer_list<std::size_t> keep) {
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
    return "record line cannot be read: columns " + std::to_string(field.first) + "-" + std::to_string(field.last) +
           " (" + std::string(field.name) + ") hold " + imp::quoted(text) + std::string(what_it_is_not(field));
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
  return imp::civil_from_mjd(static_cast<int64_t>(ds50) + importers::kMjdOfDs50Zero).day == 1;
}

std::string seconds_text(double seconds) { return shortest(seconds) + " s"; }

std::string day_text(double ds50) { return format_day_or_instant(ds50); }

// A record as read, and where.
struct SeenRecord {
  int64_t line;
  Tconstrecord rec;
  bool afterUnreadable;  // a record line that cannot be read stands between it and the record before
};

std::string ut1_text(double seconds) { return fixed(seconds, 5) + " s"; }

class Checker {
 public:
  void line(int64_t number, std::string_view line) {
    line = line.substr(0, std::min(line.size(), kInputLineLength));
    if (column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos) return;
    control_characters(number, line);
    const std::string upper = orvinta::touppercase(line.substr(0, std::min<std::size_t>(line.size(), 80)));
    switch (tconstcardtype(upper)) {
      case kCardFileReference: return reference(number, line);
      case kCardRecordType2:
      case kCardRecordType3:
      case kCardRecordType4: return record(number, line);
      case kCard6pFixed:
      case kCard6pKeyword: return;
      default:
        problem(number, "line of no known kind, which the reader passes over: no record (type 4 has " +
                            marks_text(detail::kType4Marks) +
                            "), comment (\"*\" in column 1), file reference or 6P line");
        report_.problems.back().lostOnLoad = true;
    }
  }

  // The checks of the records together; then the problems in line order.
  CheckReport finish(const LeapSecondReference* leapSeconds, std::optional<double> lastEopDs50) {
    daily_series(lastEopDs50);
    if (leapSeconds != nullptr) leap_seconds(*leapSeconds);
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const CheckProblem& a, const CheckProblem& b) { return a.line < b.line; });
    return std::move(report_);
  }

 private:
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

  // Gaps and unexplained steps of UT1-UTC in a daily series.
  void daily_series(std::optional<double> lastEopDs50) {
    const auto& seen = records_;
    if (static_cast<int64_t>(seen.size()) < kShortestDailySeries) return;
    std::size_t dailySteps = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) dailySteps += seen[i].rec.ds50UTC - seen[i - 1].rec.ds50UTC == 1.0;
    const bool daily = dailySteps * 10 >= (seen.size() - 1) * 9;
    for (std::size_t i = 1; i < seen.size(); ++i) {
      const SeenRecord& before = seen[i - 1];
      const SeenRecord& after = seen[i];
      const double step = after.rec.ds50UTC - before.rec.ds50UTC;
      if (after.afterUnreadable) continue;  // reported as such
      if (step == 1.0) {
        unexplained_step(before, after);
        continue;
      }
      if (!daily || step <= 1.0) continue;
      const bool goesOnDaily = i + 1 < seen.size() && seen[i + 1].rec.ds50UTC - after.rec.ds50UTC == 1.0;
      const bool beforeLastEop = lastEopDs50 && after.rec.ds50UTC <= *lastEopDs50;
      if (!goesOnDaily && !beforeLastEop) continue;
      const auto missing = static_cast<int64_t>(std::ceil(step)) - 1;
      problem(after.line, std::to_string(missing) + (missing == 1 ? " day" : " days") + " missing after line " +
                              std::to_string(before.line) + " (" + day_text(before.rec.ds50UTC) + ") in a daily series: " +
                              day_text(std::floor(before.rec.ds50UTC) + 1.0) +
                              (missing == 1 ? "" : " to " + day_text(std::ceil(after.rec.ds50UTC) - 1.0)));
    }
  }

  void unexplained_step(const SeenRecord& before, const SeenRecord& after) {
    if (before.rec.ds50UTC < kDs50Of1972) return;
    const double taiStep = after.rec.taiMinusUTC - before.rec.taiMinusUTC;
    const double ut1Step = after.rec.ut1MinusUTC - before.rec.ut1MinusUTC;
    if (!(std::fabs(ut1Step - taiStep) > kLargestDailyStep)) return;
    problem(after.line, "UT1-UTC changes by " + ut1_text(ut1Step) + " from " + day_text(before.rec.ds50UTC) +
                            " (line " + std::to_string(before.line) + ") while TAI-UTC changes by " +
                            seconds_text(taiStep) + ": the step of " + ut1_text(ut1Step - taiStep) +
                            " is no leap second, and a day's change stays below " + seconds_text(kLargestDailyStep));
  }

  // Each run of records whose TAI-UTC disagrees with the list, once.
  void leap_seconds(const LeapSecondReference& reference) {
    const auto& from = reference.taiMinusUTCFrom;
    if (from.empty()) return;
    const auto expected_at = [&from](double ds50) -> std::optional<double> {
      const auto after = std::upper_bound(from.begin(), from.end(), ds50,
                                          [](double t, const std::pair<double, double>& step) { return t < step.first; });
      if (after == from.begin()) return std::nullopt;
      return std::prev(after)->second;
    };
    for (std::size_t i = 0; i < records_.size();) {
      const SeenRecord& first = records_[i];
      const auto expected = expected_at(first.rec.ds50UTC);
      const bool checkable = expected && (!reference.validUntilDs50 || first.rec.ds50UTC <= *reference.validUntilDs50);
      if (!checkable || first.rec.taiMinusUTC == *expected) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < records_.size() && records_[end].rec.taiMinusUTC == first.rec.taiMinusUTC &&
             expected_at(records_[end].rec.ds50UTC) == expected &&
             (!reference.validUntilDs50 || records_[end].rec.ds50UTC <= *reference.validUntilDs50)) {
        ++end;
      }
      const SeenRecord& last = records_[end - 1];
      problem(first.line, "TAI-UTC " + seconds_text(first.rec.taiMinusUTC) +
                              (end - i > 1 ? " from " + day_text(first.rec.ds50UTC) + " to " + day_text(last.rec.ds50UTC) +
                                                 " (lines " + std::to_string(first.line) + "-" +
                                                 std::to_string(last.line) + ")"
                                           : " on " + day_text(first.rec.ds50UTC)) +
                              " disagrees with " + reference.name + ", which gives " + seconds_text(*expected) +
                              " (is a leap second missing or added?)");
      i = end;
    }
  }

  void problem(int64_t line, std::string message, bool stopsLoad = false) {
    report_.problems.push_back({line, std::move(message), stopsLoad});
  }

  void reference(int64_t number, std::string_view line) {
    const std::string name(imp::trim_blanks(orvinta::getinputfilename(line)));
    if (name.empty()) return problem(number, "file reference without a file name", true);
    std::ifstream in(name, std::ios::binary);
    if (!in) problem(number, "the referenced file " + imp::quoted(name) + " cannot be opened", true);
  }

  void record(int64_t number, std::string_view line) {
    Tconstrecord rec;
    int32_t status = 0;
    ReadTConstRec(line, rec, status);
    if (status != 0) {
      unreadableSincePrevious_ = true;
      return problem(number, unreadable_reason(line), true);
    }

    ++report_.records;
    if (!report_.firstDs50UTC || rec.ds50UTC < *report_.firstDs50UTC) report_.firstDs50UTC = rec.ds50UTC;
    if (!report_.lastDs50UTC || rec.ds50UTC > *report_.lastDs50UTC) report_.lastDs50UTC = rec.ds50UTC;
    values(number, rec);
    if (previous_) sequence(number, rec);
    previous_ = rec;
    previousLine_ = number;
    records_.push_back({number, rec, unreadableSincePrevious_});
    unreadableSincePrevious_ = false;
  }

  void values(int64_t number, const Tconstrecord& rec) {
    const bool wholeSeconds = rec.ds50UTC >= kDs50Of1972;
    if (rec.taiMinusUTC < 0.0 || rec.taiMinusUTC > kLargestTaiMinusUTC) {
      problem(number, "TAI-UTC " + seconds_text(rec.taiMinusUTC) + " is implausible (it lies within 0-100 s)");
    } else if (wholeSeconds && rec.taiMinusUTC != std::floor(rec.taiMinusUTC)) {
      problem(number, "TAI-UTC " + seconds_text(rec.taiMinusUTC) + " is no whole number of seconds (from 1972 on it is)");
    }
    if (wholeSeconds && std::fabs(rec.ut1MinusUTC) > kLargestUt1MinusUTC) {
      problem(number, "UT1-UTC " + seconds_text(rec.ut1MinusUTC) + " is implausible (UTC is kept within 0.9 s of UT1)");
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

  CheckReport report_;
  std::optional<Tconstrecord> previous_;
  int64_t previousLine_ = 0;
  std::vector<SeenRecord> records_;  // in file order
  bool unreadableSincePrevious_ = false;
};

}  // namespace

CheckReport check_timing_constants(std::string_view text, const LeapSecondReference* leapSeconds) {
  Checker checker;
  imp::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) checker.line(lines.number(), line);
  return checker.finish(leapSeconds, parse_metadata(text).lastEopDs50);
}

}  // namespace vellamor::cli
