// A forked child takes buffers from the process-wide pool while a thread of
// its parent held the pool's lock at the fork. The case forks in a process of
// its own (a death test's, started afresh).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "plexa/Plexa.h"
#include "support/ForkWhileHeld.h"
#include "vessa/ForkSafeMutex.h"

namespace {

void takeAndReturnABuffer() { plexa::Plexa::putPacketBuffer(plexa::Plexa::getEmptyPacketBuffer()); }

TEST(ForkedPool, AChildTakesABufferWhileAThreadOfItsParentHeldThePoolsLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        takeAndReturnABuffer();
        auto* lock = vessa::ForkSafeMutex::find("plexa buffer pool");
        if (lock == nullptr) std::_Exit(2);
        const std::string problem = testsupport::forkWhileHeld(
            {lock->native_handle()},
            [&](const std::function<void()>& holding) {
              std::lock_guard held(*lock);
              holding();
            },
            &takeAndReturnABuffer);
        if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
