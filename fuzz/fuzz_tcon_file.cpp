// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: TConLoadFile on arbitrary file contents. The input is the
// named file "main.tcon", optionally followed by a line "%%" and the content
// of a second file "ref.tcon", both written to a private temporary directory
// (the working directory during the load, so that "TIMFIL ref.tcon" finds
// it; inputs whose reference lines hold a "/" are passed over, so nothing
// outside it is read).
//
// The load is modelled independently: the lines are classified and the
// record fields read with the C library after a plain rewrite of the field
// grammar, references followed as the reference line names them, records
// added as the table adds them, a record line that ends a file without its
// line feed unread. The status and every record of the table
// after the load must be what the model gives; no record enters the table
// that no well-formed record line holds; a load with no 6P line leaves the
// card as it was.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "fuzz_private_directory.h"
#include "orvinta/orvinta.h"
#include "vellamor/calendar.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

constexpr std::size_t kLineLength = 512;
constexpr int32_t kUnreadable = 2;

// ---- The model's reading of a file ----

std::vector<std::string_view> lines_of(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const auto feed = content.find('\n');
    std::string_view line = content.substr(0, feed);
    content = feed == std::string_view::npos ? std::string_view{} : content.substr(feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line.substr(0, std::min(line.size(), kLineLength)));
  }
  return lines;
}

char at(std::string_view line, std::size_t column) { return column <= line.size() ? line[column - 1] : ' '; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_columns(std::string_view line, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t c = first; c <= last; ++c) text += upper(at(line, c));
  return text;
}

bool carries_nothing(std::string_view line) {
  return at(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos;
}

bool is_reference(std::string_view line) {
  const std::string keyword = upper_columns(line, 1, 6);
  return keyword == "TIMCON" || keyword == "TIMFIL";
}

enum class Kind { kRecord, kCard6p, kOther };

Kind kind_of(std::string_view line) {
  if (is_reference(line)) return Kind::kOther;
  const std::string units = upper_columns(line, 79, 80);
  if (units == "TP" || units == "ZP") return Kind::kRecord;
  if (at(line, 27) == '.' && at(line, 41) == '.' && at(line, 55) == '.' && at(line, 69) == '.')
    return Kind::kRecord;
  if (at(line, 14) == '-' && at(line, 29) == '.' && at(line, 39) == '.') return Kind::kRecord;
  if (units == "6P") return Kind::kCard6p;
  const std::string start = upper_columns(line, 1, 17);
  if (start.starts_with("STEP") && start.substr(5, 5) == "MODE:") return Kind::kOther;
  for (const char* keyword : {"START_DATE", "START_DTG", "START_SINCE_EPOCH", "STOP_DATE", "STOP_DTG",
                              "STOP_SINCE_EPOCH", "INTERVAL", "STEP"}) {
    if (start.starts_with(keyword)) return Kind::kCard6p;
  }
  return Kind::kOther;
}

std::string without_blanks(std::string_view field) {
  std::string text;
  for (char c : field) {
    if (c != ' ') text += c;
  }
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A real field: blanks ignored (none at all reads 0), an optional sign,
// digits with at most one point (at least one digit), then optionally an
// exponent: E, e, D or d and an optionally signed integer, or a sign and an
// integer. Read with strtod; a value beyond the doubles, or one that
// underflows to zero, is unreadable.
std::optional<double> real_field(std::string_view line, std::size_t first, std::size_t last) {
  std::string text = without_blanks(line.substr(std::min(first - 1, line.size()), last - first + 1));
  if (text.empty()) return 0.0;
  std::size_t pos = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  bool nonzero = false;
  const auto take_digits = [&] {
    for (; pos < text.size() && is_digit(text[pos]); ++pos, ++digits) nonzero = nonzero || text[pos] != '0';
  };
  take_digits();
  if (pos < text.size() && text[pos] == '.') ++pos;
  take_digits();
  if (digits == 0) return std::nullopt;
  if (pos < text.size()) {
    const char c = text[pos];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      text[pos++] = 'e';
      if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    } else if (c == '+' || c == '-') {
      text.insert(pos++, 1, 'e');
      ++pos;
    } else {
      return std::nullopt;
    }
    const std::size_t exponentStart = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == exponentStart || pos != text.size()) return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  if (std::isinf(value) || (value == 0.0 && nonzero)) return std::nullopt;
  return value;
}

// The two-digit year: blanks ignored (none at all reads 0), an optional "+",
// then digits.
std::optional<int32_t> year_field(std::string_view line, std::size_t first, std::size_t last) {
  std::string text = without_blanks(line.substr(std::min(first - 1, line.size()), last - first + 1));
  if (text.empty()) return 0;
  if (text[0] == '+') text.erase(0, 1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  return std::atoi(text.c_str());
}

bool day_within_year(int32_t year, double day) {
  const int32_t y = year <= 49 ? 2000 + year : year <= 99 ? 1900 + year : year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return day >= 1.0 && day < (leap ? 367.0 : 366.0);
}

std::optional<vellamor::Tconstrecord> read_record(std::string_view line) {
  vellamor::Tconstrecord rec;
  std::optional<int32_t> year;
  double dayOfYear = 0.0;
  const char units = upper(at(line, 79));
  if (upper(at(line, 80)) == 'P' && (units == 'T' || units == 'Z')) {
    const auto tai = real_field(line, 2, 16), ut1 = real_field(line, 17, 31), rate = real_field(line, 32, 46);
    year = year_field(line, 62, 63);
    const auto day = real_field(line, 64, 66), hour = real_field(line, 67, 68),
               minute = real_field(line, 69, 70), second = real_field(line, 71, 76);
    if (!tai || !ut1 || !rate || !year || !day || !hour || !minute || !second) return std::nullopt;
    if (!day_within_year(*year, *day)) return std::nullopt;
    dayOfYear = ((*hour / 24.0 + *day) + *minute / 1440.0) + *second / 86400.0;
    const bool minutes = units == 'Z';
    rec.taiMinusUTC = minutes ? *tai * 60.0 : *tai;
    rec.ut1MinusUTC = minutes ? *ut1 * 60.0 : *ut1;
    rec.ut1Rate = minutes ? *rate * 86400.0 : *rate * 0.001;
  } else {
    std::optional<double> day, tai, ut1, rate, x = 0.0, y = 0.0;
    if (at(line, 27) == '.' && at(line, 41) == '.') {
      year = year_field(line, 12, 13);
      day = real_field(line, 15, 17);
      ut1 = real_field(line, 23, 32);
      rate = real_field(line, 37, 46);
      tai = real_field(line, 51, 60);
    } else {
      year = year_field(line, 2, 3);
      day = real_field(line, 6, 8);
      tai = real_field(line, 22, 24);
      ut1 = real_field(line, 27, 34);
      rate = real_field(line, 37, 42);
      x = real_field(line, 46, 52);
      y = real_field(line, 56, 62);
    }
    if (!year || !day || !tai || !ut1 || !rate || !x || !y) return std::nullopt;
    if (!day_within_year(*year, *day)) return std::nullopt;
    dayOfYear = *day;
    rec.taiMinusUTC = *tai;
    rec.ut1MinusUTC = *ut1;
    rec.ut1Rate = *rate * 0.001;
    rec.polarX = *x;
    rec.polarY = *y;
  }
  rec.ds50UTC = vellamor::yrdays2ds50(*year, dayOfYear);
  if (!std::isfinite(rec.ds50UTC) || !std::isfinite(rec.taiMinusUTC) || !std::isfinite(rec.ut1MinusUTC) ||
      !std::isfinite(rec.ut1Rate)) {
    return std::nullopt;
  }
  return rec;
}

// The table as records added one at a time: ascending epochs, a record
// within 1e-7 day of a stored epoch replacing it.
void add(std::vector<vellamor::Tconstrecord>& table, const vellamor::Tconstrecord& rec) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (std::fabs(table[i].ds50UTC - rec.ds50UTC) < 1e-7) {
      table[i] = rec;
      return;
    }
    if (table[i].ds50UTC > rec.ds50UTC) {
      table.insert(table.begin() + static_cast<std::ptrdiff_t>(i), rec);
      return;
    }
  }
  table.push_back(rec);
}

struct Model {
  std::vector<vellamor::Tconstrecord> table;
  enum class Status { kLoaded, kUnreadableRecord, kNotOpened } status = Status::kLoaded;
  bool card6pLines = false;
};

// A file's own lines; false at the first record line that does not read,
// or that ends the content without a line feed (what a cut write leaves).
bool load_own_lines(std::string_view content, Model& model) {
  const std::vector<std::string_view> lines = lines_of(content);
  const bool lastLineCut = !content.empty() && content.back() != '\n';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (carries_nothing(line)) continue;
    const Kind kind = kind_of(line);
    if (kind == Kind::kCard6p) model.card6pLines = true;
    if (kind != Kind::kRecord) continue;
    const auto rec = lastLineCut && i + 1 == lines.size() ? std::nullopt : read_record(line);
    if (!rec) {
      model.status = Model::Status::kUnreadableRecord;
      return false;
    }
    add(model.table, *rec);
  }
  return true;
}

Model model_of(const std::string& main, const std::optional<std::string>& ref) {
  Model model;
  for (std::string_view line : lines_of(main)) {
    if (carries_nothing(line) || !is_reference(line)) continue;
    // The name as the base library takes it from the line; only the two
    // files exist.
    const std::string field = orvinta::getinputfilename(line);
    const std::string name = field.substr(0, field.find_last_not_of(' ') + 1);
    const std::string* content = name == "main.tcon" ? &main : name == "ref.tcon" && ref ? &*ref : nullptr;
    if (content == nullptr) {
      model.status = Model::Status::kNotOpened;
      return model;
    }
    if (!load_own_lines(*content, model)) return model;
  }
  load_own_lines(main, model);
  return model;
}

bool same(const vellamor::Tconstrecord& a, const vellamor::Tconstrecord& b) {
  return a.ds50UTC == b.ds50UTC && a.taiMinusUTC == b.taiMinusUTC && a.ut1MinusUTC == b.ut1MinusUTC &&
         a.ut1Rate == b.ut1Rate && a.polarX == b.polarX && a.polarY == b.polarY;
}

void write(const char* name, std::string_view content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellamor_fuzz::PrivateDirectory::create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string main(input);
  std::optional<std::string> ref;
  if (input.starts_with("%%\n")) {
    main.clear();
    ref = std::string(input.substr(3));
  } else if (const auto split = input.find("\n%%\n"); split != std::string_view::npos) {
    main = std::string(input.substr(0, split + 1));
    ref = std::string(input.substr(split + 4));
  }
  for (std::string_view line : lines_of(main)) {
    if (is_reference(line) && line.find('/') != std::string_view::npos) return 0;
  }
  int32_t status = 0;
  Model model;
  {
    const vellamor_fuzz::PrivateDirectory inside;
    write("main.tcon", main);
    if (ref) {
      write("ref.tcon", *ref);
    } else {
      std::filesystem::remove("ref.tcon");
    }
    TConRemoveAll();
    Set6P(1, 1, 0.0, 1440.0, 360.0);
    status = TConLoadFile("main.tcon");
    model = model_of(main, ref);
  }

  switch (model.status) {
    case Model::Status::kLoaded: FUZZ_CHECK(status == 0); break;
    case Model::Status::kUnreadableRecord: FUZZ_CHECK(status == kUnreadable); break;
    case Model::Status::kNotOpened: FUZZ_CHECK(status >= orvinta::kFileStatusBase); break;
  }
  // Exactly the records the model read from well-formed lines, in order.
  const auto table = vellamor::tconsnapshot();
  FUZZ_CHECK(table.size() == model.table.size());
  for (std::size_t i = 0; i < table.size(); ++i) FUZZ_CHECK(same(table[i], model.table[i]));

  int32_t startFlag = -1, stopFlag = -1;
  double start = -1, stop = -1, interval = -1;
  Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
  FUZZ_CHECK((startFlag == 0 || startFlag == 1) && (stopFlag == 0 || stopFlag == 1));
  if (!model.card6pLines) {
    FUZZ_CHECK(startFlag == 1 && stopFlag == 1 && start == 0.0 && stop == 1440.0 && interval == 360.0);
  }
  return 0;
}
