// SPDX-License-Identifier: BSD-3-Clause
// The quick ways of the date parsers against the plain ones they stand for:
// the field readers against std::from_chars, the one-pass cleaning and scan
// against the base library's blank removal and a column-by-column scan, and
// the written DTG layouts (read without the general cleaning) against the
// same text taken the general way.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "orvinta/orvinta.h"
#include "parsing/parsing_detail.h"
#include "parsing/text_fields.h"
#include "vellamor/parsing.h"
#include "vellamor/vellamor.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What std::from_chars makes of a real field: blanks dropped, a leading "+"
// dropped, implied decimals as an exponent; nullopt-like false where it
// does not take the whole text.
bool from_chars_real(const std::string& field, int impliedDecimals, double& value) {
  std::string text;
  for (char c : field) {
    if (c != ' ') text += c;
  }
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  if (text.find('.') == std::string::npos && impliedDecimals != 0) {
    text += "e-" + std::to_string(impliedDecimals);
  }
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::general);
  return error == std::errc{} && end == last;
}

// Plain decimals with up to 15 digits take the one-pass reading; more
// digits the general one. Either must give from_chars' double, bit for bit.
TEST(FieldReaders, PlainDecimalsReadAsFromCharsReadsThem) {
  std::mt19937_64 random(20240611);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint64_t>(below)); };
  int fastPath = 0;
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + pick(i % 4 == 0 ? 24 : 15);
    std::string field;
    const int sign = pick(6);
    if (sign == 0) field += '-';
    if (sign == 1) field += '+';
    const int point = pick(digits + 2) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) field += '.';
      field += static_cast<char>('0' + pick(10));
      if (pick(12) == 0) field += ' ';
    }
    if (point == digits) field += '.';
    if (pick(4) == 0) field.insert(0, "  ");
    const int impliedDecimals = std::array{0, 0, 3, 6, 8}[static_cast<std::size_t>(pick(5))];
    SCOPED_TRACE(testing::Message() << "\"" << field << "\", implied decimals " << impliedDecimals);
    double want = 0.0;
    ASSERT_TRUE(from_chars_real(field, impliedDecimals, want));
    double got = -1.0;
    ASSERT_TRUE(vellamor::detail::read_real(field, got, impliedDecimals));
    ASSERT_TRUE(same_bits(got, want)) << got << " vs " << want;
    fastPath += digits <= 15;
  }
  EXPECT_GT(fastPath, 100000);
}

TEST(FieldReaders, OtherRealFieldsAndFailures) {
  // clang-format off
  const struct {
    const char* field;
    int impliedDecimals;
    bool reads;
    const char* fromChars;  // the same number as from_chars reads it
  } kRows[] = {
      {"1.5E3", 0, true, "1.5e3"},       {"2d-1", 0, true, "2e-1"},
      {"1.5-3", 0, true, "1.5e-3"},      {" 7+2 ", 0, true, "7e2"},
      {"059999", 3, true, "59.999"},     {"1234567890123456789", 3, true, "1234567890123456.789"},
      {"      ", 0, true, "0"},          {"+", 0, false, ""},
      {".", 0, false, ""},               {"1.2.3", 0, false, ""},
      {"1e", 0, false, ""},              {"--1", 0, false, ""},
      {"12X", 0, false, ""},             {"1 2-", 0, false, ""},
  };
  // clang-format on
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << "\"" << row.field << "\"");
    double got = -1.0;
    ASSERT_EQ(vellamor::detail::read_real(row.field, got, row.impliedDecimals), row.reads);
    if (!row.reads) {
      EXPECT_EQ(got, -1.0);  // untouched
      continue;
    }
    double want = 0.0;
    std::from_chars(row.fromChars, row.fromChars + std::strlen(row.fromChars), want);
    EXPECT_TRUE(same_bits(got, want)) << got << " vs " << want;
  }
}

// Integer fields: digits and blanks only, the value from_chars gives, and
// unreadable beyond int32_t.
TEST(FieldReaders, IntegersReadAsFromCharsReadsThem) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    std::string field;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int c = 0; c < length; ++c) field += "0123456789 -+x"[random() % (c == 0 ? 14 : 11)];
    SCOPED_TRACE(testing::Message() << "\"" << field << "\"");
    std::string digits;
    bool plain = true;
    for (char c : field) {
      if (c == ' ') continue;
      plain = plain && c >= '0' && c <= '9';
      digits += c;
    }
    int32_t want = 0;
    if (plain && !digits.empty()) {
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), want);
      plain = error == std::errc{} && end == digits.data() + digits.size();
    }
    int32_t got = -1;
    ASSERT_EQ(vellamor::detail::read_integer(field, got), plain);
    EXPECT_EQ(got, plain ? want : -1);
  }
}

// The cleaning and scan as they read step by step: the base library drops
// the blanks into a 20-character field, then columns 1..n are scanned.
vellamor::detail::Scan reference_scan(const std::string& text, std::array<char, 20>& cleaned) {
  cleaned.fill(' ');
  orvinta::remspaceslashchars(text, cleaned);
  vellamor::detail::Scan scan;
  while (scan.length < cleaned.size() && cleaned[scan.length] != ' ') ++scan.length;
  for (std::size_t column = 1; column <= scan.length; ++column) {
    const char c = cleaned[column - 1];
    if (c >= '0' && c <= '9') continue;
    if (c == '.' && scan.point == 0) {
      scan.point = column;
    } else if (c == '/' && scan.slash == 0 && (column == 3 || column == 5)) {
      scan.slash = column;
    } else {
      break;
    }
  }
  return scan;
}

TEST(CleanAndScan, AsTheBaseLibraryCleaningAndAColumnScan) {
  std::mt19937_64 random(1995123);
  const std::string alphabet = "0123456789012345678901234567890123456789      ./:-+eX\t";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const auto length = static_cast<std::size_t>(random() % 81);
    for (std::size_t c = 0; c < length; ++c) text += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
    std::array<char, 20> want;
    const vellamor::detail::Scan wanted = reference_scan(text, want);
    std::array<char, vellamor::detail::kCleanedBufferSize> got;
    const vellamor::detail::Scan found = vellamor::detail::clean_and_scan(text, got);
    ASSERT_EQ(std::string(got.data(), 20), std::string(want.data(), 20));
    ASSERT_EQ(found.length, wanted.length);
    ASSERT_EQ(found.point, wanted.point);
    ASSERT_EQ(found.slash, wanted.slash);
  }
}

// The DTG layouts the formatting routines write are read without the
// general cleaning; a leading blank (dropped by the cleaning, but no written
// layout has one) sends the same text the general way. Random fields in
// and out of range, and every column of each text replaced by characters
// that may or may not belong there.
TEST(WrittenLayouts, ReadAsTheGeneralWayReadsThem) {
  std::mt19937_64 random(2049);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<uint64_t>(below)); };
  const std::string replacements = "0159 ./:-+eX";
  int parsed = 0;
  for (int i = 0; i < 4000; ++i) {
    const int year = pick(3) == 0 ? pick(100) : 1900 + pick(200);
    const int day = pick(8) == 0 ? pick(1000) : 1 + pick(366);
    const int hour = pick(30), minute = pick(64), millis = pick(62000);
    const long dayMillionths = pick(100'000'000);
    char text[40];
    switch (i % 4) {
      case 0:  // DTG20
        std::snprintf(text, sizeof text, "%04d/%03d %02d%02d %02d.%03d", year % 10000, day % 1000, hour, minute,
                      millis / 1000, millis % 1000);
        break;
      case 1:  // DTG15
        std::snprintf(text, sizeof text, "%02d%03d%02d%02d%02d.%03d", year % 100, day % 1000, hour, minute,
                      millis / 1000, millis % 1000);
        break;
      case 2:  // four-digit year
        std::snprintf(text, sizeof text, "%04d%03d%02d%02d%02d.%03d", year % 10000, day % 1000, hour, minute,
                      millis / 1000, millis % 1000);
        break;
      default:  // DTG17
        std::snprintf(text, sizeof text, "%04d/%03d.%08ld", year % 10000, day % 1000, dayMillionths);
        break;
    }
    const std::string base = text;
    for (std::size_t column = 0; column <= base.size(); ++column) {
      std::string variant = base;
      if (column < base.size()) variant[column] = replacements[static_cast<std::size_t>(pick(12))];
      SCOPED_TRACE(testing::Message() << "\"" << variant << "\"");
      double quick = -1.0, general = -1.0;
      int32_t quickStatus = -1, generalStatus = -1;
      vellamor::date_in(variant, quick, &quickStatus);
      vellamor::date_in(" " + variant, general, &generalStatus);
      ASSERT_EQ(quickStatus, generalStatus);
      ASSERT_TRUE(same_bits(quick, general)) << quick << " vs " << general;
      parsed += quickStatus == vellamor::kParseOk;
      // DTGToUTC prepares nothing in such a text: it reads what date_in reads.
      if (variant[0] != ' ' && !std::isalpha(static_cast<unsigned char>(variant[4])) && variant[5] != '.') {
        ASSERT_TRUE(same_bits(DTGToUTC(variant.c_str()), quick));
      }
    }
  }
  EXPECT_GT(parsed, 5000);
}

}  // namespace
