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
#include "support/RunAlone.h"
#include "usb/Contexts.h"
#include "vessa/ForkSafeMutex.h"

namespace {

void makeAndEndAContext() {
  libusb_context* context = nullptr;
  if (usb::initContext(&context) != 0) std::_Exit(3);
  usb::exitContext(context);
}

TEST(ForkedContexts, AChildMakesAContextWhileAThreadOfItsParentWasMakingOne) {
  testsupport::runAlone(
      [] { return testsupport::forkWhileEnrolledLockHeld("libusb contexts", &makeAndEndAContext); });
}

}  // namespace
