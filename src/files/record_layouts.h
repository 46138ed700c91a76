// SPDX-License-Identifier: BSD-3-Clause
// The three record layouts of a timing-constants file, column by column.
//
// For each record type: the marks that tell a line of that type (single
// columns holding "." or "-", or the unit letters of type 2), and for each
// field its columns, how its characters read, the scale from the file's unit
// to the record's, and how the writer writes it. The card-type test
// (tconstcardtype), the record reader (ReadTConstRec), the record writer
// (files/tcon_record_line.cpp) and the command's field diagnostics all take
// their columns from this one table; the fuzz model keeps its own copy on
// purpose, as an independent check of it.
//
// The card-type test and the reader's choice of type are two readings of the
// same marks: the card-type test asks for all of a layout's marks, compared
// as given (callers pass an upper-case copy); the reader asks only for the
// first readerMarks of them, in either letter case, and takes type 4, which
// it tests for nothing, when neither type 2 nor type 3 holds.
//
//   record_layout_of_card(upperLine)       // the layout whose marks the line has, or nullptr
//   record_layout_read_as(line)            // the layout ReadTConstRec reads the line by
//   field_of(kType4Layout, RecordQuantity::kUt1Rate).first   // 37, at compile time
//   sample_record_line(kType3Layout)       // a type-3 line every field of which reads
#ifndef VELLAMOR_SRC_FILES_RECORD_LAYOUTS_H
#define VELLAMOR_SRC_FILES_RECORD_LAYOUTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/fixed_text.h"
#include "vellamor/tconfiles.h"

namespace vellamor::detail {

// Record lines are 80 columns; nothing of a record stands beyond.
inline constexpr std::size_t kRecordColumns = 80;

// The reader looks at no character of a line beyond this column.
inline constexpr std::size_t kInputLineLength = 512;

// What a field of a record line holds.
enum class RecordQuantity : uint8_t {
  kYear,       // two digits: 00-49 are 2000-2049, 50-99 are 1950-1999
  kDayOfYear,  // real; 1.0 is January 1 00:00
  kHour,       // type 2 gives the epoch's time of day in three more fields
  kMinute,
  kSecond,
  kTaiMinusUtc,
  kUt1MinusUtc,
  kUt1Rate,
  kPolarX,
  kPolarY,
};
inline constexpr std::size_t kRecordQuantityCount = 10;

constexpr std::size_t index_of(RecordQuantity quantity) noexcept { return static_cast<std::size_t>(quantity); }

// How a field's characters read (parsing/text_fields.h has the grammar).
enum class FieldGrammar : uint8_t {
  kTwoDigitYear,  // digits after an optional "+"; a "-" is unreadable, since the window would turn -1 into 1999
  kReal,          // sign, digits with one point, exponent; no implied decimals
};

// How the writer puts a field into a saved line (type 4 only).
enum class WrittenForm : uint8_t {
  kNotWritten,
  kZeroPadded,   // every column a digit: day 5 of the year is 005
  kWholeNumber,  // cut toward zero, right-aligned, blanks and a minus sign in front
  kFixedPoint,   // rounded to `decimals` digits after the point, right-aligned
};

// A record value is the field's number times the scale of the line's units.
// Types 3 and 4 have one set of units; type 2 names its set by the letter in
// column 79: "T" for seconds and milliseconds per day, "Z" for minutes and a
// ratio (seconds per second).
struct UnitScale {
  double tp = 1.0;
  double zp = 1.0;
};

struct RecordField {
  RecordQuantity quantity;
  std::string_view name;  // as the diagnostics name it
  std::size_t first;      // columns, 1-based, both included
  std::size_t last;
  FieldGrammar grammar = FieldGrammar::kReal;
  UnitScale scale{};
  WrittenForm written = WrittenForm::kNotWritten;
  int decimals = 0;         // of kFixedPoint
  std::string_view sample;  // a value the reader takes, right-aligned in the field

  constexpr std::size_t width() const noexcept { return last - first + 1; }
  // Where the writer's decimal point stands, for a value that fits.
  constexpr std::size_t point_column() const noexcept { return last - static_cast<std::size_t>(decimals); }
};

// A column that holds one of the accepted characters (upper case).
struct ColumnMark {
  std::size_t column;
  std::string_view accepted;
};

struct RecordLayout {
  int32_t cardType;                     // kCardRecordType2, 3 or 4
  std::span<const ColumnMark> marks;    // the card-type test: every one holds
  std::size_t readerMarks;              // the reader's choice tests the first this many
  std::size_t unitColumn;               // 0, or the column whose letter names the units
  bool clockFields;                     // the epoch adds hour, minute and second to the day
  std::span<const RecordField> fields;  // every field the reader reads, year and day of year first
};

// ---- Type 2: values in columns 2-46, the epoch as year, day and clock ----

inline constexpr ColumnMark kType2Marks[] = {{79, "TZ"}, {80, "P"}};
inline constexpr char kMinuteUnitLetter = 'Z';

// clang-format off
inline constexpr RecordField kType2Fields[] = {
    {.quantity = RecordQuantity::kYear, .name = "year", .first = 62, .last = 63,
     .grammar = FieldGrammar::kTwoDigitYear, .sample = "00"},
    {.quantity = RecordQuantity::kDayOfYear, .name = "day of year", .first = 64, .last = 66, .sample = "1"},
    {.quantity = RecordQuantity::kTaiMinusUtc, .name = "TAI-UTC", .first = 2, .last = 16,
     .scale = {.tp = 1.0, .zp = 60.0}, .sample = "37"},
    {.quantity = RecordQuantity::kUt1MinusUtc, .name = "UT1-UTC", .first = 17, .last = 31,
     .scale = {.tp = 1.0, .zp = 60.0}, .sample = "0.5"},
    {.quantity = RecordQuantity::kUt1Rate, .name = "UT1-UTC rate", .first = 32, .last = 46,
     .scale = {.tp = 0.001, .zp = 86400.0}, .sample = "-1.1"},
    {.quantity = RecordQuantity::kHour, .name = "hour", .first = 67, .last = 68, .sample = "0"},
    {.quantity = RecordQuantity::kMinute, .name = "minute", .first = 69, .last = 70, .sample = "0"},
    {.quantity = RecordQuantity::kSecond, .name = "second", .first = 71, .last = 76, .sample = "0"},
};
// clang-format on

inline constexpr RecordLayout kType2Layout{.cardType = kCardRecordType2,
                                           .marks = kType2Marks,
                                           .readerMarks = 2,
                                           .unitColumn = 79,
                                           .clockFields = true,
                                           .fields = kType2Fields};

// ---- Type 3: UT1-UTC, rate, TAI-UTC; no polar motion ----

// The card-type test asks for a "." in column 69 too, which no field reads.
inline constexpr ColumnMark kType3Marks[] = {{27, "."}, {41, "."}, {55, "."}, {69, "."}};

// clang-format off
inline constexpr RecordField kType3Fields[] = {
    {.quantity = RecordQuantity::kYear, .name = "year", .first = 12, .last = 13,
     .grammar = FieldGrammar::kTwoDigitYear, .sample = "00"},
    {.quantity = RecordQuantity::kDayOfYear, .name = "day of year", .first = 15, .last = 17, .sample = "1"},
    {.quantity = RecordQuantity::kUt1MinusUtc, .name = "UT1-UTC", .first = 23, .last = 32, .sample = "0.59130"},
    {.quantity = RecordQuantity::kUt1Rate, .name = "UT1-UTC rate", .first = 37, .last = 46,
     .scale = {.tp = 0.001, .zp = 0.001}, .sample = "-1.10000"},
    {.quantity = RecordQuantity::kTaiMinusUtc, .name = "TAI-UTC", .first = 51, .last = 60, .sample = "37.00000"},
};
// clang-format on

inline constexpr RecordLayout kType3Layout{.cardType = kCardRecordType3,
                                           .marks = kType3Marks,
                                           .readerMarks = 2,
                                           .unitColumn = 0,
                                           .clockFields = false,
                                           .fields = kType3Fields};

// ---- Type 4: the print-record layout the writer produces ----

// The hyphen of the written date and the decimal points of UT1-UTC and rate.
inline constexpr ColumnMark kType4Marks[] = {{14, "-"}, {29, "."}, {39, "."}};

// clang-format off
inline constexpr RecordField kType4Fields[] = {
    {.quantity = RecordQuantity::kYear, .name = "year", .first = 2, .last = 3,
     .grammar = FieldGrammar::kTwoDigitYear, .written = WrittenForm::kZeroPadded, .sample = "00"},
    {.quantity = RecordQuantity::kDayOfYear, .name = "day of year", .first = 6, .last = 8,
     .written = WrittenForm::kZeroPadded, .sample = "1"},
    {.quantity = RecordQuantity::kTaiMinusUtc, .name = "TAI-UTC", .first = 22, .last = 24,
     .written = WrittenForm::kWholeNumber, .sample = "37"},
    {.quantity = RecordQuantity::kUt1MinusUtc, .name = "UT1-UTC", .first = 27, .last = 34,
     .written = WrittenForm::kFixedPoint, .decimals = 5, .sample = "0.59130"},
    {.quantity = RecordQuantity::kUt1Rate, .name = "UT1-UTC rate", .first = 37, .last = 42,
     .scale = {.tp = 0.001, .zp = 0.001}, .written = WrittenForm::kFixedPoint, .decimals = 3,
     .sample = "-1.100"},
    {.quantity = RecordQuantity::kPolarX, .name = "polar motion X", .first = 46, .last = 52,
     .written = WrittenForm::kFixedPoint, .decimals = 4, .sample = "0.0804"},
    {.quantity = RecordQuantity::kPolarY, .name = "polar motion Y", .first = 56, .last = 62,
     .written = WrittenForm::kFixedPoint, .decimals = 4, .sample = "0.2631"},
};
// clang-format on

inline constexpr RecordLayout kType4Layout{.cardType = kCardRecordType4,
                                           .marks = kType4Marks,
                                           .readerMarks = 0,
                                           .unitColumn = 0,
                                           .clockFields = false,
                                           .fields = kType4Fields};

// The calendar date the writer puts between the day of year and TAI-UTC,
// "DD-Mon-YY"; the reader does not read it. Its first hyphen is type 4's
// first mark.
struct RecordColumns {
  std::size_t first;
  std::size_t last;
  constexpr std::size_t width() const noexcept { return last - first + 1; }
};
struct WrittenDate {
  RecordColumns dayOfMonth;
  std::size_t firstHyphen;
  RecordColumns month;  // "Jan".."Dec"
  std::size_t secondHyphen;
  RecordColumns year;  // two digits
};
inline constexpr WrittenDate kType4Date{.dayOfMonth = {12, 13},
                                        .firstHyphen = kType4Marks[0].column,
                                        .month = {15, 17},
                                        .secondHyphen = 18,
                                        .year = {19, 20}};

// In the order of the card-type test.
inline constexpr const RecordLayout* kRecordLayouts[] = {&kType2Layout, &kType3Layout, &kType4Layout};

// ---- Reading the table ----

// How a line's characters are compared with a mark's (upper-case) ones.
enum class MarkCase : bool { kAsGiven, kEither };

constexpr bool mark_holds(std::string_view line, const ColumnMark& mark, bool eitherCase) noexcept {
  const char held = eitherCase ? uppercase(column(line, mark.column)) : column(line, mark.column);
  for (const char accepted : mark.accepted) {
    if (held == accepted) return true;
  }
  return false;
}

namespace layout_search {

// Both searches below run once for every line of a file: spelt out at
// compile time over the table (layout by layout, mark by mark), so that a
// line costs a few column compares.
template <std::size_t Layout, std::size_t... Mark>
constexpr bool marks_hold([[maybe_unused]] std::string_view line, [[maybe_unused]] bool eitherCase,
                          std::index_sequence<Mark...>) noexcept {
  return (mark_holds(line, kRecordLayouts[Layout]->marks[Mark], eitherCase) && ...);
}

// The index in kRecordLayouts of the first layout whose first marks hold
// (all of them, or only the first readerMarks); the count of layouts when
// none does. (An index, not a pointer: a sanitizer build cannot compare a
// table entry's address with null at compile time.)
template <bool ReaderMarks, std::size_t... Layout>
constexpr std::size_t first_layout(std::string_view line, bool eitherCase,
                                   std::index_sequence<Layout...>) noexcept {
  std::size_t found = sizeof...(Layout);
  const auto holds = [&]<std::size_t L>(std::integral_constant<std::size_t, L>) {
    constexpr std::size_t kMarks =
        ReaderMarks ? kRecordLayouts[L]->readerMarks : kRecordLayouts[L]->marks.size();
    if (!marks_hold<L>(line, eitherCase, std::make_index_sequence<kMarks>{})) return false;
    found = L;
    return true;
  };
  (holds(std::integral_constant<std::size_t, Layout>{}) || ...);
  return found;
}

inline constexpr std::size_t kLayoutCount = std::size(kRecordLayouts);
inline constexpr auto kLayoutIndices = std::make_index_sequence<kLayoutCount>{};

}  // namespace layout_search

// The card-type test of the record types: the first layout whose marks all
// hold, nullptr when none does. The test proper compares the line as given
// (callers pass an upper-case copy); the file reader asks in either case.
constexpr const RecordLayout* record_layout_of_card(std::string_view line,
                                                    MarkCase markCase = MarkCase::kAsGiven) noexcept {
  const std::size_t found =
      layout_search::first_layout<false>(line, markCase == MarkCase::kEither, layout_search::kLayoutIndices);
  return found < layout_search::kLayoutCount ? kRecordLayouts[found] : nullptr;
}

// The layout the record reader reads a line by: the first whose first
// readerMarks marks hold in either letter case. Type 4 tests none, so every
// line has one.
constexpr const RecordLayout& record_layout_read_as(std::string_view line) noexcept {
  const std::size_t found = layout_search::first_layout<true>(line, true, layout_search::kLayoutIndices);
  return found < layout_search::kLayoutCount ? *kRecordLayouts[found] : kType4Layout;
}

// Whether a line of the layout states its values in the minute units.
constexpr bool in_minute_units(const RecordLayout& layout, std::string_view line) noexcept {
  return layout.unitColumn != 0 && uppercase(column(line, layout.unitColumn)) == kMinuteUnitLetter;
}

constexpr double scale_of(const RecordField& field, bool minuteUnits) noexcept {
  return minuteUnits ? field.scale.zp : field.scale.tp;
}

// The field of a layout that holds quantity; only at compile time, where a
// quantity the layout lacks stops the build.
consteval const RecordField& field_of(const RecordLayout& layout, RecordQuantity quantity) {
  for (const RecordField& field : layout.fields) {
    if (field.quantity == quantity) return field;
  }
  throw "the layout has no field for this quantity";
}

// A line of the layout that the reader takes: every field holds its sample,
// and every mark outside the fields its first accepted character.
constexpr std::array<char, kRecordColumns> sample_record_line(const RecordLayout& layout) noexcept {
  std::array<char, kRecordColumns> line{};
  line.fill(' ');
  for (const RecordField& field : layout.fields) {
    const std::size_t start = field.last - field.sample.size();  // 0-based
    for (std::size_t i = 0; i < field.sample.size(); ++i) line[start + i] = field.sample[i];
  }
  for (const ColumnMark& mark : layout.marks) {
    bool inField = false;
    for (const RecordField& field : layout.fields) {
      inField = inField || (mark.column >= field.first && mark.column <= field.last);
    }
    if (!inField) line[mark.column - 1] = mark.accepted[0];
  }
  return line;
}

// ---- What holds the table together ----

namespace layout_checks {

constexpr bool fields_in_line(const RecordLayout& layout) noexcept {
  for (const RecordField& field : layout.fields) {
    if (field.first < 1 || field.first > field.last || field.last > kRecordColumns) return false;
    if (field.sample.empty() || field.sample.size() > field.width()) return false;
  }
  return layout.fields.size() >= 2 && layout.fields[0].quantity == RecordQuantity::kYear &&
         layout.fields[1].quantity == RecordQuantity::kDayOfYear &&
         layout.fields[0].grammar == FieldGrammar::kTwoDigitYear;
}

constexpr bool no_fields_overlap(const RecordLayout& layout) noexcept {
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    for (std::size_t j = i + 1; j < layout.fields.size(); ++j) {
      const RecordField& a = layout.fields[i];
      const RecordField& b = layout.fields[j];
      if (a.first <= b.last && b.first <= a.last) return false;
    }
  }
  return true;
}

// A mark inside a field is held by the field's sample, so the sample line is
// a line of its own type for both readings.
constexpr bool sample_is_of_its_type(const RecordLayout& layout) noexcept {
  const auto line = sample_record_line(layout);
  const std::string_view text(line.data(), line.size());
  for (const ColumnMark& mark : layout.marks) {
    if (!mark_holds(text, mark, false)) return false;
  }
  return record_layout_of_card(text) == &layout && &record_layout_read_as(text) == &layout;
}

constexpr bool clock_fields_complete(const RecordLayout& layout) noexcept {
  std::size_t clock = 0;
  for (const RecordField& field : layout.fields) {
    clock += field.quantity == RecordQuantity::kHour || field.quantity == RecordQuantity::kMinute ||
             field.quantity == RecordQuantity::kSecond;
  }
  return clock == (layout.clockFields ? 3u : 0u);
}

// Type 4 is what the writer writes: every field written, the decimal points
// of the fixed-point fields where the marks ask for them, and the hyphen in
// the written date.
constexpr bool type4_marks_come_from_the_writer() noexcept {
  for (const RecordField& field : kType4Fields) {
    if (field.written == WrittenForm::kNotWritten) return false;
  }
  for (const ColumnMark& mark : kType4Marks) {
    if (mark.accepted == "-") {
      if (mark.column != kType4Date.firstHyphen) return false;
      continue;
    }
    bool written = false;
    for (const RecordField& field : kType4Fields) {
      written = written || (field.written == WrittenForm::kFixedPoint && field.point_column() == mark.column);
    }
    if (!written) return false;
  }
  return kType4Date.dayOfMonth.last + 1 == kType4Date.firstHyphen &&
         kType4Date.firstHyphen + 1 == kType4Date.month.first &&
         kType4Date.month.last + 1 == kType4Date.secondHyphen &&
         kType4Date.secondHyphen + 1 == kType4Date.year.first && kType4Date.month.width() == 3;
}

static_assert(kRecordQuantityCount == index_of(RecordQuantity::kPolarY) + 1);
static_assert(kType2Layout.readerMarks <= kType2Layout.marks.size() &&
              kType3Layout.readerMarks <= kType3Layout.marks.size() && kType4Layout.readerMarks == 0);
static_assert(fields_in_line(kType2Layout) && fields_in_line(kType3Layout) && fields_in_line(kType4Layout));
static_assert(no_fields_overlap(kType2Layout) && no_fields_overlap(kType3Layout) &&
              no_fields_overlap(kType4Layout));
static_assert(clock_fields_complete(kType2Layout) && clock_fields_complete(kType3Layout) &&
              clock_fields_complete(kType4Layout));
static_assert(sample_is_of_its_type(kType2Layout) && sample_is_of_its_type(kType3Layout) &&
              sample_is_of_its_type(kType4Layout));
static_assert(type4_marks_come_from_the_writer());
// The unit letter is the first mark of type 2, and "Z" one of its letters.
static_assert(kType2Marks[0].column == kType2Layout.unitColumn &&
              kType2Marks[0].accepted.find(kMinuteUnitLetter) != std::string_view::npos);

}  // namespace layout_checks

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_RECORD_LAYOUTS_H
