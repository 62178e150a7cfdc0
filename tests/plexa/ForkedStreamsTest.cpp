// A forked child sends what its streams queued, as its end does, while a
// thread of its parent held the list of running streams at the fork. The
// case forks in a process of its own (a death test's, started afresh).

#include <gtest/gtest.h>

#include "plexa/ReaderWriterThread.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"

namespace {

// The child starts no stream of its own: a thread started after a fork of a
// process with threads ends the child under ThreadSanitizer.
TEST(ForkedStreams, AChildSendsEveryQueueWhileAThreadOfItsParentHeldTheListOfStreams) {
  testsupport::runAlone(
      [] { return testsupport::forkWhileEnrolledLockHeld("reader/writer threads", &plexa::sendEveryQueue); });
}

}  // namespace
