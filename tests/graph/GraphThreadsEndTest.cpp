// A graph that nothing destroys (an interpreter that keeps it to its end):
// the process's end stops its runner.

#include <gtest/gtest.h>

#include "graph/EventFilterGraph.h"
#include "support/ThreadsAtTheEnd.h"

namespace {

TEST(GraphThreadsAtTheEnd, TheProcessEndStopsTheRunnerOfAGraphThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] {
    auto* graph = new graph::EventFilterGraph;
    if (!graph->start()) std::_Exit(3);
  });
}

}  // namespace
