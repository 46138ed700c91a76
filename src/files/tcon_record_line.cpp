// SPDX-License-Identifier: BSD-3-Clause
// The 80-column record line of the saved timing-constants file: the fields
// of record type 4 (files/record_layouts.h), each in its written form, and
// the calendar date between them. RecordLineWriter writes a table's lines in
// a row, carrying the date's text from one line to the next day's;
// format_record_line is the same writer on a single record.
#include "files/tcon_record_line.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calendar/calendar_split.h"
#include "common/digits.h"
#include "common/numeric.h"
#include "files/record_layouts.h"
#include "vellamor/calendar.h"

namespace vellamor::detail {

namespace {

// A TAI-UTC this close to a whole number is that number: a value read in
// minutes and multiplied by 60 comes out as 36.9999999999996.
constexpr double kWholeSecondTolerance = 1e-6;

// The calendar split counts days in a 32-bit integer; later epochs have no
// date it can give.
constexpr double kLastDatedDs50 = 2147483646.0;

// The two-digit year reads back as 1950-2049; the split starts in 1956.
constexpr int32_t kLastWindowYear = 2049;

// Columns of one written field.
struct Field {
  std::size_t column;  // 1-based first column
  std::size_t width;
};

consteval Field written(RecordQuantity quantity) {
  const RecordField& field = field_of(kType4Layout, quantity);
  return {field.first, field.width()};
}
constexpr Field written(RecordColumns columns) noexcept { return {columns.first, columns.width()}; }

constexpr Field kYear = written(RecordQuantity::kYear);
constexpr Field kDayOfYear = written(RecordQuantity::kDayOfYear);
constexpr Field kTaiMinusUtc = written(RecordQuantity::kTaiMinusUtc);
constexpr Field kUt1MinusUtc = written(RecordQuantity::kUt1MinusUtc);
constexpr Field kUt1Rate = written(RecordQuantity::kUt1Rate);
constexpr Field kPolarX = written(RecordQuantity::kPolarX);
constexpr Field kPolarY = written(RecordQuantity::kPolarY);
constexpr Field kDayOfMonth = written(kType4Date.dayOfMonth);
constexpr Field kMonth = written(kType4Date.month);
constexpr Field kYearOfDate = written(kType4Date.year);

constexpr int kUt1Decimals = field_of(kType4Layout, RecordQuantity::kUt1MinusUtc).decimals;
constexpr int kRateDecimals = field_of(kType4Layout, RecordQuantity::kUt1Rate).decimals;
constexpr int kPolarXDecimals = field_of(kType4Layout, RecordQuantity::kPolarX).decimals;
constexpr int kPolarYDecimals = field_of(kType4Layout, RecordQuantity::kPolarY).decimals;

// The rate is read in milliseconds per day and multiplied by its scale; the
// writer multiplies by the inverse, which is exactly 1000.
constexpr double kRateUnitsPerSecond = 1.0 / field_of(kType4Layout, RecordQuantity::kUt1Rate).scale.tp;
static_assert(kRateUnitsPerSecond == 1000.0);

// Each field in the form the writer has for it.
static_assert(field_of(kType4Layout, RecordQuantity::kYear).written == WrittenForm::kZeroPadded &&
              field_of(kType4Layout, RecordQuantity::kDayOfYear).written == WrittenForm::kZeroPadded &&
              field_of(kType4Layout, RecordQuantity::kTaiMinusUtc).written == WrittenForm::kWholeNumber);
static_assert(field_of(kType4Layout, RecordQuantity::kUt1MinusUtc).written == WrittenForm::kFixedPoint &&
              field_of(kType4Layout, RecordQuantity::kUt1Rate).written == WrittenForm::kFixedPoint &&
              field_of(kType4Layout, RecordQuantity::kPolarX).written == WrittenForm::kFixedPoint &&
              field_of(kType4Layout, RecordQuantity::kPolarY).written == WrittenForm::kFixedPoint);
// What put_fixed is made for: two columns before the decimal point (two
// digits, or a minus sign and one digit) and three to five decimals.
constexpr bool put_fixed_writes(Field field, int decimals) noexcept {
  return decimals >= 3 && decimals <= 5 && field.width - static_cast<std::size_t>(decimals) - 1 == 2;
}
static_assert(put_fixed_writes(kUt1MinusUtc, kUt1Decimals) && put_fixed_writes(kUt1Rate, kRateDecimals) &&
              put_fixed_writes(kPolarX, kPolarXDecimals) && put_fixed_writes(kPolarY, kPolarYDecimals));

// The largest whole TAI-UTC the field holds is 10^width - 1; the smallest
// has a minus sign and width - 1 digits.
constexpr double kTaiBeyondTop = static_cast<double>(kPowersOfTenU64[kTaiMinusUtc.width]);
constexpr double kTaiBeyondBottom = -static_cast<double>(kPowersOfTenU64[kTaiMinusUtc.width - 1]);

char* at(char* line, Field field) noexcept { return line + field.column - 1; }

void fill_asterisks(char* line, Field field) noexcept { std::fill_n(at(line, field), field.width, '*'); }

// Writes value right-aligned with at least minDigits digits (zeros in front)
// and a minus sign before a negative value. Asterisks when it does not fit.
[[gnu::always_inline]] inline bool put_integer(char* line, Field field, int32_t value,
                                               std::size_t minDigits) noexcept {
  const bool negative = value < 0;
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const std::size_t count = std::max(decimal_digits(magnitude), minDigits);
  if (count + (negative ? 1 : 0) > field.width) {
    fill_asterisks(line, field);
    return false;
  }
  char* first = put_digits(at(line, field) + field.width, magnitude, count);
  if (negative) first[-1] = '-';
  return true;
}

void put_pair(char* at, uint32_t twoDigits) noexcept { std::copy_n(kDigitPairs.data() + 2 * twoDigits, 2, at); }

// A day of year (3 columns, 1..366) or of the month (2 columns, 1..31),
// zeros in front: the digits written at once, without counting them.
[[gnu::always_inline]] inline void put_day(char* line, Field field, int32_t day) noexcept {
  if (day < 1 || static_cast<uint64_t>(day) >= kPowersOfTenU64[field.width]) {
    put_integer(line, field, day, field.width);  // no such day: put_integer's asterisks
    return;
  }
  const auto value = static_cast<uint32_t>(day);
  char* const last2 = at(line, field) + field.width - 2;
  put_pair(last2, value % 100);
  if (field.width == 3) last2[-1] = static_cast<char>('0' + value / 100);
}

// The decimals (3, 4 or 5) digits of fraction (below 10^decimals) at first:
// each pair from the fraction itself rather than from the one before, so
// that the divisions do not wait for each other.
[[gnu::always_inline]] inline void put_fraction_digits(char* first, uint32_t fraction, int decimals) noexcept {
  switch (decimals) {
    case 3:
      first[0] = static_cast<char>('0' + fraction / 100);
      put_pair(first + 1, fraction % 100);
      break;
    case 4:
      put_pair(first, fraction / 100);
      put_pair(first + 2, fraction % 100);
      break;
    default:
      first[0] = static_cast<char>('0' + fraction / 10000);
      put_pair(first + 1, fraction / 100 % 100);
      put_pair(first + 3, fraction % 100);
      break;
  }
}

// How near one half a fraction of a unit may lie for the sum with one half
// to round it (see put_fixed).
constexpr double kHalfUnitMargin = 1e-6;

// Writes value rounded to decimals digits after the point, right-aligned.
// The sign is the value's own, so -0.0 and small negative values that round
// to zero keep their minus sign: written, read back and written again they
// give the same text. Asterisks for a value that does not fit and for NaN
// and infinities; false then.
[[gnu::always_inline]] inline bool put_fixed(char* line, Field field, double value, int decimals) noexcept {
  constexpr std::array<double, 6> kPowersOfTen{1.0, 1e1, 1e2, 1e3, 1e4, 1e5};
  // No field holds 8 digits, so from 1e8 units on nothing fits. Below it the
  // product has an error under 2e-8 units, and a fraction of a unit farther
  // than 1e-6 from one half rounds as the exact value does; nearer ones go to
  // the exact decimal conversion.
  constexpr double kUnitsThatCannotFit = 1e8;
  const double units = std::fabs(value) * kPowersOfTen[static_cast<std::size_t>(decimals)];
  if (!(units < kUnitsThatCannotFit)) {  // NaN too
    fill_asterisks(line, field);
    return false;
  }
  // units is below 1e8 and not negative: the integer conversion is its floor.
  const auto wholeUnits = static_cast<uint32_t>(units);
  const double fraction = units - static_cast<double>(wholeUnits);
  if (std::fabs(fraction - 0.5) < kHalfUnitMargin) [[unlikely]] {
    std::array<char, 32> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    const auto length = static_cast<std::size_t>(end - text.data());
    if (error != std::errc{} || length > field.width) {
      fill_asterisks(line, field);
      return false;
    }
    std::copy_n(text.data(), length, at(line, field) + field.width - length);
    return true;
  }
  // Farther than the margin from one half, units + 0.5 (off by at most half
  // a unit in the last place, under 1e-8) lies on the same side of the next
  // whole number as the exact sum: its integer part is the rounded value,
  // without waiting for the fraction.
  const auto rounded = static_cast<uint32_t>(units + 0.5);
  const bool negative = std::signbit(value);
  // Every field leaves two columns before the point: two digits, or a
  // minus sign and one digit.
  const auto unit = static_cast<uint32_t>(kPowersOfTenU64[static_cast<std::size_t>(decimals)]);
  const uint32_t wholePart = rounded / unit;
  if (wholePart >= 100 || (negative && wholePart >= 10)) {
    fill_asterisks(line, field);
    return false;
  }
  char* const point = at(line, field) + field.width - 1 - static_cast<std::size_t>(decimals);
  put_fraction_digits(point + 1, rounded - wholePart * unit, decimals);
  point[0] = '.';
  put_pair(point - 2, wholePart);
  if (wholePart < 10) point[-2] = negative ? '-' : ' ';
  return true;
}

// Whether a double is below 2^52 in magnitude, so that its integer part
// fits an int64_t and its distance to it is exact (every double of 2^52 or
// more is whole). NaN is not.
constexpr bool below_all_whole(double value) noexcept {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52
  return value < kAllWhole && value > -kAllWhole;
}

// std::floor without the library call, for finite values: the integer part
// toward zero, one less for a negative value with a fraction. (A zero result
// may lose the sign of -0.0, which compares equal.)
constexpr double floor_finite(double value) noexcept {
  if (!below_all_whole(value)) return value;
  const auto whole = static_cast<double>(static_cast<int64_t>(value));
  return whole > value ? whole - 1.0 : whole;
}
static_assert(floor_finite(2.5) == 2.0 && floor_finite(-2.5) == -3.0 && floor_finite(-3.0) == -3.0 &&
              floor_finite(2192.0) == 2192.0 && floor_finite(1e300) == 1e300);

// std::round (halfway cases away from zero) without the library call, for
// the whole-second test, exact as floor_finite is. The sign of a zero result
// may differ, which no caller looks at.
constexpr double rounded_half_away(double value) noexcept {
  if (!below_all_whole(value)) return value;
  const auto whole = static_cast<double>(static_cast<int64_t>(value));  // toward zero
  const double rest = value - whole;
  return rest >= 0.5 ? whole + 1.0 : rest <= -0.5 ? whole - 1.0 : whole;
}
static_assert(rounded_half_away(2.5) == 3.0 && rounded_half_away(-2.5) == -3.0 &&
              rounded_half_away(2.49) == 2.0 && rounded_half_away(-36.9999999999996) == -37.0 &&
              rounded_half_away(1e300) == 1e300);

}  // namespace

// The columns of the date, from the year to the year of the written date:
// the part of a line that is the same for every record of a day.
constexpr std::size_t kDateFirst = kYear.column;
constexpr std::size_t kDateLast = kYearOfDate.column + kYearOfDate.width - 1;
static_assert(kDateFirst < kDayOfYear.column && kDayOfYear.column < kDayOfMonth.column &&
              kDayOfMonth.column < kType4Date.firstHyphen && kType4Date.secondHyphen < kYearOfDate.column &&
              kDateLast < kTaiMinusUtc.column);

[[gnu::always_inline]] inline void RecordLineWriter::put_date(char* line, double epoch,
                                                              uint32_t& losses) noexcept {
  if (!std::isfinite(epoch) || epoch > kLastDatedDs50) {
    losses |= std::isfinite(epoch) ? kLossEpochOutOfRange : kLossEpochNotFinite;
    line[kType4Date.firstHyphen - 1] = '-';
    line[kType4Date.secondHyphen - 1] = '-';
    for (Field field : {kYear, kDayOfYear, kDayOfMonth, kMonth, kYearOfDate}) fill_asterisks(line, field);
    date_ = LineDate{};
    return;
  }
  // The day is that of the start of the epoch's day. Splitting the epoch
  // itself would, in the last 0.15 ms before a New Year midnight, give day 0
  // of the new year (the split counts that instant in the next day with a
  // negative fraction); day 0 is no date and would not read back.
  const double dayStart = floor_finite(epoch);
  if (epoch < kSplitFloorDs50) {
    losses |= kLossBefore1956;
  } else if (epoch != dayStart) {
    losses |= kLossTimeOfDay;
  }
  if (dayStart != date_.dayStart) {
    // The day after the last line's, in the same month, so in the same year
    // (a year the calendar has as leap the split has as leap too). Before
    // 1956 every day is written as 1 January 1956: there the split decides.
    const bool nextDay = dayStart == date_.dayStart + 1.0 && date_.dayStart >= kSplitFloorDs50 &&
                         date_.dayOfYear < date_.lastDayOfMonth;
    if (nextDay) {
      date_.dayStart = dayStart;
      ++date_.dayOfYear;
      ++date_.dayOfMonth;
    } else {
      double dayOfYear = 0.0;
      int32_t year = 0;
      fyklok(dayStart, dayOfYear, year);
      const int32_t wholeDay = to_int32(dayOfYear);
      int32_t month = 0;
      int32_t dayOfMonth = 0;
      jul2mmdd(year, wholeDay, month, dayOfMonth);
      date_.dayStart = dayStart;
      date_.year = year;
      date_.dayOfYear = wholeDay;
      date_.month = month;
      date_.dayOfMonth = dayOfMonth;
      date_.lastDayOfMonth = month < 1 || month > 12 ? 0
                             : month == 12           ? mmdd2jul(year, 12, 31)
                                                     : mmdd2jul(year, month + 1, 1) - 1;
      put_date_text();
    }
  }
  // The text of the year and month, then the day's own fields. (Written the
  // other way round, the copy would read bytes just stored one by one, which
  // the processor cannot forward to a wide load.)
  constexpr std::size_t kDateColumns = kDateLast - kDateFirst + 1;
  std::memcpy(line + kDateFirst - 1, date_.text.data() + kDateFirst - 1, kDateColumns);
  put_day(line, kDayOfYear, date_.dayOfYear);
  put_day(line, kDayOfMonth, date_.dayOfMonth);
  losses |= date_.losses;
}

void RecordLineWriter::put_date_text() noexcept {
  char* const text = date_.text.data();
  std::fill(date_.text.begin(), date_.text.end(), ' ');
  text[kType4Date.firstHyphen - 1] = '-';
  text[kType4Date.secondHyphen - 1] = '-';
  date_.losses = date_.year > kLastWindowYear ? uint32_t{kLossYearOutsideWindow} : uint32_t{0};
  put_integer(text, kYear, date_.year % 100, kYear.width);
  if (date_.month >= 1 && date_.month <= 12) {
    std::copy_n(monstr.data() + 3 * (date_.month - 1), kMonth.width, at(text, kMonth));
  } else {
    // Day 366 of a year the split counts as leap but the Gregorian calendar
    // does not (2100): the month tables end with December.
    date_.losses |= kLossMonth13;
    fill_asterisks(text, kMonth);
  }
  put_integer(text, kYearOfDate, date_.year % 100, kYearOfDate.width);
}

namespace {

void put_tai_minus_utc(char* line, double taiMinusUTC, uint32_t& losses) noexcept {
  if (!std::isfinite(taiMinusUTC)) {
    losses |= kLossTaiAsterisks;
    fill_asterisks(line, kTaiMinusUtc);
    return;
  }
  const double nearest = rounded_half_away(taiMinusUTC);
  double whole = nearest;
  if (std::fabs(taiMinusUTC - nearest) > kWholeSecondTolerance) {
    whole = std::trunc(taiMinusUTC);
    losses |= kLossTaiFraction;
  }
  if (whole >= kTaiBeyondTop || whole <= kTaiBeyondBottom) {
    losses |= kLossTaiAsterisks;
    fill_asterisks(line, kTaiMinusUtc);
    return;
  }
  // -99..999: the digits right-aligned, a minus sign just before them.
  static_assert(kTaiMinusUtc.width == 3 && kTaiBeyondTop == 1000.0 && kTaiBeyondBottom == -100.0);
  const int32_t value = to_int32(whole);
  const auto magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
  char* const field = at(line, kTaiMinusUtc);
  if (magnitude >= 100) {
    field[0] = static_cast<char>('0' + magnitude / 100);
    put_pair(field + 1, magnitude % 100);
  } else if (magnitude >= 10) {
    field[0] = value < 0 ? '-' : ' ';
    put_pair(field + 1, magnitude);
  } else {
    field[1] = value < 0 ? '-' : ' ';
    field[2] = static_cast<char>('0' + magnitude);
  }
}

// The record line's columns before anything is written into them.
constexpr RecordLine kBlankLine = [] {
  RecordLine line{};
  line.fill(' ');
  return line;
}();

void append_number(std::string& text, double value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc{}) text.append(digits.data(), end);
}

}  // namespace

namespace {

// The four number fields one by one, each rounded by put_fixed.
[[gnu::always_inline]] inline uint32_t put_number_fields_one_by_one(char* line,
                                                                    const Tconstrecord& record) noexcept {
  uint32_t losses = 0;
  if (!put_fixed(line, kUt1MinusUtc, record.ut1MinusUTC, kUt1Decimals)) losses |= kLossUt1Asterisks;
  if (!put_fixed(line, kUt1Rate, record.ut1Rate * kRateUnitsPerSecond, kRateDecimals))
    losses |= kLossRateAsterisks;
  if (!put_fixed(line, kPolarX, record.polarX, kPolarXDecimals)) losses |= kLossPolarXAsterisks;
  if (!put_fixed(line, kPolarY, record.polarY, kPolarYDecimals)) losses |= kLossPolarYAsterisks;
  return losses;
}

#if defined(__SSE2__)

// ---- The four number fields at once (SSE2) ----
//
// UT1-UTC with the rate, and the two polar motions, lie side by side in the
// record: two registers of two values. Each value's unit count is rounded
// by the sum with one half exactly as put_fixed's quick way does, and only
// where that way applies (the value fits the field, and its fraction of a
// unit lies farther than put_fixed's margin from one half); every other
// value goes to put_fixed itself. The eight digits of each rounded count
// come from four counts below 10^4 per value, split at once in 16-bit
// lanes; the point goes in by a shift. Each field is stored as the 8
// columns that end with it, the blanks before a narrower field included.

static_assert(offsetof(Tconstrecord, ut1Rate) == offsetof(Tconstrecord, ut1MinusUTC) + sizeof(double) &&
              offsetof(Tconstrecord, polarY) == offsetof(Tconstrecord, polarX) + sizeof(double));

constexpr std::size_t kStoredColumns = 8;

// The first column of the 8 stored for a field, and the columns before the
// field among them: blanks between fields, after the previous field.
constexpr std::size_t stored_from(Field field) noexcept { return field.column + field.width - kStoredColumns; }
static_assert(kUt1MinusUtc.width == kStoredColumns && stored_from(kUt1MinusUtc) > kTaiMinusUtc.column + 2 &&
              stored_from(kUt1Rate) > kUt1MinusUtc.column + kUt1MinusUtc.width - 1 &&
              stored_from(kPolarX) > kUt1Rate.column + kUt1Rate.width - 1 &&
              stored_from(kPolarY) > kPolarX.column + kPolarX.width - 1);

constexpr uint64_t bytes_of(std::size_t first, std::size_t last, uint8_t value) noexcept {
  uint64_t word = 0;
  for (std::size_t i = first; i <= last; ++i) word |= uint64_t{value} << (8 * i);
  return word;
}

// The 8 stored columns of a field of width w (6, 7 or 8) as a word, the
// first column in its lowest byte: blanks, the two columns before the point
// (the first a digit, blank or minus sign), the point, the decimals.
struct StoredColumns {
  uint64_t decimals;  // 0xFF over the decimals
  uint64_t whole;     // 0xFF over the two columns before the point
  uint64_t lead;      // 0xFF over the field's first column
  uint64_t fixed;     // the blanks before the field and the point
};
constexpr StoredColumns stored_columns(Field field) noexcept {
  const std::size_t w = field.width;
  return {bytes_of(11 - w, 7, 0xFF), bytes_of(8 - w, 9 - w, 0xFF), bytes_of(8 - w, 8 - w, 0xFF),
          (w < kStoredColumns ? bytes_of(0, 7 - w, ' ') : 0) | bytes_of(10 - w, 10 - w, '.')};
}

// The quotients by 10, 100 and 1000 of counts below 10^4 as the 16-bit
// lanes take them: the high half of a product, shifted.
constexpr uint16_t kByTen = 52429, kByHundred = 5243, kByThousand = 8389;
constexpr int kByTenShift = 3, kByHundredShift = 3, kByThousandShift = 7;
constexpr bool quotients_by_products_hold() noexcept {
  for (uint32_t count = 0; count < 10000; ++count) {
    if ((count * kByTen) >> 16 >> kByTenShift != count / 10 ||
        (count * kByHundred) >> 16 >> kByHundredShift != count / 100 ||
        (count * kByThousand) >> 16 >> kByThousandShift != count / 1000) {
      return false;
    }
  }
  return true;
}
static_assert(quotients_by_products_hold());

struct RoundedPair {
  __m128d quick;         // all ones where the quick way applies
  __m128i count;         // the rounded unit counts, two int32 at the bottom
  __m128i tenThousands;  // the counts divided by 10^4
};

// Rounds two values times their powers of ten as put_fixed's quick way
// does. The quick way applies to a value whose scaled value lies inside
// (bottom, top): NaN, infinities and values near or beyond the field's edge
// go to put_fixed, as do fractions near one half.
[[gnu::always_inline]] inline RoundedPair round_pair(__m128d values, __m128d powers, __m128d bottom,
                                                     __m128d top) noexcept {
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d scaled = _mm_mul_pd(values, powers);  // |values| * powers but for the sign
  const __m128d units = _mm_andnot_pd(signBit, scaled);
  const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(scaled, bottom), _mm_cmplt_pd(scaled, top));
  const __m128d fraction = _mm_sub_pd(units, _mm_cvtepi32_pd(_mm_cvttpd_epi32(units)));
  const __m128d fromHalf = _mm_andnot_pd(signBit, _mm_sub_pd(fraction, half));
  const __m128d sum = _mm_add_pd(units, half);
  // The sum lies farther than the margin (less its own rounding, under
  // 1e-8) from every whole number, so its quotient by 10^4 lies farther than
  // 1e-10 from one, far beyond the product's error (under 1e-12): the
  // product's integer part is the count's quotient.
  return {_mm_and_pd(inside, _mm_cmpge_pd(fromHalf, _mm_set1_pd(kHalfUnitMargin))), _mm_cvttpd_epi32(sum),
          _mm_cvttpd_epi32(_mm_mul_pd(sum, _mm_set1_pd(1e-4)))};
}

// The two fields of a register: digits holds each value's eight digits,
// the first in the lowest byte of its half, values the values with their
// signs.
[[gnu::always_inline]] inline __m128i stored_pair(__m128i digits, __m128d values, const StoredColumns& first,
                                                  const StoredColumns& second) noexcept {
  const auto both = [](uint64_t low, uint64_t high) {
    return _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
  };
  __m128i columns = _mm_or_si128(_mm_and_si128(digits, both(first.decimals, second.decimals)),
                                 _mm_and_si128(_mm_srli_epi64(digits, 8), both(first.whole, second.whole)));
  columns = _mm_or_si128(columns, both(first.fixed, second.fixed));
  // A zero before a single whole digit becomes the blank, or the minus sign
  // of a negative value (-0.0 and values that round to zero included).
  const __m128i negative =
      _mm_shuffle_epi32(_mm_srai_epi32(_mm_castpd_si128(values), 31), _MM_SHUFFLE(3, 3, 1, 1));
  const __m128i leadingZero =
      _mm_and_si128(_mm_cmpeq_epi8(columns, _mm_set1_epi8('0')), both(first.lead, second.lead));
  const __m128i sign =
      _mm_xor_si128(_mm_set1_epi8('0' ^ ' '), _mm_and_si128(negative, _mm_set1_epi8(' ' ^ '-')));
  return _mm_xor_si128(columns, _mm_and_si128(leadingZero, sign));
}

void store_low(char* at, __m128i columns) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), columns);
}

[[gnu::always_inline]] inline uint32_t put_number_fields(char* line, const Tconstrecord& record) noexcept {
  // (bottom, top) of round_pair: a whole unit inside the first count the
  // field cannot hold, 10^(decimals+2), or 10^(decimals+1) with a minus sign.
  const auto limit = [](int decimals, bool top) {
    const double counts =
        static_cast<double>(kPowersOfTenU64[static_cast<std::size_t>(decimals) + (top ? 2 : 1)]);
    return top ? counts - 1.0 : 1.0 - counts;
  };
  constexpr double kUt1Power = static_cast<double>(kPowersOfTenU64[kUt1Decimals]);
  constexpr double kRatePower = static_cast<double>(kPowersOfTenU64[kRateDecimals]);
  constexpr double kPolarXPower = static_cast<double>(kPowersOfTenU64[kPolarXDecimals]);
  constexpr double kPolarYPower = static_cast<double>(kPowersOfTenU64[kPolarYDecimals]);
  // The rate in ms/day first, as put_fixed is given it.
  const __m128d first = _mm_mul_pd(_mm_loadu_pd(&record.ut1MinusUTC), _mm_set_pd(kRateUnitsPerSecond, 1.0));
  const __m128d second = _mm_loadu_pd(&record.polarX);
  const RoundedPair a = round_pair(first, _mm_set_pd(kRatePower, kUt1Power),
                                   _mm_set_pd(limit(kRateDecimals, false), limit(kUt1Decimals, false)),
                                   _mm_set_pd(limit(kRateDecimals, true), limit(kUt1Decimals, true)));
  const RoundedPair b = round_pair(second, _mm_set_pd(kPolarYPower, kPolarXPower),
                                   _mm_set_pd(limit(kPolarYDecimals, false), limit(kPolarXDecimals, false)),
                                   _mm_set_pd(limit(kPolarYDecimals, true), limit(kPolarXDecimals, true)));
  const int quick = _mm_movemask_pd(a.quick) | _mm_movemask_pd(b.quick) << 2;

  // Counts below 10^7: four digits above 10^4 (the first a zero) and four
  // below, eight counts below 10^4 in 16-bit lanes.
  const __m128i counts = _mm_unpacklo_epi64(a.count, b.count);
  const __m128i high = _mm_unpacklo_epi64(a.tenThousands, b.tenThousands);
  const __m128i low = _mm_sub_epi32(counts, _mm_madd_epi16(high, _mm_set1_epi32(10000)));
  const __m128i fours = _mm_packs_epi32(high, low);
  const __m128i tens =
      _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(static_cast<int16_t>(kByTen))), kByTenShift);
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(static_cast<int16_t>(kByHundred))), kByHundredShift);
  const __m128i thousands = _mm_srli_epi16(
      _mm_mulhi_epu16(fours, _mm_set1_epi16(static_cast<int16_t>(kByThousand))), kByThousandShift);
  const __m128i ten = _mm_set1_epi16(10);
  const __m128i ones = _mm_sub_epi16(fours, _mm_mullo_epi16(tens, ten));
  const __m128i tensDigit = _mm_sub_epi16(tens, _mm_mullo_epi16(hundreds, ten));
  const __m128i hundredsDigit = _mm_sub_epi16(hundreds, _mm_mullo_epi16(thousands, ten));
  // Digits of the eight counts interleaved into each count's four bytes,
  // then each value's two counts joined.
  const __m128i thousandsAndTens = _mm_packus_epi16(thousands, tensDigit);
  const __m128i hundredsAndOnes = _mm_packus_epi16(hundredsDigit, ones);
  const __m128i upperPairs = _mm_unpacklo_epi8(thousandsAndTens, hundredsAndOnes);
  const __m128i lowerPairs = _mm_unpackhi_epi8(thousandsAndTens, hundredsAndOnes);
  const __m128i highDigits = _mm_unpacklo_epi16(upperPairs, lowerPairs);
  const __m128i lowDigits = _mm_unpackhi_epi16(upperPairs, lowerPairs);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i digitsA = _mm_or_si128(_mm_unpacklo_epi32(highDigits, lowDigits), zero);
  const __m128i digitsB = _mm_or_si128(_mm_unpackhi_epi32(highDigits, lowDigits), zero);

  constexpr StoredColumns kUt1Columns = stored_columns(kUt1MinusUtc), kRateColumns = stored_columns(kUt1Rate),
                          kPolarXColumns = stored_columns(kPolarX), kPolarYColumns = stored_columns(kPolarY);
  const __m128i columnsA = stored_pair(digitsA, first, kUt1Columns, kRateColumns);
  const __m128i columnsB = stored_pair(digitsB, second, kPolarXColumns, kPolarYColumns);

  // Each field from its register where the quick way applied, by put_fixed
  // where it did not.
  uint32_t losses = 0;
  const auto put = [&](bool isQuick, Field field, __m128i columns, double value, int decimals, uint32_t loss) {
    if (isQuick) {
      store_low(line + stored_from(field) - 1, columns);
    } else if (!put_fixed(line, field, value, decimals)) {
      losses |= loss;
    }
  };
  put(quick & 1, kUt1MinusUtc, columnsA, record.ut1MinusUTC, kUt1Decimals, kLossUt1Asterisks);
  put(quick & 2, kUt1Rate, _mm_unpackhi_epi64(columnsA, columnsA), record.ut1Rate * kRateUnitsPerSecond,
      kRateDecimals, kLossRateAsterisks);
  put(quick & 4, kPolarX, columnsB, record.polarX, kPolarXDecimals, kLossPolarXAsterisks);
  put(quick & 8, kPolarY, _mm_unpackhi_epi64(columnsB, columnsB), record.polarY, kPolarYDecimals,
      kLossPolarYAsterisks);
  return losses;
}

#else

[[gnu::always_inline]] inline uint32_t put_number_fields(char* line, const Tconstrecord& record) noexcept {
  return put_number_fields_one_by_one(line, record);
}

#endif

}  // namespace

void RecordLineWriter::put_tai(char* line, double taiMinusUTC, uint32_t& losses) noexcept {
  // TAI-UTC changes with a leap second only: most lines repeat the text of
  // the line before.
  if (std::bit_cast<uint64_t>(taiMinusUTC) != tai_.bits || !tai_.known) {
    tai_.known = true;
    tai_.bits = std::bit_cast<uint64_t>(taiMinusUTC);
    tai_.losses = 0;
    put_tai_minus_utc(line, taiMinusUTC, tai_.losses);
    std::memcpy(tai_.text.data(), at(line, kTaiMinusUtc), tai_.text.size());
  } else {
    std::memcpy(at(line, kTaiMinusUtc), tai_.text.data(), tai_.text.size());
  }
  losses |= tai_.losses;
}

[[gnu::always_inline]] inline uint32_t RecordLineWriter::write_line(const Tconstrecord& record,
                                                                    char* line) noexcept {
  std::memcpy(line, kBlankLine.data(), kBlankLine.size());
  uint32_t losses = 0;
  put_date(line, record.ds50UTC, losses);
  put_tai(line, record.taiMinusUTC, losses);
  return losses | put_number_fields(line, record);
}

uint32_t RecordLineWriter::write(const Tconstrecord& record, char* line) noexcept {
  return write_line(record, line);
}

// The loop here rather than in the caller: the number fields' constants stay
// in registers from line to line.
void RecordLineWriter::write_lines(std::span<const Tconstrecord> records, char* text, LossReport report,
                                   void* context) noexcept {
  for (std::size_t i = 0; i < records.size(); ++i) {
    char* const line = text + i * kLineBytes;
    line[kRecordLineLength] = '\n';
    if (const uint32_t losses = write_line(records[i], line); losses != 0) [[unlikely]] {
      report(context, i, losses);
    }
  }
}

RecordLineResult format_record_line(const Tconstrecord& record) noexcept {
  RecordLineResult result{};
  RecordLineWriter writer;
  result.losses = writer.write(record, result.line.data());
  result.year = writer.year();
  result.dayOfYear = writer.day_of_year();
  return result;
}

RecordLineResult format_record_line_one_field_at_a_time(const Tconstrecord& record) noexcept {
  RecordLineResult result{};
  result.line = kBlankLine;
  RecordLineWriter writer;
  writer.put_date(result.line.data(), record.ds50UTC, result.losses);
  put_tai_minus_utc(result.line.data(), record.taiMinusUTC, result.losses);
  result.losses |= put_number_fields_one_by_one(result.line.data(), record);
  result.year = writer.year();
  result.dayOfYear = writer.day_of_year();
  return result;
}

std::string describe_record_losses(const Tconstrecord& record, const RecordLineResult& result) {
  std::string text;
  const auto part = [&text](std::string_view words) {
    if (!text.empty()) text += "; ";
    text += words;
  };
  const auto value_part = [&](std::string_view name, double value, std::string_view rest) {
    part(name);
    text += ' ';
    append_number(text, value);
    text += rest;
  };
  const uint32_t losses = result.losses;
  if (losses & kLossEpochNotFinite) part("epoch is not a finite number, date written as asterisks");
  if (losses & kLossEpochOutOfRange) part("epoch beyond the calendar, date written as asterisks");
  if (losses & kLossBefore1956) part("epoch before 1956 written as 01-Jan-56");
  if (losses & kLossYearOutsideWindow) {
    const int32_t twoDigits = result.year % 100;
    part("year ");
    text += std::to_string(result.year);
    text += " written as ";
    if (twoDigits < 10) text += '0';
    text += std::to_string(twoDigits);
    text += ", which reads back as ";
    text += std::to_string(twoDigits <= 49 ? 2000 + twoDigits : 1900 + twoDigits);
  }
  if (losses & kLossTimeOfDay) part("time of day dropped");
  if (losses & kLossMonth13) {
    part("day ");
    text += std::to_string(result.dayOfYear);
    text += " of ";
    text += std::to_string(result.year);
    text += " has no month, month written as asterisks";
  }
  if (losses & kLossTaiFraction) {
    value_part("TAI-UTC", record.taiMinusUTC, " cut to ");
    text += std::to_string(to_int64(record.taiMinusUTC));
  }
  if (losses & kLossTaiAsterisks) value_part("TAI-UTC", record.taiMinusUTC, " written as asterisks");
  if (losses & kLossUt1Asterisks) value_part("UT1-UTC", record.ut1MinusUTC, " written as asterisks");
  if (losses & kLossRateAsterisks) {
    value_part("UT1-UTC rate", record.ut1Rate * kRateUnitsPerSecond, " ms/day written as asterisks");
  }
  if (losses & kLossPolarXAsterisks) value_part("polar motion X", record.polarX, " written as asterisks");
  if (losses & kLossPolarYAsterisks) value_part("polar motion Y", record.polarY, " written as asterisks");
  return text;
}

}  // namespace vellamor::detail
