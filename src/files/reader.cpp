// Reading timing-constants files: card types, record lines, and the load of
// a file with the files it references.
//
// A file is read once into memory and both passes (references first, then
// the file's own lines) run over that copy: only regular files are opened,
// and a file is never read twice.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/fixed_text.h"
#include "files/card6p_lock.h"
#include "files/file_channels.h"
#include "files/reader_text.h"
#include "orvinta/orvinta.h"
#include "parsing/text_fields.h"
#include "vellamor/calendar.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor {
namespace {

using detail::column;
using detail::columns;
using detail::without_trailing_blanks;

// Characters of a line beyond this column are never looked at.
constexpr std::size_t kInputLineLength = 512;
// The card-type tests look no further than this column, and for keywords
// no further than the longest one, "START_SINCE_EPOCH".
constexpr std::size_t kCardTypeColumns = 80;
constexpr std::size_t kKeywordColumns = 17;

constexpr std::string_view kRecordError = "ReadTConstRec: Error reading timing constant record.";

constexpr std::string_view k6pKeywords[] = {"START_DATE", "START_DTG", "START_SINCE_EPOCH", "STOP_DATE",
                                            "STOP_DTG",   "STOP_SINCE_EPOCH", "INTERVAL", "STEP"};

// The lines of a file's content: without the line feed and one carriage
// return before it, cut to kInputLineLength characters. A last line without
// a line feed is a line; NUL bytes and any other bytes are kept as they are.
class Lines {
 public:
  explicit Lines(std::string_view content) noexcept : rest_(content) {}

  bool next(std::string_view& line) noexcept {
    if (rest_.empty()) return false;
    const auto end = rest_.find('\n');
    std::string_view whole = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    line = whole.substr(0, std::min(whole.size(), kInputLineLength));
    return true;
  }

 private:
  std::string_view rest_;
};

// Comment lines and lines blank in all their columns carry nothing.
bool carries_nothing(std::string_view line) noexcept {
  return column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos;
}

// The card type of the line's upper-case copy. The tests compare letters
// only in the keyword columns 1-17 and in columns 79-80; every other column
// they look at must hold "." or "-", which upper-casing leaves alone, so only
// those columns are converted.
int32_t card_type_ignoring_case(std::string_view line) noexcept {
  std::array<char, kCardTypeColumns> copy;
  const std::size_t length = std::min(line.size(), copy.size());
  std::copy_n(line.begin(), length, copy.begin());
  std::fill(copy.begin() + static_cast<std::ptrdiff_t>(length), copy.end(), ' ');
  for (std::size_t c = 0; c < kKeywordColumns; ++c) copy[c] = detail::uppercase(copy[c]);
  copy[78] = detail::uppercase(copy[78]);
  copy[79] = detail::uppercase(copy[79]);
  return tconstcardtype({copy.data(), copy.size()});
}

// A "TIMCON"/"TIMFIL" line in any letter case: the first card-type test.
bool is_file_reference(std::string_view line) noexcept {
  const auto upper = detail::uppercase_columns<6>(line);
  const std::string_view keyword(upper.data(), upper.size());
  return keyword == "TIMCON" || keyword == "TIMFIL";
}

bool day_within_year(int32_t year, double dayOfYear) noexcept {
  to4digyr(year);
  const double daysInYear = hleap(year) ? 366.0 : 365.0;
  return dayOfYear >= 1.0 && dayOfYear < daysInYear + 1.0;
}

// A real field of a record line (the grammar of the date fields: blanks
// ignored, sign, point, E/D or bare-sign exponent, no implied decimals).
std::optional<double> real_field(std::string_view line, std::size_t first, std::size_t last) noexcept {
  double value = 0.0;
  if (!detail::read_real(columns(line, first, last), value)) return std::nullopt;
  return value;
}

// The two-digit year: digits after an optional "+". A "-" makes it
// unreadable: no two-digit year is negative, and the window would turn -1
// into 1999.
std::optional<int32_t> year_field(std::string_view line, std::size_t first, std::size_t last) noexcept {
  std::string_view field = columns(line, first, last);
  const auto lead = field.find_first_not_of(' ');
  if (lead != std::string_view::npos && field[lead] == '+') {
    field.remove_prefix(lead + 1);
    if (field.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;  // a sign without digits
  }
  int32_t value = 0;
  if (!detail::read_integer(field, value)) return std::nullopt;
  return value;
}

// The record a line of type 2, 3 or 4 holds; nullopt when a field does not
// read, the day of year lies outside its year, or a value is not finite.
std::optional<Tconstrecord> read_record(std::string_view line) noexcept {
  const char unitLetter = column(line, 79);
  const char lastLetter = column(line, 80);
  Tconstrecord rec;
  std::optional<int32_t> year;
  double dayOfYear = 0.0;

  if ((lastLetter == 'P' || lastLetter == 'p') && std::string_view("TZtz").find(unitLetter) != std::string_view::npos) {
    // Type 2: values in columns 2-46, epoch as year, day, hour, minute, second.
    const auto taiMinusUTC = real_field(line, 2, 16), ut1MinusUTC = real_field(line, 17, 31),
               rate = real_field(line, 32, 46);
    year = year_field(line, 62, 63);
    const auto day = real_field(line, 64, 66), hour = real_field(line, 67, 68), minute = real_field(line, 69, 70),
               second = real_field(line, 71, 76);
    if (!taiMinusUTC || !ut1MinusUTC || !rate || !year || !day || !hour || !minute || !second) return std::nullopt;
    if (!day_within_year(*year, *day)) return std::nullopt;
    dayOfYear = ((*hour / 24.0 + *day) + *minute / 1440.0) + *second / 86400.0;
    const bool minutes = unitLetter == 'Z' || unitLetter == 'z';  // "ZP": minutes and a ratio
    rec.taiMinusUTC = minutes ? *taiMinusUTC * 60.0 : *taiMinusUTC;
    rec.ut1MinusUTC = minutes ? *ut1MinusUTC * 60.0 : *ut1MinusUTC;
    rec.ut1Rate = minutes ? *rate * 86400.0 : *rate * 0.001;
  } else {
    const bool type3 = column(line, 27) == '.' && column(line, 41) == '.';
    std::optional<double> day, taiMinusUTC, ut1MinusUTC, rate, polarX = 0.0, polarY = 0.0;
    if (type3) {
      // Type 3: UT1-UTC, rate, TAI-UTC; no polar motion.
      year = year_field(line, 12, 13);
      day = real_field(line, 15, 17);
      ut1MinusUTC = real_field(line, 23, 32);
      rate = real_field(line, 37, 46);
      taiMinusUTC = real_field(line, 51, 60);
    } else {
      // Type 4: the print-record layout the writer produces.
      year = year_field(line, 2, 3);
      day = real_field(line, 6, 8);
      taiMinusUTC = real_field(line, 22, 24);
      ut1MinusUTC = real_field(line, 27, 34);
      rate = real_field(line, 37, 42);
      polarX = real_field(line, 46, 52);
      polarY = real_field(line, 56, 62);
    }
    if (!year || !day || !taiMinusUTC || !ut1MinusUTC || !rate || !polarX || !polarY) return std::nullopt;
    if (!day_within_year(*year, *day)) return std::nullopt;
    dayOfYear = *day;
    rec.taiMinusUTC = *taiMinusUTC;
    rec.ut1MinusUTC = *ut1MinusUTC;
    rec.ut1Rate = *rate * 0.001;  // ms/day in the file
    rec.polarX = *polarX;
    rec.polarY = *polarY;
  }
  rec.ds50UTC = yrdays2ds50(*year, dayOfYear);
  const bool finite = std::isfinite(rec.ds50UTC) && std::isfinite(rec.taiMinusUTC) &&
                      std::isfinite(rec.ut1MinusUTC) && std::isfinite(rec.ut1Rate);
  if (!finite) return std::nullopt;  // a minutes value or a ratio scaled beyond range
  return rec;
}

// A file that opened but cannot be read is a failed load, never a short one.
int32_t read_failed(int32_t status) {
  orvinta::tracelogerror("ReadTConstFrFile: Error reading timing constant file (status " + std::to_string(status) +
                         ").");
  return status;
}

// The whole remaining content of a channel.
int32_t read_content(int32_t channel, std::string& content) {
  const int32_t status = orvinta::filereadall(channel, content);
  return status == 0 ? 0 : read_failed(status);
}

// Records read but not yet in the table. Each record still enters the table
// through its own writer access, but a block of them is handed over back to
// back: a writer access that follows the previous one at once finds the
// converting threads already waiting, whereas one that comes after parsing a
// line must first wait for every reader that entered meanwhile, and with
// many threads converting that wait outweighs the parsing. A block is small,
// and it is handed over before any 6P line and before a load stops, so the
// table and the card change in file order and a failed load keeps every
// record before the failing line.
class PendingRecords {
 public:
  static constexpr std::size_t kBlock = 256;

  void add(const Tconstrecord& record) {
    records_[count_++] = record;
    if (count_ == kBlock) hand_over();
  }
  void hand_over() {
    for (std::size_t i = 0; i < count_; ++i) tconaddrec(records_[i]);
    count_ = 0;
  }

 private:
  std::array<Tconstrecord, kBlock> records_;
  std::size_t count_ = 0;
};

// The records and 6P lines of a file's content, in order; reference lines
// are passed over. Stops at the first record line that cannot be read.
int32_t load_own_lines(std::string_view content) {
  auto pending = std::make_unique<PendingRecords>();
  Lines lines(content);
  std::string_view line;
  while (lines.next(line)) {
    if (carries_nothing(line)) continue;
    switch (card_type_ignoring_case(line)) {
      case kCardRecordType2:
      case kCardRecordType3:
      case kCardRecordType4: {
        Tconstrecord rec;
        int32_t status = 0;
        ReadTConstRec(line, rec, status);
        if (status != 0) {
          pending->hand_over();
          return status;
        }
        pending->add(rec);
        break;
      }
      case kCard6pFixed: {
        pending->hand_over();
        std::lock_guard lock(detail::card6p_mutex());
        read6p(line, gcard6p);
        break;
      }
      case kCard6pKeyword: {
        pending->hand_over();
        std::lock_guard lock(detail::card6p_mutex());
        read6pfreeform(line, gcard6p);
        break;
      }
      default:  // references, and lines of no known kind
        break;
    }
  }
  pending->hand_over();
  trimtimebuf();
  return 0;
}

// Closes a channel when the scope ends, also when an exception leaves it.
class ChannelCloser {
 public:
  explicit ChannelCloser(int32_t channel) noexcept : channel_(channel) {}
  ~ChannelCloser() { orvinta::fileclose(channel_); }
  ChannelCloser(const ChannelCloser&) = delete;
  ChannelCloser& operator=(const ChannelCloser&) = delete;

 private:
  int32_t channel_;
};

// Loads the file a "TIMCON"/"TIMFIL" line names, on channel.
int32_t load_referenced_file(std::string_view line, int32_t channel) {
  const std::string name = orvinta::getinputfilename(line);
  const int32_t status = orvinta::fileopen(channel, name, orvinta::kModeRead, 1);
  if (status != 0) {
    const std::string_view shown = without_trailing_blanks(name);
    if (shown.empty()) {
      orvinta::tracelogerror("ReadTConstFrFile: No file name on reference line \"" +
                             std::string(without_trailing_blanks(line)) + "\".");
    } else {
      orvinta::tracelogerror("ReadTConstFrFile: Failed to open referenced timing constant file \"" +
                             std::string(shown) + "\".");
    }
    return status;
  }
  const ChannelCloser closer(channel);
  return readonlytconstrecs(channel);
}

// Both passes over a file's content: the files its reference lines name
// (read on referenceChannel), then its own records and 6P lines.
int32_t load_content(std::string_view content, int32_t referenceChannel) {
  Lines lines(content);
  std::string_view line;
  while (lines.next(line)) {
    if (carries_nothing(line) || !is_file_reference(line)) continue;
    if (const int32_t status = load_referenced_file(line, referenceChannel); status != 0) return status;
  }
  return load_own_lines(content);
}

}  // namespace

int32_t tconstcardtype(std::string_view line) noexcept {
  const auto begins_with = [line](std::string_view keyword) { return line.starts_with(keyword); };
  const auto at = [line](std::size_t c) { return column(line, c); };
  if (begins_with("TIMCON") || begins_with("TIMFIL")) return kCardFileReference;
  if ((at(79) == 'T' || at(79) == 'Z') && at(80) == 'P') return kCardRecordType2;
  if (at(27) == '.' && at(41) == '.' && at(55) == '.' && at(69) == '.') return kCardRecordType3;
  if (at(14) == '-' && at(29) == '.' && at(39) == '.') return kCardRecordType4;
  if (at(79) == '6' && at(80) == 'P') return kCard6pFixed;
  // "STEP?MODE:" names a stepping mode, not the interval.
  if (begins_with("STEP") && columns(line, 6, 9) == "MODE" && at(10) == ':') return kCardOther;
  if (std::any_of(std::begin(k6pKeywords), std::end(k6pKeywords), begins_with)) return kCard6pKeyword;
  return kCardOther;
}

void ReadTConstRec(std::string_view line, Tconstrecord& rec, int32_t& status) {
  rec = Tconstrecord{};
  status = 0;
  if (const auto read = read_record(line)) {
    rec = *read;
    return;
  }
  status = kUnreadableRecord;
  orvinta::tracelogerror(kRecordError);
}

int32_t readonlytconstrecs(int32_t channel) {
  std::string content;
  if (const int32_t status = read_content(channel, content); status != 0) return status;
  return load_own_lines(content);
}

int32_t readtconstfrfileunit(int32_t channel) {
  std::lock_guard lock(detail::tcon_file_mutex());
  if (const int32_t status = orvinta::filerewind(channel); status != 0) return read_failed(status);
  std::string content;
  if (const int32_t status = read_content(channel, content); status != 0) return status;

  // A caller that handed in the reference channel keeps it.
  const int32_t referenceChannel =
      channel == detail::kReferenceChannel ? detail::kReferenceChannel + 1 : detail::kReferenceChannel;
  if (const int32_t status = load_content(content, referenceChannel); status != 0) return status;
  orvinta::traceloginfo("ReadTConstFrFile: Timing constant file loaded successfully.");
  return 0;
}

int32_t detail::read_tcon_text(std::string_view content) {
  std::lock_guard lock(detail::tcon_file_mutex());
  return load_content(content, detail::kReferenceChannel);
}

int32_t ReadTConstFrFile(std::string_view fileName) {
  std::lock_guard lock(detail::tcon_file_mutex());
  orvinta::traceloginfo("ReadTConstFrFile: Timing File = " + std::string(without_trailing_blanks(fileName)));
  const int32_t opened = orvinta::fileopen(detail::kLoadChannel, fileName, orvinta::kModeRead, 1);
  if (opened != 0) {
    orvinta::tracelogerror("ReadTConstFrFile: Failed to open timing constant file.");
    return opened;
  }
  orvinta::traceloginfo("ReadTConstFrFile: Timing constant file opened successfully.");
  const ChannelCloser closer(detail::kLoadChannel);
  return readtconstfrfileunit(detail::kLoadChannel);
}

}  // namespace vellamor
