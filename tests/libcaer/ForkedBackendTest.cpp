// A forked child looks up the installed backend while a thread of its parent
// held the backend's lock at the fork. The case forks in a process of its own
// (a death test's, started afresh).

#include <gtest/gtest.h>

#include "libcaer/Backend.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"

namespace {

// What every open and discovery does first, and what a test's install does.
void lookUpAndInstallTheBackend() { libcaer::backend::install(libcaer::backend::installed()); }

TEST(ForkedBackend, AChildLooksUpTheBackendWhileAThreadOfItsParentHeldItsLock) {
  testsupport::runAlone(
      [] { return testsupport::forkWhileEnrolledLockHeld("libcaer backend", &lookUpAndInstallTheBackend); });
}

}  // namespace
