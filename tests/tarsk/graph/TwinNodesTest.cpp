// The member select and the event type filter over the tarsk output events:
// which events a whitelist on a member name passes, and the kinds the type
// filter knows.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "morvic/event/Events.h"
#include "tarsk/event/Events.h"

namespace tarsk::event {
namespace {

using graph::nodes::BasicSourceNode;
using graph::nodes::BufferSinkNode;

// One event of every output kind, each with the given value in every member.
std::vector<OutputEvent> everyKind(std::uint8_t v) {
  // The events stand in the order of the variant's alternatives, so each one's position equals the
  // index that kindsOf reports. Flags get v != 0, and the weight needs the cast because braces
  // refuse a narrowing conversion to a signed byte.
  return {Spike{v, v, v, v, v},
          DvsEvent{v != 0, v, v, v},
          InputInterfaceEvent{v, v != 0},
          NeuronValue{v, v != 0, v},
          BiasValue{v, v != 0, v},
          WeightValue{v, v != 0, static_cast<std::int8_t>(v)},
          RegisterValue{v, v, v, v},
          MemoryValue{v, v, v, v},
          BistValue{v, v, v, v, v, v, v, v},
          ProbeValue{v, v},
          ReadoutValue{v}};
}

// Reduces events to their variant indexes, so an expectation can name both which kinds passed and
// in what order.
std::vector<std::size_t> kindsOf(const std::vector<OutputEvent>& events) {
  std::vector<std::size_t> kinds;
  for (const auto& e : events) kinds.push_back(e.index());
  return kinds;
}

// Wires source, node under test and sink into a chain for any node type that has getInput,
// addDestination and apply.
template <class Node>
struct Bench {
  Bench() {
    source.addDestination(node.getInput());
    node.addDestination(sink.getInput());
  }
  // Nothing reaches the sink until apply moves the written events through the node. Tests call
  // this repeatedly on one bench and expect just the latest batch, so they rely on getEvents
  // handing over what arrived since the previous call.
  std::vector<OutputEvent> pass(std::vector<OutputEvent> events) {
    source.write(std::move(events));
    node.apply();
    return sink.getEvents();
  }
  BasicSourceNode<OutputEvent> source;
  Node node;
  BufferSinkNode<OutputEvent> sink;
};

struct SelectCase {
  const char* name;
  // Entries are bytes, so only member values from 0 to 255 can be listed.
  std::vector<unsigned char> whiteList;
  const char* member;
  std::uint8_t value;
  // Variant indexes in input order; an empty list means that nothing may pass.
  std::vector<std::size_t> passingKinds;
};

class MemberSelect : public ::testing::TestWithParam<SelectCase> {};

// An event passes if it has a member of exactly that name and its value is listed. Kinds lacking
// the member are dropped: with "layer" and 3, NeuronValue is blocked although all its numbers are
// 3. A name in another case or spelling matches no kind, an empty list passes nothing, and a
// repeated entry does not repeat an event.
TEST_P(MemberSelect, PassesTheKindsWhoseMemberOfThatNameIsListed) {
  Bench<graph::nodes::MemberSelectNode<OutputEvent>> bench;
  bench.node.setWhiteList(GetParam().whiteList, GetParam().member);
  EXPECT_EQ(kindsOf(bench.pass(everyKind(GetParam().value))), GetParam().passingKinds);
}

// Kinds: 0 Spike, 1 DvsEvent, 2 InputInterfaceEvent, 3 NeuronValue,
// 4 BiasValue, 5 WeightValue, 6 RegisterValue, 7 MemoryValue, 8 BistValue,
// 9 ProbeValue, 10 ReadoutValue.
INSTANTIATE_TEST_SUITE_P(Cases, MemberSelect,
                         ::testing::Values(SelectCase{"layer", {3}, "layer", 3, {0, 1, 6, 7, 8}},
                                           SelectCase{"otherLayer", {3}, "layer", 4, {}},
                                           SelectCase{"kill", {1}, "kill", 1, {3, 4, 5}},
                                           SelectCase{"value", {5}, "value", 5, {2, 9, 10}},
                                           SelectCase{
                                               "timestampOnlyWhereReflected", {0}, "timestamp", 0, {0, 6, 7}},
                                           SelectCase{"camelCaseName", {2}, "wordPart", 2, {8}},
                                           SelectCase{"snakeCaseFormIsNoName", {2}, "word_part", 2, {}},
                                           SelectCase{"caseMatters", {3}, "Layer", 3, {}},
                                           SelectCase{"emptyList", {}, "layer", 0, {}},
                                           SelectCase{"duplicates", {3, 3, 7}, "core", 7, {9}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemberSelectTest, ComparesWideAndSignedMembersByValue) {
  Bench<graph::nodes::MemberSelectNode<OutputEvent>> bench;
  // Cut to a byte, 256 would become 0 and both spikes would pass; one result shows that the full
  // value is compared.
  bench.node.setWhiteList({0}, "feature");
  EXPECT_EQ(bench.pass({Spike{0, 256, 0, 0, 0}, Spike{0, 0, 0, 0, 0}}).size(), 1u);
  // As a byte, -1 would read as 255. Only one of the two states may pass, so the sign has to
  // survive the comparison.
  bench.node.setWhiteList({255}, "neuron_state");
  EXPECT_EQ(kindsOf(bench.pass({NeuronValue{0, false, -1}, NeuronValue{0, false, 255}})),
            (std::vector<std::size_t>{3}));
  // A weight is a signed byte and ends at 127, so a listed value from 128 to 255 can never match
  // one.
  bench.node.setWhiteList({255}, "weight");
  EXPECT_TRUE(bench.pass({WeightValue{0, false, -1}}).empty());
  bench.node.setWhiteList({127}, "weight");
  EXPECT_EQ(bench.pass({WeightValue{0, false, 127}}).size(), 1u);
  // After a reset all eleven kinds pass, even those without a weight member, unlike an empty
  // whitelist, which blocks everything.
  bench.node.reset();
  EXPECT_EQ(bench.pass(everyKind(9)).size(), 11u);
}

TEST(EventTypeFilterTest, KnowsTheVariantAndItsElevenKindsByQualifiedName) {
  graph::nodes::EventTypeFilterNode<OutputEvent> filter;
  // The variant's own name comes first, then its kinds in the order of their indexes; the
  // comparison checks this order too.
  const std::vector<std::string> expected{
      "tarsk::event::OutputEvent",         "tarsk::event::Spike",         "tarsk::event::DvsEvent",
      "tarsk::event::InputInterfaceEvent", "tarsk::event::NeuronValue",   "tarsk::event::BiasValue",
      "tarsk::event::WeightValue",         "tarsk::event::RegisterValue", "tarsk::event::MemoryValue",
      "tarsk::event::BistValue",           "tarsk::event::ProbeValue",    "tarsk::event::ReadoutValue"};
  const auto& available = filter.getAvailableTypes();
  EXPECT_EQ((std::vector<std::string>{available.begin(), available.end()}), expected);
  try {
    // Names must be qualified, and an unknown one raises at once instead of leaving a filter that
    // passes nothing.
    filter.setDesiredType("Spike");
    FAIL() << "a bare record name is refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The desired type: \"Spike\" is unknown!");
  }
}

TEST(EventTypeFilterTest, PassesOnlyTheChosenKind) {
  Bench<graph::nodes::EventTypeFilterNode<OutputEvent>> bench;
  bench.node.setDesiredType("tarsk::event::BistValue");
  EXPECT_EQ(kindsOf(bench.pass(everyKind(1))), (std::vector<std::size_t>{8}));
  // Choosing the variant's own name lets every kind through, and it replaces the earlier choice on
  // the same node.
  bench.node.setDesiredType("tarsk::event::OutputEvent");
  EXPECT_EQ(bench.pass(everyKind(1)).size(), 11u);
}

TEST(MemberSelectTest, MorvicSelectsByTheChipTimeItReflects) {
  namespace m = morvic::event;
  // The chain is built by hand because Bench is fixed to the tarsk output events.
  graph::nodes::MemberSelectNode<m::OutputEvent> select;
  BasicSourceNode<m::OutputEvent> source;
  BufferSinkNode<m::OutputEvent> sink;
  source.addDestination(select.getInput());
  select.addDestination(sink.getInput());
  select.setWhiteList({0}, "timestamp");
  // The second time would be 0 if cut to a byte, so 256 must select nothing. At time 0 the eight
  // kinds given a time pass, whereas the same selection on tarsk events passes just kinds 0, 6 and
  // 7. The last three kinds are given no time and pass in neither round.
  for (std::uint32_t time : {0u, 256u}) {
    source.write({m::Spike{1, 1, 1, 1, time}, m::DvsEvent{true, 1, 1, 1, time},
                  m::InputInterfaceEvent{1, true, time}, m::NeuronValue{1, true, 1, time},
                  m::BiasValue{1, true, 1, time}, m::WeightValue{1, true, 1, time},
                  m::RegisterValue{1, 1, 1, time}, m::MemoryValue{1, 1, 1, time}, m::BistValue{},
                  m::ProbeValue{}, m::ReadoutValue{}});
    select.apply();
    std::vector<std::size_t> kinds;
    for (const auto& e : sink.getEvents()) kinds.push_back(e.index());
    EXPECT_EQ(kinds,
              time == 0 ? (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}) : std::vector<std::size_t>{})
        << time;
  }
}

}  // namespace
}  // namespace tarsk::event
