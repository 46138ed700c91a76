// SPDX-License-Identifier: BSD-3-Clause
// Fixed-length text, keyword lines, the information text and named mutexes
// of the base library.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvinta/orvinta.h"

namespace {

// An array of exactly the given characters on the heap, without terminator,
// so that AddressSanitizer catches a read past its end.
std::unique_ptr<char[]> exact_array(const std::string& characters) {
  auto array = std::make_unique<char[]>(characters.size());
  std::memcpy(array.get(), characters.data(), characters.size());
  return array;
}

TEST(CharArrToStr, ReadsAtMostNCharactersUpToTheFirstNul) {
  const struct {
    std::string array;  // the caller's array, exactly this long
    std::size_t n;
    std::string expected;
  } kCases[] = {
      {"ABCDE", 5, "ABCDE"},
      {"ABCDE", 3, "ABC"},
      {std::string("AB\0DE", 5), 5, "AB   "},
      {std::string("\0BCDE", 5), 5, "     "},
      {"  X", 3, "  X"},
      {"", 0, ""},
  };
  for (const auto& row : kCases) {
    const auto array = exact_array(row.array);
    EXPECT_EQ(orvinta::chararrtostr(array.get(), row.n), row.expected) << "n " << row.n;
    // Into a caller's field: exactly its characters written, none beyond.
    std::string field(row.n + 1, '#');
    orvinta::chararrtostr(array.get(), std::span<char>(field.data(), row.n));
    EXPECT_EQ(field, row.expected + "#") << "field of " << row.n;
  }
  EXPECT_EQ(orvinta::chararrtostr(nullptr, 4), "    ");
  std::string blanked = "xyz#";
  orvinta::chararrtostr(nullptr, std::span<char>(blanked.data(), 3));
  EXPECT_EQ(blanked, "   #");
  // A C string shorter than n: the padding comes from the field, not the array.
  EXPECT_EQ(orvinta::chararrtostr("ab", 6), "ab    ");
}

// Fields of every size up to 40 (read eight characters at a time from 8
// on) and texts of every length in them, ending at a NUL or filling the
// field without one: the array holds exactly the text (and its NUL), so
// AddressSanitizer reports any read beyond it, and nothing is written
// beyond the field.
TEST(CharArrToStr, EveryFieldSizeAndTextLength) {
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t length = 0; length <= n; ++length) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
      const auto array = exact_array(length < n ? text + '\0' : text);
      std::string field(n + 1, '#');
      orvinta::chararrtostr(array.get(), std::span<char>(field.data(), n));
      EXPECT_EQ(field, text + std::string(n - length, ' ') + "#") << "field " << n << ", text " << length;
    }
  }
}

TEST(StrToCharArr, WritesExactlyNCharactersWithoutTerminator) {
  const struct {
    const char* text;
    std::size_t n;
    const char* expected;
  } kCases[] = {
      {"ABC", 5, "ABC  "},
      {"ABCDEFG", 5, "ABCDE"},
      {"", 3, "   "},
      {"XYZ", 0, ""},
  };
  for (const auto& row : kCases) {
    std::string buffer(row.n + 2, '#');
    orvinta::strtochararr(row.text, buffer.data(), row.n);
    EXPECT_EQ(buffer, std::string(row.expected) + "##") << "text \"" << row.text << "\" n " << row.n;
  }
  orvinta::strtochararr("ABC", nullptr, 3);  // skipped
}

TEST(FieldEdits, BlanksZeroesUppercaseAndBlankRemoval) {
  std::string dtg = " 1 2 ";
  orvinta::blanktozerochar(dtg);
  EXPECT_EQ(dtg, "01020");

  // Letters a-z only: bytes above 127 (negative as signed char) and the
  // neighbours of the letters stay.
  EXPECT_EQ(orvinta::touppercase("jan feb-dec `az{ \xE4\xFF\xE0"), "JAN FEB-DEC `AZ{ \xE4\xFF\xE0");
  EXPECT_EQ(orvinta::touppercase(std::string("a\0b", 3)), std::string("A\0B", 3));

  const struct {
    const char* text;
    std::size_t outSize;
    const char* expected;
  } kCases[] = {
      {" 12 / 34 /56 ", 20, "12/34/56            "},
      {"A B C D E F", 4, "ABCD"},
      {"      ", 3, "   "},
      {"2024/ 01", 0, ""},
  };
  for (const auto& row : kCases) {
    std::string out(row.outSize + 2, ' ');
    out[row.outSize] = out[row.outSize + 1] = '#';
    orvinta::remspaceslashchars(row.text, std::span<char>(out.data(), row.outSize));
    EXPECT_EQ(out, std::string(row.expected) + "##") << "text \"" << row.text << "\"";
  }
}

TEST(KeywordLines, FindTheValue) {
  const struct {
    const char* line;
    const char* value;
  } kCases[] = {
      {"TIMCON = tcon.dat", "tcon.dat"},
      {"TIMFIL=Data/TCon.DAT   ", "Data/TCon.DAT"},
      {"TIMCON: ../up/time.txt", "../up/time.txt"},
      {"TIMFIL tcon.dat", "tcon.dat"},
      {"  TIMCON   =   'My Dir/t con.dat'  ", "My Dir/t con.dat"},
      {"TIMFIL = \"quoted name\" trailing", "quoted name"},
      {"TIMCON = 'unclosed name  ", "unclosed name"},
      {"TIMCON", ""},
      {"TIMCON =   ", ""},
      {"TIMFIL\t=\tTabbed.dat", "Tabbed.dat"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(std::string("line \"") + row.line + "\"");
    const std::string name = orvinta::getinputfilename(row.line);
    ASSERT_EQ(name.size(), 512u);
    EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), row.value);
    const std::string value = orvinta::getinputstr(row.line);
    EXPECT_EQ(value.size(), std::strlen(row.line));
    EXPECT_EQ(value.substr(0, std::strlen(row.value)), row.value);
    EXPECT_EQ(value.find_first_not_of(' ', std::strlen(row.value)), std::string::npos);
  }

  const struct {
    const char* line;
    std::optional<double> value;
  } kReals[] = {
      {"STEP = 1.5D0", 1.5},        {"STEP: -2e3", -2000.0},           {"STEP =    ", 0.0},
      {"STEP = 'x'", std::nullopt}, {"STEP = 1.5 days", std::nullopt},
  };
  for (const auto& row : kReals) {
    EXPECT_EQ(orvinta::inputstrtoreal(row.line), row.value) << "line \"" << row.line << "\"";
  }
}

TEST(GetSoftwareInfo, WritesNamedTextTerminatedWithinTheBuffer) {
  char buffer[128 + 4];
  std::memset(buffer, '#', sizeof buffer);
  orvinta::getsoftwareinfo("Vellamor", buffer, 128, "1.2.3", "2024-05-06");
  const std::string expected = "Vellamor 1.2.3 built 2024-05-06";
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  EXPECT_EQ(std::string(buffer + expected.size(), 127 - expected.size()),
            std::string(127 - expected.size(), ' '));
  EXPECT_EQ(buffer[127], '\0');
  EXPECT_EQ(std::string(buffer + 128, 4), "####");

  // Cut to the buffer; the NUL still in the last place.
  char small[10 + 1];
  std::memset(small, '#', sizeof small);
  orvinta::getsoftwareinfo("Vellamor  ", small, 10, "1.2.3", "2024-05-06");
  EXPECT_EQ(std::string(small, 10), std::string("Vellamor ") + '\0');
  EXPECT_EQ(small[10], '#');

  char single = '#';
  orvinta::getsoftwareinfo("Vellamor", &single, 1);
  EXPECT_EQ(single, '\0');
  orvinta::getsoftwareinfo("Vellamor", &single, 0);
  orvinta::getsoftwareinfo("Vellamor", nullptr, 128);

  // The base library's own version and build date.
  orvinta::getsoftwareinfo("Orvinta", buffer);
  EXPECT_EQ(std::string(buffer, 8), "Orvinta ");
  EXPECT_NE(std::string(buffer, 127).find(" built "), std::string::npos);
  EXPECT_EQ(buffer[127], '\0');
}

TEST(NamedMutex, OneObjectPerNameAcrossThreads) {
  std::mutex& card = orvinta::namedmutex("cs_card6p");
  const std::string sameName = std::string("cs_") + "card6p";
  EXPECT_EQ(&orvinta::namedmutex(sameName), &card);
  EXPECT_NE(&orvinta::namedmutex("cs_updatetcon"), &card);
  EXPECT_NE(&orvinta::namedmutex(""), &card);

  std::vector<std::mutex*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      for (int round = 0; round < 100; ++round) orvinta::namedmutex("other" + std::to_string(round));
      seen[i] = &orvinta::namedmutex("shared-by-threads");
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<std::mutex*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen.front(), &orvinta::namedmutex("shared-by-threads"));
  std::lock_guard lock(card);  // usable as a mutex
}

}  // namespace
