// SPDX-License-Identifier: BSD-3-Clause
// Number texts of the base library: strtoreal reads fields, fx0toax writes
// them in a given width, fmod2p reduces angles to one turn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvinta/orvinta.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

TEST(StrToReal, ReadsNumberFields) {
  // clang-format off
  const struct {
    const char* field;
    double expected;
  } kCases[] = {
      {"12.5", 12.5},       {"  12.5   ", 12.5}, {"\t7\t", 7.0},       {"", 0.0},
      {"      ", 0.0},      {"+3", 3.0},         {"-3", -3.0},         {"007", 7.0},
      {".5", 0.5},          {"5.", 5.0},         {"-.25", -0.25},      {"2e2", 200.0},
      {"2E+2", 200.0},      {"2e-2", 0.02},      {"1.5D3", 1500.0},    {"1.5d-3", 0.0015},
      {"-6.25D+01", -62.5}, {"1e-400", 0.0},     {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
  };
  // clang-format on
  for (const auto& row : kCases) {
    SCOPED_TRACE(std::string("field \"") + row.field + "\"");
    const auto value = orvinta::strtoreal(row.field);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, row.expected);
  }
  // The sign of zero survives, also for an underflow.
  EXPECT_TRUE(std::signbit(*orvinta::strtoreal("-0")));
  EXPECT_TRUE(std::signbit(*orvinta::strtoreal("-1e-400")));
}

TEST(StrToReal, RefusesWhatIsNotANumber) {
  const char* const kFields[] = {
      "abc", "1.2.3", "1e",    "1e+", "inf",   "-inf",   "nan",  "-nan",     "infinity", "+-1",
      "++1", "--1",   "-+1",   "1 2", "1e400", "-1e400", "0x10", "1,5",      ".",        "-",
      "+",   "12abc", "1e5.0", "D5",  "E5",    "1.5 D3", "1-",   "\x01\x31",
  };
  for (const char* field : kFields) {
    EXPECT_FALSE(orvinta::strtoreal(field).has_value()) << "field \"" << field << "\"";
  }
}

// The decimal exponent the C library gives value when rounded to `digits`
// significant digits: an independent reference for the tests below.
int decimal_exponent(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return std::atoi(std::strchr(text, 'e') + 1);
}

std::size_t exponent_length(int exponent) {  // "E5", "E-300"
  return 1 + std::to_string(exponent).size();
}

// Every value over the range of doubles, in every width from 5 to 20: the
// text is exactly w characters, right-aligned, nothing written past it, and
// strtoreal reads it back within the rounding error of the most digits an
// E-notation text of that width can hold (fixed notation, where chosen, is
// closer still). Asterisks only where not even one digit with its exponent
// fits.
TEST(Fx0ToAx, RoundTripsOverMagnitudesAndWidths) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                123.456,
                                -987654.321,
                                1.0 / 3.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min()};
  for (int exponent = -300; exponent <= 300; exponent += 7) {
    for (const double mantissa : {1.0, 1.2345678901234567, 4.999999999, 9.87654321, 9.9999999}) {
      const double magnitude = mantissa * std::pow(10.0, exponent);
      values.push_back(magnitude);
      values.push_back(-magnitude);
    }
  }
  values.push_back(1e300);
  values.push_back(-1e-300);

  for (const double value : values) {
    for (std::size_t width = 5; width <= 20; ++width) {
      char buffer[32];
      std::fill(std::begin(buffer), std::end(buffer), '#');
      orvinta::fx0toax(value, std::span<char>(buffer, width));
      const std::string text(buffer, width);
      SCOPED_TRACE("value " + std::to_string(value) + " (" + std::to_string(std::log10(std::fabs(value))) +
                   ") width " + std::to_string(width) + " text \"" + text + "\"");
      for (std::size_t i = width; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#');
      ASSERT_EQ(text.find_first_of(std::string("#\0", 2)), std::string::npos);
      ASSERT_NE(text.back(), ' ');

      const std::size_t sign = std::signbit(value) ? 1 : 0;
      const int exactExponent = value == 0.0 ? 0 : decimal_exponent(value, 17);
      const int roundedExponent = value == 0.0 ? 0 : decimal_exponent(value, 1);
      const std::size_t exponentChars =
          std::max(exponent_length(exactExponent), exponent_length(roundedExponent));
      char integerText[400];
      const std::size_t integerChars =
          static_cast<std::size_t>(std::snprintf(integerText, sizeof integerText, "%.0f", value));
      const bool eFits = sign + 1 + exponentChars <= width;
      if (text == std::string(width, '*')) {
        EXPECT_FALSE(eFits || integerChars <= width) << "asterisks although a text fits";
        continue;
      }
      const auto readBack = orvinta::strtoreal(text);
      ASSERT_TRUE(readBack.has_value());
      double tolerance = 0.5;  // an integer in fixed notation
      if (eFits) {
        const long digitsAfterPoint = static_cast<long>(width) - static_cast<long>(sign + 2 + exponentChars);
        const long digits = std::max(digitsAfterPoint, 0L);
        tolerance = 0.5 * std::pow(10.0, exactExponent - digits);
        // Where rounding to nearest would pass the largest double, the text
        // is rounded down: up to one unit of the last digit.
        char rounded[64];
        std::snprintf(rounded, sizeof rounded, "%.*e", static_cast<int>(digits), value);
        if (std::isinf(std::strtod(rounded, nullptr))) tolerance *= 2.0;
      }
      tolerance = tolerance * (1 + 1e-9) + std::fabs(value) * 1e-15;
      EXPECT_LE(std::fabs(*readBack - value), tolerance);
    }
  }
}

TEST(Fx0ToAx, WritesTheseTexts) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  // clang-format off
  const struct {
    double value;
    std::size_t width;
    const char* expected;
  } kCases[] = {
      {1.5, 5, "  1.5"},          {-2.0, 5, "   -2"},         {0.0, 5, "    0"},
      {-0.0, 1, "0"},             {0.1234567, 5, "0.123"},    {123456.789, 5, "1.2E5"},
      {1.23456789e-10, 8, "1.23E-10"}, {1e300, 5, "1E300"}, {-1e300, 5, "*****"},
      {9.96, 3, " 10"},           {99999.9, 5, "1.0E5"},      {2.5e-7, 10, "0.00000025"},
      {2.5e-12, 10, "   2.5E-12"},
      {kNaN, 6, "******"},        {kInfinity, 5, "*****"},    {-kInfinity, 2, "**"},
  };
  // clang-format on
  for (const auto& row : kCases) {
    std::string field(row.width, '#');
    orvinta::fx0toax(row.value, field);
    EXPECT_EQ(field, row.expected) << "value " << row.value << " width " << row.width;
  }
}

TEST(Fmod2p, ReducesToOneTurn) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double justBelowTurn = std::nextafter(kTwoPi, 0.0);
  const struct {
    double angle;
    double expected;
  } kCases[] = {
      {0.0, 0.0},
      {-0.0, 0.0},
      {1.0, 1.0},
      {kTwoPi, 0.0},
      {-kTwoPi, 0.0},
      {justBelowTurn, justBelowTurn},
      {-std::numbers::pi, std::numbers::pi},
      {7.0, 7.0 - kTwoPi},
      {-7.5, -7.5 + 2.0 * kTwoPi},
      {3.0 * kTwoPi + 0.25, std::fmod(3.0 * kTwoPi + 0.25, kTwoPi)},
      // fmod leaves -1e-20; adding 2 pi rounds to 2 pi itself: one turn is 0.
      {-1e-20, 0.0},
      {-std::numeric_limits<double>::denorm_min(), 0.0},
  };
  for (const auto& row : kCases) {
    const double reduced = orvinta::fmod2p(row.angle);
    EXPECT_EQ(reduced, row.expected) << "angle " << row.angle;
    EXPECT_FALSE(std::signbit(reduced)) << "angle " << row.angle;
  }
  for (const double angle : {1e300, -1e300, 1e17, -1e17, 123456789.123, -std::numeric_limits<double>::max()}) {
    const double reduced = orvinta::fmod2p(angle);
    EXPECT_TRUE(reduced >= 0.0 && reduced < kTwoPi) << "angle " << angle << " gave " << reduced;
  }
  EXPECT_TRUE(std::isnan(orvinta::fmod2p(kNaN)));
  EXPECT_TRUE(std::isnan(orvinta::fmod2p(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(orvinta::fmod2p(-std::numeric_limits<double>::infinity())));
}

}  // namespace
