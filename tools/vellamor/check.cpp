#include "check.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <span>
#include <utility>
#include <vector>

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
  for (const auto& [said, meant] : {std::pair<std::string_view, std::string_view>{"cannot open: ", "cannot be opened: "},
                                    {"cannot read: ", "cannot be read: "}}) {
    if (reason.starts_with(said)) return std::string(meant) + reason.substr(said.size());
  }
  return reason;
}

class Checker {
 public:
  // references is null for a referenced file: the reader passes its
  // reference lines over.
  Checker(std::string_view file, const ProblemSink& sink, CheckedReferences* references)
      : file_(file), sink_(sink), references_(references) {}

  void line(int64_t number, std::string_view line, bool endsWithoutLineFeed) {
    line = line.substr(0, std::min(line.size(), kInputLineLength));
    if (column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos) return;
    const std::string upper = orvinta::touppercase(line.substr(0, std::min<std::size_t>(line.size(), 80)));
    switch (tconstcardtype(upper)) {
      case kCardFileReference: return reference(number, line);
      case kCardRecordType2:
      case kCardRecordType3:
      case kCardRecordType4: return record(number, line, endsWithoutLineFeed);
      case kCard6pFixed:
      case kCard6pKeyword: return;
      default:
        problem(number, "line of no known kind, which the reader passes over: no record (type 4 has " +
                            marks_text(detail::kType4Marks) +
                            "), comment (\"*\" in column 1), file reference or 6P line");
    }
  }

  // The lines of a file's text, in order.
  void check(std::string_view text) {
    imp::LineSplitter lines(text);
    const bool cut = !text.empty() && text.back() != '\n';
    std::string_view line;
    while (lines.next(line)) {
      this->line(lines.number(), line, cut && static_cast<std::size_t>(lines.number()) == lines.total());
    }
  }

  const CheckTotals& totals() const { return totals_; }

 private:
  void problem(int64_t line, std::string message, bool stopsLoad = false) {
    sink_({file_, line, std::move(message), stopsLoad, references_ == nullptr || inReference_});
  }

  void reference(int64_t number, std::string_view line) {
    if (references_ == nullptr) {
      return problem(number, "file reference in a referenced file, which the reader passes over (references "
                             "are followed from the file loaded only)");
    }
    inReference_ = true;
    check_reference(number, line);
    inReference_ = false;
  }

  void check_reference(int64_t number, std::string_view line) {
    const std::string name(imp::trim_blanks(orvinta::getinputfilename(line)));
    if (name.empty()) return problem(number, "file reference without a file name", true);
    if (const auto checked = references_->find(name); checked != references_->end()) {
      return add_totals(totals_, checked->second);
    }
    std::vector<importers::Diagnostic> diagnostics;
    importers::detail::Reporter reporter(name, diagnostics);
    const auto text = imp::read_text_file(name, reporter);
    if (!text) {
      const std::string reason = diagnostics.empty() ? "cannot read: " : diagnostics.front().message;
      return problem(number, "the referenced file " + imp::quoted(name) + " " + referenced_file_failure(reason),
                     true);
    }
    Checker referenced(name, sink_, nullptr);
    referenced.check(*text);
    references_->emplace(name, referenced.totals());
    add_totals(totals_, referenced.totals());
  }

  void record(int64_t number, std::string_view line, bool endsWithoutLineFeed) {
    if (endsWithoutLineFeed) {
      return problem(number,
                     "record line without its line feed at the end of the file: the file is cut short (a write "
                     "was interrupted), its last field may be cut, and a load stops here",
                     true);
    }
    Tconstrecord rec;
    int32_t status = 0;
    ReadTConstRec(line, rec, status);
    if (status != 0) return problem(number, unreadable_reason(line), true);

    ++totals_.records;
    add_epoch(totals_, rec.ds50UTC);
    values(number, rec);
    if (previous_) sequence(number, rec);
    previous_ = rec;
    previousLine_ = number;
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

  std::string file_;
  const ProblemSink& sink_;
  CheckedReferences* references_;
  bool inReference_ = false;  // checking the file a reference line names
  CheckTotals totals_;
  std::optional<Tconstrecord> previous_;
  int64_t previousLine_ = 0;
};

}  // namespace

CheckTotals check_timing_constants(std::string_view text, std::string_view file, const ProblemSink& sink) {
  CheckedReferences references;
  Checker checker(file, sink, &references);
  checker.check(text);
  return checker.totals();
}

CheckReport check_timing_constants(std::string_view text, std::string_view file) {
  CheckReport report;
  static_cast<CheckTotals&>(report) = check_timing_constants(
      text, file, [&report](const CheckProblem& problem) { report.problems.push_back(problem); });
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
