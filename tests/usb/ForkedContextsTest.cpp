// A forked child makes a libusb context while a thread of its parent was
// inside libusb_init or libusb_exit at the fork. The case forks in a process
// of its own (a death test's, started afresh).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "support/ForkWhileHeld.h"
#include "usb/Contexts.h"
#include "vessa/ForkSafeMutex.h"

namespace {

void makeAndEndAContext() {
  libusb_context* context = nullptr;
  if (usb::initContext(&context) != 0) std::_Exit(3);
  usb::exitContext(context);
}

TEST(ForkedContexts, AChildMakesAContextWhileAThreadOfItsParentWasMakingOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        makeAndEndAContext();
        auto* lock = vessa::ForkSafeMutex::find("libusb contexts");
        if (lock == nullptr) std::_Exit(2);
        const std::string problem = testsupport::forkWhileHeld(
            {lock->native_handle()},
            [&](const std::function<void()>& holding) {
              std::lock_guard held(*lock);
              holding();
            },
            &makeAndEndAContext);
        if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
