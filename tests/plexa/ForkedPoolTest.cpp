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
#include "support/RunAlone.h"
#include "vessa/ForkSafeMutex.h"

namespace {

void takeAndReturnABuffer() { plexa::Plexa::putPacketBuffer(plexa::Plexa::getEmptyPacketBuffer()); }

TEST(ForkedPool, AChildTakesABufferWhileAThreadOfItsParentHeldThePoolsLock) {
  testsupport::runAlone(
      [] { return testsupport::forkWhileEnrolledLockHeld("plexa buffer pool", &takeAndReturnABuffer); });
}

}  // namespace
