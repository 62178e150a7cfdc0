// The neuron select over helvo1 events between a source and a buffer sink.

#include <gtest/gtest.h>

#include <vector>

#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Helvo1NeuronSelectNode.h"
#include "helvo1/Helvo1Events.h"

namespace helvo1 {
namespace {

using graph::nodes::BasicSourceNode;
using graph::nodes::BufferSinkNode;
using graph::nodes::Helvo1NeuronSelectNode;

// Wires a source, the neuron select and a sink in a row and pushes batches of events through them.
// The constructor connects the chain, and pass queues the batches, runs the node once and returns
// what reached the sink. Node settings last between passes, so a test can change them and send the
// same events again.
struct Bench {
  Bench() {
    source.addDestination(node.getInput());
    node.addDestination(sink.getInput());
  }
  std::vector<Helvo1Event> pass(std::vector<std::vector<Helvo1Event>> batches) {
    for (auto& batch : batches) source.write(std::move(batch));
    // One apply must work through each queued batch, since a test sends three and expects matches
    // from the first and the last.
    node.apply();
    // Reading also empties the sink; otherwise a later pass would return earlier events as well.
    return sink.getEvents();
  }
  BasicSourceNode<Helvo1Event> source;
  Helvo1NeuronSelectNode<Helvo1Event> node;
  BufferSinkNode<Helvo1Event> sink;
};

// The fields are chip, core, neuron and timestamp. The global id is chip * 1024 + core * 256 +
// neuron, here 1024 + 512 + 5 = 1541; the neighbour is 1542 and the other chip's spike 517.
const Helvo1Event chosen = Spike{1, 2, 5, 10};
const Helvo1Event neighbour = Spike{1, 2, 6, 11};
const Helvo1Event otherChip = Spike{0, 2, 5, 12};
const Helvo1Event wrap = TimestampWrapEvent{13};

TEST(Helvo1NeuronSelectNode, PassesEverythingUntilNeuronsAreSetAndAfterReset) {
  Bench bench;
  const std::vector<Helvo1Event> mixed{chosen, wrap, neighbour};
  EXPECT_EQ(bench.pass({mixed}), mixed);
  // An empty list is a filter that matches nothing, unlike reset, which removes the filter.
  bench.node.setNeurons({});
  EXPECT_TRUE(bench.pass({mixed}).empty());
  bench.node.reset();
  EXPECT_EQ(bench.pass({mixed}), mixed);
}

TEST(Helvo1NeuronSelectNode, PassesOnlyTheListedGlobalNeuronsAndNoWraps) {
  Bench bench;
  // Id 7 matches no event, and listing 1541 twice must not duplicate its spikes.
  bench.node.setNeurons({7, 1541, 1541});
  EXPECT_EQ(bench.pass({{chosen, neighbour}, {otherChip, wrap}, {chosen}}),
            (std::vector<Helvo1Event>{chosen, chosen}));
}

TEST(Helvo1NeuronSelectNode, TheFactoryBuildsItByName) {
  auto node = graph::EventFilterNodeFactory::getInstance().buildEventFilterNode("Helvo1NeuronSelect");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<Helvo1NeuronSelectNode<Helvo1Event>*>(node.get()), nullptr);
}

}  // namespace
}  // namespace helvo1
