// SPDX-License-Identifier: BSD-3-Clause
// A saved table loads back to the same records, to the precision of the
// columns, and saving it again gives the same bytes.
//
// The load goes through the C export TConLoadFile, looked up at run time so
// that this program also builds in a tree without the file reader; there
// the test is skipped and says so.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

using vellamor::Tconstrecord;
using vellamor_test::TempDir;
using vellamor_test::read_file;

using LoadFunction = int32_t (*)(const char*);

LoadFunction find_loader() { return reinterpret_cast<LoadFunction>(dlsym(RTLD_DEFAULT, "TConLoadFile")); }

std::string name_field(const std::string& path) {
  std::string field(512, ' ');
  field.replace(0, path.size(), path);
  return field;
}

// Whole days from 1956 to 2049 with values that fit their columns, and the
// cases that decide whether the second save repeats the first: negative
// zeros, negative values that round to zero, a TAI-UTC a hair below whole.
std::vector<Tconstrecord> table_to_save() {
  std::mt19937_64 random(5417);
  std::uniform_int_distribution<int> day(2192, 36525);  // 1956-01-01 .. 2049-12-31
  std::uniform_int_distribution<int> tai(-99, 999);
  std::uniform_real_distribution<double> ut1(-9.99999, 99.99999), rate(-9.999, 99.999), polar(-9.9999, 99.9999);
  std::set<int> days{2192, 36525, 18263};
  while (days.size() < 300) days.insert(day(random));
  std::vector<Tconstrecord> records;
  for (int d : days) {
    records.push_back({static_cast<double>(d), static_cast<double>(tai(random)), ut1(random),
                       rate(random) * 0.001, polar(random), polar(random)});
  }
  records[0] = {records[0].ds50UTC, 36.9999999999996, -0.0, -0.0, -0.0, -0.0};
  records[1] = {records[1].ds50UTC, -0.0, -0.000001, -0.0000001, -0.00001, 0.0};
  records[2] = {records[2].ds50UTC, 0.0, 0.0, 0.0, 0.0, -0.00004};
  return records;
}

class RoundTrip : public testing::Test {
 protected:
  void SetUp() override { vellamor::cleartcon(); }
  void TearDown() override { vellamor::cleartcon(); }
  TempDir dir_;
};

TEST_F(RoundTrip, SaveLoadSaveGivesTheSameRecordsAndBytes) {
  const LoadFunction load = find_loader();
  if (load == nullptr) GTEST_SKIP() << "TConLoadFile is not in this build (the file reader is not merged)";

  const std::vector<Tconstrecord> original = table_to_save();
  vellamor::updatetconarr(original);
  const std::string first = dir_.file("first.txt");
  const std::string second = dir_.file("second.txt");
  ASSERT_EQ(TConSaveFile(name_field(first).c_str(), 0, 0), 0);

  vellamor::cleartcon();
  ASSERT_EQ(load(name_field(first).c_str()), 0);
  const std::vector<Tconstrecord> loaded = vellamor::tconsnapshot();
  ASSERT_EQ(loaded.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    const Tconstrecord& want = original[i];
    const Tconstrecord& got = loaded[i];
    SCOPED_TRACE(testing::Message() << "record " << i + 1 << " at ds50 " << want.ds50UTC);
    EXPECT_EQ(got.ds50UTC, want.ds50UTC);
    EXPECT_EQ(got.taiMinusUTC, std::round(want.taiMinusUTC));
    EXPECT_NEAR(got.ut1MinusUTC, want.ut1MinusUTC, 0.5e-5 + 1e-12);
    EXPECT_NEAR(got.ut1Rate, want.ut1Rate, 0.5e-6 + 1e-15);
    EXPECT_NEAR(got.polarX, want.polarX, 0.5e-4 + 1e-12);
    EXPECT_NEAR(got.polarY, want.polarY, 0.5e-4 + 1e-12);
    // The fixed-point columns carry the sign, also of a zero.
    EXPECT_EQ(std::signbit(got.ut1MinusUTC), std::signbit(want.ut1MinusUTC));
    EXPECT_EQ(std::signbit(got.ut1Rate), std::signbit(want.ut1Rate));
    EXPECT_EQ(std::signbit(got.polarX), std::signbit(want.polarX));
    EXPECT_EQ(std::signbit(got.polarY), std::signbit(want.polarY));
  }

  ASSERT_EQ(TConSaveFile(name_field(second).c_str(), 0, 0), 0);
  EXPECT_EQ(read_file(second), read_file(first));
}

}  // namespace
