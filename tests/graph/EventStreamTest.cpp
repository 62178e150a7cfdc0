// The event stream: the streaming node's frames on the wire, the receiving
// node's parsing of what arrives (including frames of the wrong shape), and
// the two nodes together.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>

#include "graph/nodes/ZMQEventParser.h"
#include "graph/nodes/ZMQReceivingNode.h"
#include "graph/nodes/ZMQStreamingNode.h"
#include "ostrel/Event.h"
#include "support/Endpoints.h"

namespace {

using namespace graph::nodes;
using Batch = std::shared_ptr<std::vector<ostrel::Event>>;
using std::chrono::milliseconds;
using testsupport::freeEndpoint;

// One record as the stream carries it: kind 1, row 2, column 3, layer 4 (u64
// each), timestamp 5, polarity 6 (u32 each), little-endian.
const std::string oneEventBytes(
    "\x01\0\0\0\0\0\0\0"
    "\x02\0\0\0\0\0\0\0"
    "\x03\0\0\0\0\0\0\0"
    "\x04\0\0\0\0\0\0\0"
    "\x05\0\0\0"
    "\x06\0\0\0",
    40);
const ostrel::Event oneEvent{1, 2, 3, 4, 5, 6};
// How long a test waits for a message it expects.
constexpr milliseconds due{5000};

Batch batchOf(std::vector<ostrel::Event> events) {
  return std::make_shared<std::vector<ostrel::Event>>(events);
}

std::string bytesOf(const zmq::message_t& frame) { return frame.to_string(); }

// A bare subscriber, connected and given time to see the publisher.
struct RawSubscriber {
  explicit RawSubscriber(const std::string& endpoint) : socket(context, zmq::socket_type::sub) {
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::subscribe, "");
    socket.connect(endpoint);
  }

  // The frames of the next message, or nothing within `wait`: short where
  // nothing should come, long where a message is due on a loaded machine.
  std::vector<std::string> receive(milliseconds wait = milliseconds(200)) {
    socket.set(zmq::sockopt::rcvtimeo, static_cast<int>(wait.count()));
    std::vector<std::string> frames;
    zmq::message_t frame;
    while (socket.recv(frame)) {
      frames.push_back(bytesOf(frame));
      if (!frame.more()) break;
    }
    return frames;
  }

  zmq::context_t context;
  zmq::socket_t socket;
};

// A streaming node with its input channel and a subscriber that receives what
// it sends. PUB drops what it sends before the subscription is through, so
// the fixture sends probes until one arrives.
struct StreamFixture {
  StreamFixture() : endpoint(freeEndpoint()) {
    node.setStreamerEndpoint(endpoint);
    subscriber.emplace(endpoint);
    for (int attempt = 0; attempt < 100; ++attempt) {
      send(batchOf({}));
      node.apply();
      if (!subscriber->receive().empty()) break;
    }
    while (!subscriber->receive().empty()) {
    }
  }

  void send(Batch batch) { input->send(std::move(batch)); }

  std::string endpoint;
  ZMQStreamingNode<ostrel::Event> node;
  std::shared_ptr<vessa::Channel<Batch>> input =
      vessa::detail::channelOf<Batch>(node.getInputChannel()).lock();
  std::optional<RawSubscriber> subscriber;
};

TEST(ZMQStreamingNode, SendsTheHeaderFrameAndTheRawRecords) {
  StreamFixture stream;
  stream.node.setStreamerHeader(7);
  stream.send(batchOf({oneEvent, oneEvent}));
  stream.node.apply();
  const auto frames = stream.subscriber->receive(due);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0], std::string("\x07\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(frames[1], oneEventBytes + oneEventBytes);
}

TEST(ZMQStreamingNode, SendsAnEmptyBodyForAnEmptyBatchAndNothingForANullOne) {
  StreamFixture stream;
  stream.send(nullptr);
  stream.send(batchOf({}));
  stream.node.apply();
  EXPECT_EQ(stream.subscriber->receive(due), (std::vector<std::string>{std::string(8, '\0'), ""}));
  EXPECT_TRUE(stream.subscriber->receive().empty());
}

TEST(ZMQStreamingNode, KeepsBatchesQueuedUntilAnEndpointIsSet) {
  ZMQStreamingNode<ostrel::Event> node;
  const auto input = vessa::detail::channelOf<Batch>(node.getInputChannel()).lock();
  input->send(batchOf({oneEvent}));
  const auto started = std::chrono::steady_clock::now();
  node.apply();
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(100));
  EXPECT_TRUE(input->tryReceive().has_value());
}

TEST(ZMQStreamingNode, ASecondBindOfTheSameEndpointFailsAndTheStreamGoesOn) {
  StreamFixture stream;
  EXPECT_THROW(stream.node.setStreamerEndpoint(stream.endpoint), zmq::error_t);
  stream.send(batchOf({oneEvent}));
  stream.node.apply();
  EXPECT_EQ(stream.subscriber->receive(due).size(), 2U);
}

// A step must end even while input keeps coming faster than the receive
// limit, or the graph's other users (a change, a stop) wait as long as the
// input lasts. Many queued batches stand for such a feed: one step sends what
// it can within the limit and leaves the rest to the next step.
TEST(ZMQStreamingNode, AStepLeavesWhatItCannotSendInTimeToTheNextStep) {
  StreamFixture stream;
  for (int i = 0; i < 20000; ++i) stream.send(batchOf({oneEvent}));
  stream.node.apply();
  EXPECT_TRUE(stream.input->tryReceive().has_value());
}

// The parser on its own, fed frames as the subscriber's thread hands them on.
struct ParserCase {
  std::string name;
  std::vector<std::pair<std::string, bool>> frames;  // bytes, sent with the more flag
  std::vector<std::size_t> batchSizes;
};

class ZMQEventParserTest : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ZMQEventParserTest, ForwardsWholeBatchesAndDropsMalformedMessages) {
  detail::ZMQEventParser<ostrel::Event> parser;
  std::vector<std::size_t> sizes;
  parser.signal.connect([&](std::uint64_t, Batch batch) { sizes.push_back(batch->size()); });
  bool header = true;
  for (const auto& [bytes, more] : GetParam().frames) {
    zmq::message_t frame(bytes.data(), bytes.size());
    if (header) {
      parser.parseMessageHeader(std::move(frame));
    } else {
      parser.parseMessageBody(std::move(frame));
    }
    header = !more;
  }
  EXPECT_EQ(sizes, GetParam().batchSizes);
}

const std::string header0(8, '\0');

INSTANTIATE_TEST_SUITE_P(
    Frames, ZMQEventParserTest,
    ::testing::Values(ParserCase{"TwoEvents", {{header0, true}, {oneEventBytes + oneEventBytes, false}}, {2}},
                      ParserCase{"EmptyBody", {{header0, true}, {"", false}}, {0}},
                      ParserCase{"BodyOf100Bytes", {{header0, true}, {std::string(100, 'x'), false}}, {}},
                      ParserCase{
                          "BodyShorterThanARecord", {{header0, true}, {std::string(20, 'x'), false}}, {}},
                      ParserCase{"ShortHeaderDropsItsBody", {{"abc", true}, {oneEventBytes, false}}, {}},
                      ParserCase{"HeaderAlone", {{header0, false}}, {}},
                      ParserCase{"GoodMessageAfterBadOnes",
                                 {{"abc", true},
                                  {oneEventBytes, false},
                                  {header0, true},
                                  {std::string(41, 'x'), false},
                                  {header0, true},
                                  {oneEventBytes, false}},
                                 {1}}),
    [](const auto& info) { return info.param.name; });

TEST(ZMQEventParser, KeepsTheLastHeaderAndHandsEachSubscriberTheSameBatch) {
  detail::ZMQEventParser<ostrel::Event> parser;
  std::vector<std::pair<std::uint64_t, Batch>> seen;
  parser.signal.connect([&](std::uint64_t header, Batch batch) { seen.emplace_back(header, batch); });
  parser.signal.connect([&](std::uint64_t header, Batch batch) { seen.emplace_back(header, batch); });
  parser.parseMessageHeader(zmq::message_t(std::string("\x2a\0\0\0\0\0\0\x01", 8)));
  parser.parseMessageBody(zmq::message_t(oneEventBytes));
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].first, 0x010000000000002aULL);
  EXPECT_EQ(seen[0].second, seen[1].second);
  EXPECT_EQ(seen[0].second->front(), oneEvent);
}

TEST(EventStream, StreamingNodeFeedsReceivingNodeDestinations) {
  const auto endpoint = freeEndpoint();
  ZMQStreamingNode<ostrel::Event> streamer;
  auto receiver = std::make_unique<ZMQReceivingNode<ostrel::Event>>();
  auto arrived = std::make_shared<vessa::Channel<Batch>>();
  const std::any handle = std::weak_ptr<vessa::Channel<Batch>>(arrived);
  ASSERT_TRUE(receiver->addDestination(&handle));
  streamer.setStreamerEndpoint(endpoint);
  receiver->setReceiverEndpoint(endpoint);
  const auto input = vessa::detail::channelOf<Batch>(streamer.getInputChannel()).lock();

  std::optional<Batch> received;
  for (int attempt = 0; attempt < 100 && !received; ++attempt) {
    input->send(batchOf({oneEvent}));
    streamer.apply();
    received = arrived->receiveOrTimeout(milliseconds(20));
  }
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(**received, std::vector<ostrel::Event>{oneEvent});

  // The receiving node goes while batches still arrive.
  for (int i = 0; i < 50; ++i) input->send(batchOf({oneEvent}));
  std::thread sender([&] { streamer.apply(); });
  receiver.reset();
  sender.join();
}

TEST(EventStream, TheReceiverEndpointChangesWhileBatchesArrive) {
  const auto endpoint = freeEndpoint();
  ZMQStreamingNode<ostrel::Event> streamer;
  ZMQReceivingNode<ostrel::Event> receiver;
  auto arrived = std::make_shared<vessa::Channel<Batch>>();
  const std::any handle = std::weak_ptr<vessa::Channel<Batch>>(arrived);
  ASSERT_TRUE(receiver.addDestination(&handle));
  streamer.setStreamerEndpoint(endpoint);
  receiver.setReceiverEndpoint(endpoint);
  const auto input = vessa::detail::channelOf<Batch>(streamer.getInputChannel()).lock();
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    while (sending.load()) {
      input->send(batchOf({oneEvent}));
      streamer.apply();
    }
  });
  for (int change = 0; change < 20; ++change) {
    receiver.setReceiverEndpoint(endpoint);
    std::this_thread::sleep_for(milliseconds(5));
  }
  std::optional<Batch> received;
  for (int attempt = 0; attempt < 100 && !received; ++attempt)
    received = arrived->receiveOrTimeout(milliseconds(20));
  sending.store(false);
  sender.join();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(**received, std::vector<ostrel::Event>{oneEvent});
}

}  // namespace
