// SPDX-License-Identifier: BSD-3-Clause
// Reading timing-constants files: card types, record lines, and the load of
// a file with the files it references.
//
// A file is read once into memory and scanned once: the scan (OwnLines)
// notes its reference lines, its records and its 6P lines, and nothing
// changes until it is applied. The load then applies the files the
// references name, in their order, and last the file's own lines: the
// records between two 6P lines go to the table as one batch (one writer
// access, in O(n log n) whatever their order), each 6P line to the card in
// its place. A file that several reference lines name is read and scanned
// once per load; while the table stays as its previous application left it
// and a repeat is known to change nothing, its records are not added again.
//
// Record lines in the writer's own columns (type 4, every field in its
// written form) are read by a quick way generated from the layout table;
// every other line by the general field grammar, with the same results.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

using detail::kInputLineLength;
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
// the tests compare with letters (the scan below asks it only for lines of
// no record type).
int32_t card_type_ignoring_case(std::string_view line) noexcept {
  std::array<char, kCardTypeColumns> copy;
  const std::size_t length = std::min(line.size(), copy.size());
  std::copy_n(line.begin(), length, copy.begin());
  std::fill(copy.begin() + static_cast<std::ptrdiff_t>(length), copy.end(), ' ');
  for (std::size_t c = 0; c < kKeywordColumns; ++c) copy[c] = detail::uppercase(copy[c]);
  for (std::size_t c = kFirstLetterMarkColumn - 1; c < kCardTypeColumns; ++c)
    copy[c] = detail::uppercase(copy[c]);
  return tconstcardtype({copy.data(), copy.size()});
}

bool begins_with_file_reference(std::string_view upperLine) noexcept {
  return std::any_of(std::begin(kFileReferenceKeywords), std::end(kFileReferenceKeywords),
                     [upperLine](std::string_view keyword) { return upperLine.starts_with(keyword); });
}

// A "TIMCON"/"TIMFIL" line in any letter case: the first card-type test.
// Both keywords begin with a T, which settles almost every line at once.
bool is_file_reference(std::string_view line) noexcept {
  static_assert(kFileReferenceKeywords[0][0] == 'T' && kFileReferenceKeywords[1][0] == 'T');
  if (detail::uppercase(column(line, 1)) != 'T') return false;
  const auto upper = detail::uppercase_columns<kFileReferenceColumns>(line);
  return begins_with_file_reference({upper.data(), upper.size()});
}

// The record layout the card-type test finds in the line's upper-case copy:
// the record marks compared in either letter case hold exactly where they
// hold in that copy, since every letter mark lies in a converted column and
// the other marks are "." and "-".
const RecordLayout* record_layout_ignoring_case(std::string_view line) noexcept {
  static_assert(letter_marks_are_converted());
  return detail::record_layout_of_card(line, detail::MarkCase::kEither);
}

bool day_within_year(int32_t year, double dayOfYear) noexcept {
  // As to4digyr and hleap take them: the window never leaves int32_t.
  const auto fourDigitYear = static_cast<int32_t>(detail::four_digit_year(year));
  const double daysInYear = detail::gregorian_leap(fourDigitYear) ? 366.0 : 365.0;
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

// The fields of a record line: the year, and each quantity in the record's
// units. Quantities a layout has no field for (polar motion of types 2 and
// 3, the clock of types 3 and 4) are 0.0.
struct RecordFields {
  int32_t year = 0;
  std::array<double, detail::kRecordQuantityCount> values{};
  double operator[](RecordQuantity quantity) const noexcept { return values[detail::index_of(quantity)]; }
};

// Every field of the layout by the general grammar.
bool read_fields(const RecordLayout& layout, std::string_view line, RecordFields& fields) noexcept {
  const bool minuteUnits = detail::in_minute_units(layout, line);
  for (const RecordField& field : layout.fields) {
    if (field.grammar == FieldGrammar::kTwoDigitYear) {
      const auto read = year_field(line, field.first, field.last);
      if (!read) return false;
      fields.year = *read;
    } else {
      const auto read = real_field(line, field.first, field.last);
      if (!read) return false;
      fields.values[detail::index_of(field.quantity)] = *read * detail::scale_of(field, minuteUnits);
    }
  }
  return true;
}

// ---- The quick way: a type-4 line as the writer writes it ----

// Exact powers of ten, as the general reader divides by them.
constexpr std::array<double, 6> kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5};

// A number right-aligned in Width columns in the writer's form: blanks, an
// optional minus sign, at least one digit, and with Decimals > 0 a point
// followed by exactly that many digits. False for anything else. The value
// is the digits as an integer over the power of ten of the decimals, signed
// afterwards: the very operations of the general reader on the same text.
template <std::size_t Width, std::size_t Decimals>
bool read_written_number(const char* columns, double& value) noexcept {
  static_assert(Decimals < kPowersOfTen.size() && Width >= (Decimals == 0 ? 1 : Decimals + 2) && Width <= 15);
  constexpr std::size_t kWholeEnd = Decimals == 0 ? Width : Width - Decimals - 1;
  std::size_t i = 0;
  while (i < kWholeEnd && columns[i] == ' ') ++i;
  const bool negative = i < kWholeEnd && columns[i] == '-';
  if (negative) ++i;
  if (i == kWholeEnd) return false;  // no digit before the point
  uint64_t mantissa = 0;
  for (; i < Width; ++i) {
    if (Decimals != 0 && i == kWholeEnd) {
      if (columns[i] != '.') return false;
      continue;
    }
    const unsigned digit = static_cast<unsigned char>(columns[i]) - unsigned{'0'};
    if (digit > 9) return false;
    mantissa = mantissa * 10 + digit;
  }
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[Decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Where the quick way puts a quantity: the epoch's year and day apart, each
// other quantity in its record member.
struct QuickRecord {
  int32_t year = 0;
  double dayOfYear = 0.0;
  Tconstrecord record;
};

template <RecordQuantity Quantity>
double& record_member(Tconstrecord& rec) noexcept {
  if constexpr (Quantity == RecordQuantity::kTaiMinusUtc) {
    return rec.taiMinusUTC;
  } else if constexpr (Quantity == RecordQuantity::kUt1MinusUtc) {
    return rec.ut1MinusUTC;
  } else if constexpr (Quantity == RecordQuantity::kUt1Rate) {
    return rec.ut1Rate;
  } else if constexpr (Quantity == RecordQuantity::kPolarX) {
    return rec.polarX;
  } else {
    static_assert(Quantity == RecordQuantity::kPolarY, "the quantity is part of the epoch");
    return rec.polarY;
  }
}

// Field I of type 4 in its written form; the columns lie within the line.
template <std::size_t I>
bool read_written_field(const char* line, QuickRecord& read) noexcept {
  constexpr RecordField field = detail::kType4Fields[I];
  constexpr std::size_t kWidth = field.width();
  const char* const columns = line + field.first - 1;
  double value = 0.0;
  if constexpr (field.written == detail::WrittenForm::kZeroPadded) {
    static_assert(kWidth <= 9);
    int32_t digits = 0;
    for (std::size_t i = 0; i < kWidth; ++i) {
      const unsigned digit = static_cast<unsigned char>(columns[i]) - unsigned{'0'};
      if (digit > 9) return false;
      digits = digits * 10 + static_cast<int32_t>(digit);
    }
    if constexpr (field.grammar == FieldGrammar::kTwoDigitYear) {
      read.year = digits;
      return true;
    } else {
      value = static_cast<double>(digits);
    }
  } else {
    static_assert(field.written == detail::WrittenForm::kWholeNumber ||
                  field.written == detail::WrittenForm::kFixedPoint);
    if (!read_written_number<kWidth, static_cast<std::size_t>(field.decimals)>(columns, value)) return false;
  }
  if constexpr (field.grammar != FieldGrammar::kTwoDigitYear) {
    if constexpr (field.quantity == RecordQuantity::kDayOfYear) {
      read.dayOfYear = value * field.scale.tp;
    } else {
      record_member<field.quantity>(read.record) = value * field.scale.tp;
    }
    return true;
  }
}

constexpr std::size_t kType4LineColumns = [] {
  std::size_t last = 0;
  for (const RecordField& field : detail::kType4Fields) last = std::max(last, field.last);
  return last;
}();

template <std::size_t... I>
bool read_written_fields(std::string_view line, QuickRecord& read, std::index_sequence<I...>) noexcept {
  return line.size() >= kType4LineColumns && (read_written_field<I>(line.data(), read) && ...);
}

// Every field of a type-4 line written as the writer writes it; false when
// any field holds anything else (the general grammar then reads the line).
// Type 4 has no unit letter and no clock fields: its values take the "TP"
// scale and its day of year is the epoch's.
bool read_written_type4(std::string_view line, QuickRecord& read) noexcept {
  static_assert(detail::kType4Layout.unitColumn == 0 && !detail::kType4Layout.clockFields);
  constexpr std::size_t kFields = std::size(detail::kType4Fields);
  return read_written_fields(line, read, std::make_index_sequence<kFields>{});
}

// The epoch from year and day, and the checks every record passes: the day
// within its year, the values finite.
[[gnu::always_inline]] inline bool finish_record(int32_t year, double day, double dayOfYear,
                                                 Tconstrecord& rec) noexcept {
  if (!day_within_year(year, day)) return false;
  rec.ds50UTC = detail::day_count(year, dayOfYear);  // what yrdays2ds50 gives
  // A minutes value or a ratio scaled beyond range is not finite.
  return std::isfinite(rec.ds50UTC) && std::isfinite(rec.taiMinusUTC) && std::isfinite(rec.ut1MinusUTC) &&
         std::isfinite(rec.ut1Rate);
}

// The record a line of type 2, 3 or 4 holds, read by the layout the line's
// marks choose; false when a field does not read, the day of year lies
// outside its year, or a value is not finite (rec is then unspecified).
bool read_record(std::string_view line, Tconstrecord& rec) noexcept {
  const RecordLayout& layout = detail::record_layout_read_as(line);
  if (&layout == &detail::kType4Layout) {
    QuickRecord read;
    if (read_written_type4(line, read)) {
      rec = read.record;
      return finish_record(read.year, read.dayOfYear, read.dayOfYear, rec);
    }
  }
  RecordFields fields;
  if (!read_fields(layout, line, fields)) return false;
  const double day = fields[RecordQuantity::kDayOfYear];
  const double dayOfYear = layout.clockFields ? detail::clock_day_of_year(day, fields[RecordQuantity::kHour],
                                                                          fields[RecordQuantity::kMinute],
                                                                          fields[RecordQuantity::kSecond])
                                              : day;
  rec = Tconstrecord{};
  rec.taiMinusUTC = fields[RecordQuantity::kTaiMinusUtc];
  rec.ut1MinusUTC = fields[RecordQuantity::kUt1MinusUtc];
  rec.ut1Rate = fields[RecordQuantity::kUt1Rate];
  rec.polarX = fields[RecordQuantity::kPolarX];
  rec.polarY = fields[RecordQuantity::kPolarY];
  return finish_record(fields.year, day, dayOfYear, rec);
}

// A file that opened but cannot be read is a failed load, never a short one.
int32_t read_failed(int32_t status) {
  orvinta::tracelogerror("ReadTConstFrFile: Error reading timing constant file (status " +
                         std::to_string(status) + ").");
  return status;
}

// The whole remaining content of a channel.
int32_t read_content(int32_t channel, std::string& content) {
  const int32_t status = orvinta::filereadall(channel, content);
  return status == 0 ? 0 : read_failed(status);
}

// ---- One scan of a file, applied later ----

// The storage one file's load needs: its content and its records.
struct FileStorage {
  std::string content;
  std::vector<Tconstrecord> records;
  std::size_t bytes() const noexcept { return content.capacity() + records.capacity() * sizeof(Tconstrecord); }
};

// Storage kept from one load for the next, up to kKeptBytes in all: a load
// spends about as long first touching fresh memory for a file's content and
// records as reading the file, and reloading the same files is common. Used
// only by loads, which hold tcon_file_mutex.
class KeptStorage {
 public:
  static KeptStorage& instance() {
    static auto* const kept = new KeptStorage;  // never destroyed: loads may run at exit
    return *kept;
  }
  FileStorage take() {
    if (spare_.empty()) return {};
    FileStorage storage = std::move(spare_.back());
    spare_.pop_back();
    bytes_ -= storage.bytes();
    return storage;
  }
  void give_back(FileStorage&& storage) noexcept {
    if (bytes_ + storage.bytes() > kKeptBytes) return;  // freed with storage
    storage.content.clear();
    storage.records.clear();
    try {
      spare_.push_back(std::move(storage));
      bytes_ += spare_.back().bytes();
    } catch (const std::exception&) {
      // Not kept.
    }
  }

 private:
  static constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
  std::vector<FileStorage> spare_;
  std::size_t bytes_ = 0;
};

// A file's storage for the life of the object, then kept for the next load.
class LoadStorage {
 public:
  LoadStorage() : storage_(KeptStorage::instance().take()) {}
  ~LoadStorage() { KeptStorage::instance().give_back(std::move(storage_)); }
  LoadStorage(const LoadStorage&) = delete;
  LoadStorage& operator=(const LoadStorage&) = delete;
  std::string& content() noexcept { return storage_.content; }
  std::vector<Tconstrecord>& records() noexcept { return storage_.records; }

 private:
  FileStorage storage_;
};

// What a file's own lines do, in file order: its records, its 6P lines
// (each standing after a count of records), and how they end. The lines are
// views into the file's content.
struct OwnLines {
  struct Card6p {
    std::size_t recordsBefore;
    int32_t cardType;  // kCard6pFixed or kCard6pKeyword
    std::string_view line;
  };
  enum class End {
    kComplete,          // at the end of the content
    kUnreadableRecord,  // at a record line that cannot be read
    kCutRecord,         // at a record line the content ends in without a line feed
  };
  std::span<const Tconstrecord> records;
  std::vector<Card6p> cards;
  End end = End::kComplete;
};

// One pass over a file's content: its own lines, with the records in
// records (emptied first), and with references given its reference lines as
// well, all of them (the references are loaded whatever follows them, also
// after a record line that cannot be read).
OwnLines scan_lines(std::string_view content, std::vector<Tconstrecord>& records,
                    std::vector<std::string_view>* references) {
  OwnLines own;
  records.clear();
  // About one record per written line of 81 characters, then growth.
  records.reserve(content.size() / (detail::kRecordColumns + 1) + 1);
  Lines lines(content);
  std::string_view line;
  while (lines.next(line)) {
    if (carries_nothing(line)) continue;
    if (is_file_reference(line)) {
      if (references != nullptr) references->push_back(line);
      continue;
    }
    if (own.end != OwnLines::End::kComplete) {
      if (references == nullptr) break;
      continue;
    }
    if (record_layout_ignoring_case(line) != nullptr) {
      if (lines.cut()) {
        own.end = OwnLines::End::kCutRecord;  // its fields may be cut short and still read
      } else if (!read_record(line, records.emplace_back())) {
        records.pop_back();
        own.end = OwnLines::End::kUnreadableRecord;
      }
      continue;
    }
    if (const int32_t type = card_type_ignoring_case(line); type == kCard6pFixed || type == kCard6pKeyword) {
      own.cards.push_back({records.size(), type, line});
    }
  }
  own.records = records;
  return own;
}

void apply_card6p(const OwnLines::Card6p& card) {
  std::lock_guard lock(detail::card6p_mutex());
  if (card.cardType == kCard6pFixed) {
    read6p(card.line, gcard6p);
  } else {
    read6pfreeform(card.line, gcard6p);
  }
}

// Applies a scan: the records between two 6P lines as one batch, before the
// 6P line that follows them, so the table and the card change in file
// order; a record line that cannot be read, or that the file ends in without
// a line feed, is logged and ends the load with every record before it in
// the table.
int32_t apply_own_lines(const OwnLines& own) {
  const std::span<const Tconstrecord> records = own.records;
  std::size_t added = 0;
  for (const OwnLines::Card6p& card : own.cards) {
    tconaddrecs(records.subspan(added, card.recordsBefore - added));
    added = card.recordsBefore;
    apply_card6p(card);
  }
  if (own.end == OwnLines::End::kUnreadableRecord) orvinta::tracelogerror(kRecordError);
  tconaddrecs(records.subspan(added));
  if (own.end == OwnLines::End::kCutRecord) orvinta::tracelogerror(kCutRecordError);
  if (own.end != OwnLines::End::kComplete) return kUnreadableRecord;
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

// The files a load has read through references, each scanned once: a file
// named again (the same file, unchanged since) is applied from its scan.
// After a repeat that changed nothing, the mark lets the next repeat leave
// the records out while the table stays as that repeat left it; its 6P lines
// are still read each time, with their error lines.
class ReferencedFiles {
 public:
  // Loads the file open on channel.
  int32_t load(int32_t channel) {
    orvinta::FileIdentity identity;
    if (orvinta::fileidentity(channel, identity) != 0) return load_once(channel);
    auto found = files_.find(identity);
    if (found == files_.end()) {
      auto file = std::make_unique<ScannedFile>();
      if (const int32_t status = read_content(channel, file->storage.content()); status != 0) return status;
      file->own = scan_lines(file->storage.content(), file->storage.records(), nullptr);
      found = files_.emplace(identity, std::move(file)).first;
      return apply_own_lines(found->second->own);
    }
    ScannedFile& file = *found->second;
    if (tconaddrecsagain(file.mark)) {
      for (const OwnLines::Card6p& card : file.own.cards) apply_card6p(card);
      trimtimebuf();
      return 0;
    }
    const int32_t status = apply_own_lines(file.own);
    if (status == 0) file.mark = tconrepeatmark(file.own.records);
    return status;
  }

  // A file without identity is read and applied as it is.
  static int32_t load_once(int32_t channel) {
    LoadStorage storage;
    if (const int32_t status = read_content(channel, storage.content()); status != 0) return status;
    return apply_own_lines(scan_lines(storage.content(), storage.records(), nullptr));
  }

 private:
  struct ScannedFile {
    LoadStorage storage;
    OwnLines own;
    TconRepeatMark mark;
  };
  std::map<orvinta::FileIdentity, std::unique_ptr<ScannedFile>> files_;
};

// Loads the file a "TIMCON"/"TIMFIL" line names, on channel.
int32_t load_referenced_file(std::string_view line, int32_t channel, ReferencedFiles& files) {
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
  return files.load(channel);
}

// A file's content loaded: the files its reference lines name (read on
// referenceChannel), then its own records and 6P lines.
int32_t load_content(std::string_view content, int32_t referenceChannel) {
  std::vector<std::string_view> references;
  LoadStorage storage;
  const OwnLines own = scan_lines(content, storage.records(), &references);
  ReferencedFiles files;
  for (const std::string_view line : references) {
    if (const int32_t status = load_referenced_file(line, referenceChannel, files); status != 0) return status;
  }
  return apply_own_lines(own);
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
  status = 0;
  Tconstrecord read;
  if (read_record(line, read)) {
    rec = read;
    return;
  }
  rec = Tconstrecord{};
  status = kUnreadableRecord;
  orvinta::tracelogerror(kRecordError);
}

int32_t readonlytconstrecs(int32_t channel) {
  std::lock_guard lock(detail::tcon_file_mutex());
  return ReferencedFiles::load_once(channel);
}

int32_t readtconstfrfileunit(int32_t channel) {
  std::lock_guard lock(detail::tcon_file_mutex());
  if (const int32_t status = orvinta::filerewind(channel); status != 0) return read_failed(status);
  LoadStorage storage;
  std::string& content = storage.content();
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
