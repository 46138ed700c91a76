#include "check.h"

#include <cmath>
#include <fstream>

#include "common/numeric.h"
#include "files/record_fields.h"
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

struct Field {
  std::size_t first;
  std::size_t last;
  std::string_view name;
  bool integer;
};

// The fields each record type reads, as the reader reads them.
constexpr Field kType2Fields[] = {{2, 16, "TAI-UTC", false}, {17, 31, "UT1-UTC", false},
                                  {32, 46, "UT1-UTC rate", false}, {62, 63, "year", true},
                                  {64, 66, "day of year", false}, {67, 68, "hour", false},
                                  {69, 70, "minute", false}, {71, 76, "second", false}};
constexpr Field kType3Fields[] = {{12, 13, "year", true}, {15, 17, "day of year", false},
                                  {23, 32, "UT1-UTC", false}, {37, 46, "UT1-UTC rate", false},
                                  {51, 60, "TAI-UTC", false}};
constexpr Field kType4Fields[] = {{2, 3, "year", true}, {6, 8, "day of year", false},
                                  {22, 24, "TAI-UTC", false}, {27, 34, "UT1-UTC", false},
                                  {37, 42, "UT1-UTC rate", false}, {46, 52, "polar motion X", false},
                                  {56, 62, "polar motion Y", false}};

std::span<const Field> fields_of(std::string_view line) noexcept {
  const char unitLetter = detail::column(line, 79);
  const char lastLetter = detail::column(line, 80);
  if ((lastLetter == 'P' || lastLetter == 'p') && std::string_view("TZtz").find(unitLetter) != std::string_view::npos) {
    return kType2Fields;
  }
  if (detail::column(line, 27) == '.' && detail::column(line, 41) == '.') return kType3Fields;
  return kType4Fields;
}

// Why the reader cannot read a record line.
std::string unreadable_reason(std::string_view line) {
  const auto fields = fields_of(line);
  for (const Field& field : fields) {
    const std::string_view text = detail::columns(line, field.first, field.last);
    const bool reads = field.integer ? detail::readintegerfield(text).has_value()
                                     : detail::readrealfield(text).has_value();
    if (!reads) {
      return "record line cannot be read: columns " + std::to_string(field.first) + "-" +
             std::to_string(field.last) + " (" + std::string(field.name) + ") hold " + imp::quoted(text) +
             (field.integer ? ", not a whole number" : ", not a number");
    }
  }
  const Field& yearField = fields.front().name == "year" ? fields[0] : fields[3];
  const Field& dayField = fields.front().name == "year" ? fields[1] : fields[4];
  int32_t year = detail::readintegerfield(detail::columns(line, yearField.first, yearField.last)).value_or(0);
  const double day = detail::readrealfield(detail::columns(line, dayField.first, dayField.last)).value_or(0.0);
  to4digyr(year);
  const int32_t daysInYear = hleap(year) ? 366 : 365;
  if (day < 1.0 || day >= daysInYear + 1.0) {
    return "record line cannot be read: day of year " + shortest(day) + " does not exist in " + std::to_string(year);
  }
  return "record line cannot be read: a value is out of range";
}

bool at_start_of_month(double ds50) noexcept {
  if (ds50 != std::floor(ds50)) return false;
  return imp::civil_from_mjd(static_cast<int64_t>(ds50) + importers::kMjdOfDs50Zero).day == 1;
}

std::string seconds_text(double seconds) { return shortest(seconds) + " s"; }

class Checker {
 public:
  void line(int64_t number, std::string_view line) {
    line = line.substr(0, std::min(line.size(), kInputLineLength));
    if (detail::column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos) return;
    const std::string upper = orvinta::touppercase(line.substr(0, std::min<std::size_t>(line.size(), 80)));
    switch (tconstcardtype(upper)) {
      case kCardFileReference: return reference(number, line);
      case kCardRecordType2:
      case kCardRecordType3:
      case kCardRecordType4: return record(number, line);
      case kCard6pFixed:
      case kCard6pKeyword: return;
      default:
        problem(number,
                "line of no known kind, which the reader passes over: no record (type 4 has \"-\" in column 14 "
                "and \".\" in columns 29 and 39), comment (\"*\" in column 1), file reference or 6P line");
    }
  }

  CheckReport finish() { return std::move(report_); }

 private:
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
    if (status != 0) return problem(number, unreadable_reason(line), true);

    ++report_.records;
    if (!report_.firstDs50UTC || rec.ds50UTC < *report_.firstDs50UTC) report_.firstDs50UTC = rec.ds50UTC;
    if (!report_.lastDs50UTC || rec.ds50UTC > *report_.lastDs50UTC) report_.lastDs50UTC = rec.ds50UTC;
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

  CheckReport report_;
  std::optional<Tconstrecord> previous_;
  int64_t previousLine_ = 0;
};

}  // namespace

CheckReport check_timing_constants(std::string_view text) {
  Checker checker;
  imp::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) checker.line(lines.number(), line);
  return checker.finish();
}

}  // namespace vellamor::cli
