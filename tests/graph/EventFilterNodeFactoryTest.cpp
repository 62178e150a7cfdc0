// The node factory is never destroyed: a graph that a thread of the
// embedding changes while the program exits still finds its node builders.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "graph/EventFilterNodeFactory.h"
#include "support/ExitWhileBusy.h"

namespace {

TEST(EventFilterNodeFactory, IsThereForAThreadThatBuildsNodesWhileTheProgramExits) {
  testsupport::exitWhileBusy([] {
    graph::EventFilterNodeFactory::getInstance().registerNodeBuilder(
        "graph::ExitTestNode", [] { return std::unique_ptr<vessa::NodeInterface>(); });
    static std::atomic<bool> begun{false};
    std::thread([] {
      for (;;) {
        (void)graph::EventFilterNodeFactory::getInstance().buildEventFilterNode("graph::ExitTestNode");
        begun = true;
        testsupport::countTurn();
      }
    }).detach();
    while (!begun.load()) std::this_thread::yield();
  });
}

}  // namespace
