#pragma once

// Runs a scenario in a process of its own (a death test's child, started
// afresh): for what happens once per process, such as its end, or what a
// fork leaves behind. The test passes when the scenario returns an empty
// text, and fails with the text it returns otherwise.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

inline void runAlone(const std::function<std::string()>& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problem = scenario();
        if (!problem.empty()) {
          std::fprintf(stderr, "%s\n", problem.c_str());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace testsupport
