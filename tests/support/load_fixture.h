// SPDX-License-Identifier: BSD-3-Clause
// A test fixture for loads: every test starts and ends with an empty
// timing-constants table and the default 6P card, so that what a load left
// behind is all a test sees.
#ifndef VELLAMOR_TESTS_LOAD_FIXTURE_H
#define VELLAMOR_TESTS_LOAD_FIXTURE_H

#include <gtest/gtest.h>

#include <mutex>

#include "files/card6p_lock.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor_test {

class EmptyTableAndCard : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    vellamor::cleartcon();
    std::lock_guard lock(vellamor::detail::card6p_mutex());
    vellamor::gcard6p = vellamor::Inputcard6p{};
  }
};

}  // namespace vellamor_test

#endif  // VELLAMOR_TESTS_LOAD_FIXTURE_H
