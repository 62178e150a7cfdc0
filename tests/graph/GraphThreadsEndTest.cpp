// A graph that nothing destroys (an interpreter that keeps it to its end):
// the process's end stops its runner, leaves a destroyed graph alone and lets
// none start after it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/EventFilterGraph.h"
#include "support/ThreadsAtTheEnd.h"

namespace {

TEST(GraphThreadsAtTheEnd, TheProcessEndStopsTheRunnerOfAGraphThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] {
    auto* graph = new graph::EventFilterGraph;
    if (!graph->start()) std::_Exit(3);
  });
}

TEST(GraphThreadsAtTheEnd, TheProcessEndLeavesAGraphThatWasDestroyedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([] {
    auto graph = std::make_unique<graph::EventFilterGraph>();
    if (!graph->start()) std::_Exit(3);
    graph.reset();
  });
}

TEST(GraphThreadsAtTheEnd, AGraphStartedAfterTheProcessEndIsRefusedAndStartsNoRunner) {
  testsupport::expectNothingStartsAfterTheEnd([] {},
                                              [] {
                                                auto* graph = new graph::EventFilterGraph;
                                                return graph->start() ? std::string("the graph started")
                                                                      : std::string();
                                              });
}

}  // namespace
