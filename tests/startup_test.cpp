// SPDX-License-Identifier: BSD-3-Clause
// Start-up and information exports, and the FK constant sets they sit on.
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "palundra/palundra.h"
#include "vellamor/vellamor.h"

namespace {

TEST(VellamorInit, ReturnsZeroOnEveryCall) {
  for (int call = 0; call < 3; ++call) EXPECT_EQ(VellamorInit(), 0) << "call " << call;
}

TEST(VellamorGetInfo, NamesLibraryVersionAndBuildDateWithin128) {
  char info[128 + 4];
  std::memset(info, '#', sizeof info);
  VellamorGetInfo(info);
  EXPECT_EQ(info[127], '\0');
  EXPECT_EQ(std::string(info + 128, 4), "####");
  const std::string text(info, 127);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(Vellamor \d+\.\d+\.\d+ built \d{4}-\d\d-\d\d *)"))) << text;
  VellamorGetInfo(nullptr);  // skipped
}

TEST(GetFK, HandlesAddressTheCatalogueSets) {
  int64_t fk4 = -1;
  int64_t fk5 = -1;
  palundra::getfk(4, fk4);
  palundra::getfk(5, fk5);
  ASSERT_NE(fk4, 0);
  ASSERT_NE(fk5, 0);
  EXPECT_NE(fk4, fk5);
  // The magnitudes of each set; the sidereal tests check the angles they give.
  const struct {
    int64_t handle;
    double c1, c2, theta0;
  } kSets[] = {
      {fk4, 1.72027915249492e-2, 5.0641e-15, 1.7321306036387},
      {fk5, 1.72027916940704e-2, 5.0755e-15, 1.7321343856509},
  };
  for (const auto& expected : kSets) {
    const auto* set = reinterpret_cast<const double*>(static_cast<intptr_t>(expected.handle));
    EXPECT_NEAR(set[0], expected.c1, 1e-15);      // rad/day beyond one turn
    EXPECT_NEAR(set[1], expected.c2, 1e-19);      // rad/day^2
    EXPECT_NEAR(set[2], expected.theta0, 1e-13);  // rad at 1969-12-31 00:00
  }
  for (const int32_t selector : {0, 3, 6, -5, 45}) {
    int64_t handle = -1;
    palundra::getfk(selector, handle);
    EXPECT_EQ(handle, 0) << "selector " << selector;
  }
}

}  // namespace
