// A node that nothing destroys (an interpreter that keeps it to its end):
// the process's end stops its receiving and dispatching threads.

#include <gtest/gtest.h>

#include "ruvex/RuvexNode.h"
#include "support/Endpoints.h"
#include "support/ThreadsAtTheEnd.h"

namespace {

TEST(NodeThreadsAtTheEnd, TheProcessEndStopsTheThreadsOfAHubThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] {
    new ruvex::RuvexNode<ruvex::Puller, ruvex::Publisher>(testsupport::freeEndpoint(),
                                                          testsupport::freeEndpoint(), 1);
    testsupport::awaitZeroMqThreads(2);
  });
}

TEST(NodeThreadsAtTheEnd, TheProcessEndStopsTheThreadsOfAClientThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] {
    new ruvex::RuvexNode<ruvex::Subscriber, ruvex::Pusher>(testsupport::freeEndpoint(),
                                                           testsupport::freeEndpoint(), 2);
    testsupport::awaitZeroMqThreads(2);
  });
}

}  // namespace
