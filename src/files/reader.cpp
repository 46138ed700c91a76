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

#include "calendar/calendar_rules.h"
#include "common/fixed_text.h"
#include "files/card6p_layout.h"
#include "files/card6p_lock.h"
#include "files/file_channels.h"
#include "files/reader_text.h"
#include "files/record_layouts.h"
#include "orvinta/orvinta.h"
#include "parsing/text_fields.h"
#include "vellamor/calendar.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor {
namespace {

using detail::column;
using detail::columns;
using detail::FieldGrammar;
using detail::RecordField;
using detail::RecordLayout;
using detail::RecordQuantity;
using detail::without_trailing_blanks;

// Characters of a line beyond this column are never looked at.
constexpr std::size_t kInputLineLength = 512;
// The card-type tests look no further than the record columns, and for
// keywords no further than the longest 6P keyword.
constexpr std::size_t kCardTypeColumns = detail::kRecordColumns;
constexpr std::size_t kKeywordColumns = detail::kCard6pKeywordColumns;

// A line that begins with one of these names a further file.
constexpr std::string_view kFileReferenceKeywords[] = {"TIMCON", "TIMFIL"};
constexpr std::size_t kFileReferenceColumns = 6;
static_assert(kFileReferenceKeywords[0].size() == kFileReferenceColumns &&
              kFileReferenceKeywords[1].size() == kFileReferenceColumns);

constexpr std::string_view kRecordError = "ReadTConstRec: Error reading timing constant record.";
// Every writer ends each line with a line feed, so a record line without one
// at the end of a file is what an interrupted write leaves: its last fields
// may be missing or cut short (a polar motion of "0.26" for "0.2631") and
// still read.
constexpr std::string_view kCutRecordError =
    "ReadTConstFrFile: The last line is a record line without its line feed: the file is cut short.";

// The lines of a file's content: without the line feed and one carriage
// return before it, cut to kInputLineLength characters. A last line without
// a line feed is a line (cut() tells it); NUL bytes and any other bytes are
// kept as they are.
class Lines {
 public:
  explicit Lines(std::string_view content) noexcept : rest_(content) {}

  bool next(std::string_view& line) noexcept {
    if (rest_.empty()) return false;
    const auto end = rest_.find('\n');
    std::string_view whole = rest_.substr(0, end);
    cut_ = end == std::string_view::npos;
    rest_ = cut_ ? std::string_view{} : rest_.substr(end + 1);
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    line = whole.substr(0, std::min(whole.size(), kInputLineLength));
    return true;
  }

  // The line last returned ends the content without a line feed.
  bool cut() const noexcept { return cut_; }

 private:
  std::string_view rest_;
  bool cut_ = false;
};

// Comment lines and lines blank in all their columns carry nothing.
bool carries_nothing(std::string_view line) noexcept {
  return column(line, 1) == '*' || line.find_first_not_of(' ') == std::string_view::npos;
}

// The columns that the card-type tests compare with letters, which the
// upper-case copy must convert: the keyword columns, and columns 79-80 (the
// unit letters of type 2, the "6P" of a card line). Every other column they
// look at must hold "." or "-", which upper-casing leaves alone.
constexpr std::size_t kFirstLetterMarkColumn = 79;
constexpr bool converted(std::size_t c) noexcept {
  return (c >= 1 && c <= kKeywordColumns) || (c >= kFirstLetterMarkColumn && c <= kCardTypeColumns);
}
constexpr bool letter_marks_are_converted() noexcept {
  for (const RecordLayout* layout : detail::kRecordLayouts) {
    for (const detail::ColumnMark& mark : layout->marks) {
      for (const char accepted : mark.accepted) {
        if (detail::uppercase(accepted) != accepted) return false;  // marks are upper case
        if (accepted >= 'A' && accepted <= 'Z' && !converted(mark.column)) return false;
      }
    }
  }
  return converted(detail::kCard6pMarkColumn) && converted(detail::kCard6pMarkColumn + 1) &&
         kFileReferenceColumns <= kKeywordColumns;
}
static_assert(letter_marks_are_converted());

// The card type of the line's upper-case copy, converting only the columns
// the tests compare with letters.
int32_t card_type_ignoring_case(std::string_view line) noexcept {
  std::array<char, kCardTypeColumns> copy;
  const std::size_t length = std::min(line.size(), copy.size());
  std::copy_n(line.begin(), length, copy.begin());
  std::fill(copy.begin() + static_cast<std::ptrdiff_t>(length), copy.end(), ' ');
  for (std::size_t c = 0; c < kKeywordColumns; ++c) copy[c] = detail::uppercase(copy[c]);
  for (std::size_t c = kFirstLetterMarkColumn - 1; c < kCardTypeColumns; ++c) copy[c] = detail::uppercase(copy[c]);
  return tconstcardtype({copy.data(), copy.size()});
}

bool begins_with_file_reference(std::string_view upperLine) noexcept {
  return std::any_of(std::begin(kFileReferenceKeywords), std::end(kFileReferenceKeywords),
                     [upperLine](std::string_view keyword) { return upperLine.starts_with(keyword); });
}

// A "TIMCON"/"TIMFIL" line in any letter case: the first card-type test.
bool is_file_reference(std::string_view line) noexcept {
  const auto upper = detail::uppercase_columns<kFileReferenceColumns>(line);
  return begins_with_file_reference({upper.data(), upper.size()});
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

// The record a line of type 2, 3 or 4 holds, read by the layout the line's
// marks choose; nullopt when a field does not read, the day of year lies
// outside its year, or a value is not finite.
std::optional<Tconstrecord> read_record(std::string_view line) noexcept {
  const RecordLayout& layout = detail::record_layout_read_as(line);
  const bool minuteUnits = detail::in_minute_units(layout, line);
  // Quantities a layout has no field for (polar motion of types 2 and 3,
  // the clock of types 3 and 4) are 0.0.
  std::array<double, detail::kRecordQuantityCount> values{};
  int32_t year = 0;
  for (const RecordField& field : layout.fields) {
    if (field.grammar == FieldGrammar::kTwoDigitYear) {
      const auto read = year_field(line, field.first, field.last);
      if (!read) return std::nullopt;
      year = *read;
    } else {
      const auto read = real_field(line, field.first, field.last);
      if (!read) return std::nullopt;
      values[detail::index_of(field.quantity)] = *read * detail::scale_of(field, minuteUnits);
    }
  }
  const auto value = [&values](RecordQuantity quantity) { return values[detail::index_of(quantity)]; };

  const double day = value(RecordQuantity::kDayOfYear);
  if (!day_within_year(year, day)) return std::nullopt;
  const double dayOfYear =
      layout.clockFields ? detail::clock_day_of_year(day, value(RecordQuantity::kHour), value(RecordQuantity::kMinute),
                                                     value(RecordQuantity::kSecond))
                         : day;
  Tconstrecord rec;
  rec.ds50UTC = yrdays2ds50(year, dayOfYear);
  rec.taiMinusUTC = value(RecordQuantity::kTaiMinusUtc);
  rec.ut1MinusUTC = value(RecordQuantity::kUt1MinusUtc);
  rec.ut1Rate = value(RecordQuantity::kUt1Rate);
  rec.polarX = value(RecordQuantity::kPolarX);
  rec.polarY = value(RecordQuantity::kPolarY);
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
// are passed over. Stops at the first record line that cannot be read, and at a
// record line the content ends in without a line feed.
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
        if (lines.cut()) {
          pending->hand_over();
          orvinta::tracelogerror(kCutRecordError);
          return kUnreadableRecord;
        }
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
  if (begins_with_file_reference(line)) return kCardFileReference;
  if (const RecordLayout* layout = detail::record_layout_of_card(line)) return layout->cardType;
  if (detail::is_card6p_line(line)) return kCard6pFixed;
  if (detail::card6p_keyword(line) != nullptr) return kCard6pKeyword;
  return kCardOther;  // "STEP?MODE:" among them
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
