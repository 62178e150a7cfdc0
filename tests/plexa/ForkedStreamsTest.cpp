// A forked child starts and stops a board's stream while a thread of its
// parent held the list of running streams at the fork. The case forks in a
// process of its own (a death test's, started afresh).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "plexa/PacketQueue.h"
#include "plexa/ReaderWriterThread.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"

namespace {

// Its start enlists it in the list, its stop takes it out again.
void startAndStopAStream() {
  plexa::PacketQueue outgoing;
  plexa::ReaderWriterThread stream("plexa::ForkedStreamsTest", outgoing);
  stream.start([] { std::this_thread::yield(); });
  stream.stop();
}

TEST(ForkedStreams, AChildStartsAndStopsAStreamWhileAThreadOfItsParentHeldTheListOfStreams) {
  testsupport::runAlone(
      [] { return testsupport::forkWhileEnrolledLockHeld("reader/writer threads", &startAndStopAStream); });
}

}  // namespace
