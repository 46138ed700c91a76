// The 80-column record line of the saved timing-constants file: the fields
// of record type 4 (files/record_layouts.h), each in its written form, and
// the calendar date between them.
#include "files/tcon_record_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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
// digits, or a minus sign and one digit) and at most five decimals.
constexpr bool put_fixed_writes(Field field, int decimals) noexcept {
  return decimals >= 1 && decimals <= 5 && field.width - static_cast<std::size_t>(decimals) - 1 == 2;
}
static_assert(put_fixed_writes(kUt1MinusUtc, kUt1Decimals) && put_fixed_writes(kUt1Rate, kRateDecimals) &&
              put_fixed_writes(kPolarX, kPolarXDecimals) && put_fixed_writes(kPolarY, kPolarYDecimals));

// The largest whole TAI-UTC the field holds is 10^width - 1; the smallest
// has a minus sign and width - 1 digits.
constexpr double kTaiBeyondTop = static_cast<double>(kPowersOfTenU64[kTaiMinusUtc.width]);
constexpr double kTaiBeyondBottom = -static_cast<double>(kPowersOfTenU64[kTaiMinusUtc.width - 1]);

char* at(RecordLine& line, Field field) noexcept { return line.data() + field.column - 1; }

void fill_asterisks(RecordLine& line, Field field) noexcept { std::fill_n(at(line, field), field.width, '*'); }

// Writes value right-aligned with at least minDigits digits (zeros in front)
// and a minus sign before a negative value. Asterisks when it does not fit.
[[gnu::always_inline]] inline bool put_integer(RecordLine& line, Field field, int32_t value, std::size_t minDigits) noexcept {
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

// Writes value rounded to decimals digits after the point, right-aligned.
// The sign is the value's own, so -0.0 and small negative values that round
// to zero keep their minus sign: written, read back and written again they
// give the same text. Asterisks for a value that does not fit and for NaN
// and infinities; false then.
[[gnu::always_inline]] inline bool put_fixed(RecordLine& line, Field field, double value, int decimals) noexcept {
  constexpr std::array<double, 6> kPowersOfTen{1.0, 1e1, 1e2, 1e3, 1e4, 1e5};
  // No field holds 8 digits, so from 1e8 units on nothing fits. Below it the
  // product has an error under 2e-8 units, and a fraction of a unit farther
  // than 1e-6 from one half rounds as the exact value does; nearer ones go to
  // the exact decimal conversion.
  constexpr double kUnitsThatCannotFit = 1e8;
  constexpr double kHalfUnitMargin = 1e-6;
  const double units = std::fabs(value) * kPowersOfTen[static_cast<std::size_t>(decimals)];
  if (!(units < kUnitsThatCannotFit)) {  // NaN too
    fill_asterisks(line, field);
    return false;
  }
  // units is below 1e8 and not negative: the integer conversion is its floor.
  const auto below = static_cast<double>(static_cast<uint32_t>(units));
  const double fraction = units - below;
  if (std::fabs(fraction - 0.5) < kHalfUnitMargin) {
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
  const auto count = static_cast<std::size_t>(decimals);
  const uint32_t rounded = static_cast<uint32_t>(below) + (fraction > 0.5 ? 1u : 0u);
  const uint32_t wholePart = rounded / static_cast<uint32_t>(kPowersOfTen[count]);
  const bool negative = std::signbit(value);
  // Every field leaves two columns before the point: two digits, or a
  // minus sign and one digit.
  if (wholePart >= 100 || (negative && wholePart >= 10)) {
    fill_asterisks(line, field);
    return false;
  }
  char* const point = put_digits(at(line, field) + field.width, rounded, count) - 1;
  point[0] = '.';
  point[-1] = static_cast<char>('0' + wholePart % 10);
  point[-2] = wholePart >= 10 ? static_cast<char>('0' + wholePart / 10) : (negative ? '-' : ' ');
  return true;
}

void put_date(RecordLineResult& result, double epoch) noexcept {
  RecordLine& line = result.line;
  line[kType4Date.firstHyphen - 1] = '-';
  line[kType4Date.secondHyphen - 1] = '-';
  if (!std::isfinite(epoch) || epoch > kLastDatedDs50) {
    result.losses |= std::isfinite(epoch) ? kLossEpochOutOfRange : kLossEpochNotFinite;
    for (Field field : {kYear, kDayOfYear, kDayOfMonth, kMonth, kYearOfDate}) fill_asterisks(line, field);
    return;
  }
  // The day is that of the start of the epoch's day. Splitting the epoch
  // itself would, in the last 0.15 ms before a New Year midnight, give day 0
  // of the new year (the split counts that instant in the next day with a
  // negative fraction); day 0 is no date and would not read back.
  const double dayStart = std::floor(epoch);
  if (epoch < kSplitFloorDs50) {
    result.losses |= kLossBefore1956;
  } else if (epoch != dayStart) {
    result.losses |= kLossTimeOfDay;
  }
  double dayOfYear = 0.0;
  int32_t year = 0;
  fyklok(dayStart, dayOfYear, year);
  const int32_t wholeDay = to_int32(dayOfYear);
  if (year > kLastWindowYear) result.losses |= kLossYearOutsideWindow;
  int32_t month = 0;
  int32_t dayOfMonth = 0;
  jul2mmdd(year, wholeDay, month, dayOfMonth);
  result.year = year;
  result.dayOfYear = wholeDay;

  put_integer(line, kYear, year % 100, kYear.width);
  put_integer(line, kDayOfYear, wholeDay, kDayOfYear.width);
  put_integer(line, kDayOfMonth, dayOfMonth, kDayOfMonth.width);
  if (month >= 1 && month <= 12) {
    std::copy_n(monstr.data() + 3 * (month - 1), kMonth.width, at(line, kMonth));
  } else {
    // Day 366 of a year the split counts as leap but the Gregorian calendar
    // does not (2100): the month tables end with December.
    result.losses |= kLossMonth13;
    fill_asterisks(line, kMonth);
  }
  put_integer(line, kYearOfDate, year % 100, kYearOfDate.width);
}

void put_tai_minus_utc(RecordLineResult& result, double taiMinusUTC) noexcept {
  if (!std::isfinite(taiMinusUTC)) {
    result.losses |= kLossTaiAsterisks;
    fill_asterisks(result.line, kTaiMinusUtc);
    return;
  }
  const double nearest = std::round(taiMinusUTC);
  double whole = nearest;
  if (std::fabs(taiMinusUTC - nearest) > kWholeSecondTolerance) {
    whole = std::trunc(taiMinusUTC);
    result.losses |= kLossTaiFraction;
  }
  if (whole >= kTaiBeyondTop || whole <= kTaiBeyondBottom ||
      !put_integer(result.line, kTaiMinusUtc, to_int32(whole), 1)) {
    result.losses |= kLossTaiAsterisks;
    fill_asterisks(result.line, kTaiMinusUtc);
  }
}

void append_number(std::string& text, double value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc{}) text.append(digits.data(), end);
}

}  // namespace

RecordLineResult format_record_line(const Tconstrecord& record) noexcept {
  RecordLineResult result{};
  result.line.fill(' ');
  put_date(result, record.ds50UTC);
  put_tai_minus_utc(result, record.taiMinusUTC);
  if (!put_fixed(result.line, kUt1MinusUtc, record.ut1MinusUTC, kUt1Decimals)) result.losses |= kLossUt1Asterisks;
  if (!put_fixed(result.line, kUt1Rate, record.ut1Rate * kRateUnitsPerSecond, kRateDecimals)) {
    result.losses |= kLossRateAsterisks;
  }
  if (!put_fixed(result.line, kPolarX, record.polarX, kPolarXDecimals)) result.losses |= kLossPolarXAsterisks;
  if (!put_fixed(result.line, kPolarY, record.polarY, kPolarYDecimals)) result.losses |= kLossPolarYAsterisks;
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
