/*
 * Runs hub and client nodes against each other over tcp, with the hub in a child process or in
 * this one. A request leaves through the client's channel and its answer comes back through a
 * future, while messages that answer no waiting request reach dispatcher callbacks, which collect
 * them in an Inbox. Tests that need a hub's answers first wait in contentOnceConnected, because
 * what is published before a subscription is in place is lost. The last tests cover how a node
 * ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <thread>

#include "ruvex/RuvexNode.h"
#include "support/ChildProcess.h"
#include "support/Endpoints.h"
#include "support/Hex.h"
#include "support/NodeClient.h"
#include "support/Requests.h"
#include "support/ServedTypes.h"

using testsupport::hex;
using testsupport::operator+;
using testsupport::Answer;
using namespace ruvex;
using namespace std::chrono_literals;
namespace idx = testtypes::index;

namespace {

constexpr auto patience = 5s;  // a guard against hangs, not a timing check
constexpr std::uint64_t hubId = 1;
constexpr std::uint64_t clientId = 2;

// Blocks until the answer arrives or patience runs out. A result comes back as Bytes and a failure
// as its error text. A timeout also returns a text, so a caller's std::get<Bytes> throws and ends
// the test instead of going on without a result.
Answer call(ClientNode& client, messages::Header header, Bytes payload) {
  auto answer = testsupport::awaitAnswer(testsupport::sendRequest(client.channel, header, std::move(payload)), patience);
  EXPECT_TRUE(answer) << "no answer";
  return answer.value_or(Answer{std::string("no answer")});
}

std::vector<ElementDescription> descriptionsIn(const Bytes& bytes) {
  std::stringstream stream = sstreamFromBuffer(bytes);
  return deserializeElement<std::vector<ElementDescription>>(stream);
}

// A hub in another process and a client node here, talking over tcp.
class TwoProcessTest : public ::testing::Test {
 protected:
  // Both endpoints stand before the hub because members are initialised in this order and the
  // child's command line uses them.
  std::string publishEndpoint = testsupport::freeEndpoint();
  std::string pullEndpoint = testsupport::freeEndpoint();
  testsupport::ChildProcess hub{{TEST_HUB_PATH, publishEndpoint, pullEndpoint, std::to_string(hubId)}};
  std::unique_ptr<ClientNode> client;
  testsupport::Inbox notices;

  void SetUp() override {
    ASSERT_EQ(hub.readLine(patience), "ready");
    // ClientNode takes the pull endpoint first, the reverse of the hub's order: the client pushes
    // to where the hub pulls.
    client = std::make_unique<ClientNode>(pullEndpoint, publishEndpoint, clientId);
    // The three commands share one inbox, so a test has to take its notices in the order it causes
    // them.
    for (auto command : {StoreCommand::contentUpdate, StoreCommand::storeClosed, StoreCommand::response}) {
      client->dispatcher.setOnResponseMessageCommandCallback(command, testsupport::collectInto(notices, command));
    }
  }

  const StoreRef counter{hubId, 0};
};

TEST_F(TwoProcessTest, ContentReportsObserversAndStoreClosed) {
  const auto listed = testsupport::contentOnceConnected(client->channel, hubId);
  EXPECT_EQ(listed, (std::vector<ElementDescription>{
                        {{hubId, 0}, "testtypes::Counter", "counter", ElementStatus::listed}}));

  // spawn answers with the new element's object id, 1 here because the counter holds 0. The notice
  // below names the same id, and drop is given it.
  EXPECT_EQ(std::get<Bytes>(call(*client, {0, counter, StoreCommand::call, idx::spawn},
                                 serializeToBuffer(std::string("extra")))),
            serializeToBuffer(std::uint64_t{1}));
  auto inserted = notices.take(patience);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->command, StoreCommand::contentUpdate);
  EXPECT_EQ(descriptionsIn(inserted->buffer),
            (std::vector<ElementDescription>{{{hubId, 1}, "testtypes::Counter", "extra", ElementStatus::inserted}}));

  EXPECT_EQ(std::get<Bytes>(call(*client, {0, counter, StoreCommand::call, idx::drop},
                                 serializeToBuffer(std::uint64_t{1}))),
            hex("01"));
  auto removed = notices.take(patience);
  ASSERT_TRUE(removed);
  EXPECT_EQ(descriptionsIn(removed->buffer)[0].status, ElementStatus::removed);

  EXPECT_EQ(hub.stop(), 0);
  auto closed = notices.take(patience);
  ASSERT_TRUE(closed) << "the closing hub tells its observers";
  EXPECT_EQ(closed->command, StoreCommand::storeClosed);
  EXPECT_EQ(closed->buffer, serializeToBuffer(hubId));
}

TEST_F(TwoProcessTest, CallsReachHeldResourcesAndFailuresComeBack) {
  testsupport::contentOnceConnected(client->channel, hubId);
  // counter.childAt(2).getGrandchild().hello("there")
  const Bytes chain = hex("02") + testsupport::headerBytes({hubId, counter, StoreCommand::internal, idx::getGrandchild}) +
                      testsupport::headerBytes({0, counter, StoreCommand::call, idx::hello}) +
                      serializeToBuffer(std::string("there"));
  EXPECT_EQ(std::get<Bytes>(call(*client, {hubId, counter, StoreCommand::internal, idx::childAt}, chain)),
            serializeToBuffer(std::string("hello there")));

  struct Failing {
    messages::Header header;
    Bytes payload;
    std::string error;
  };
  // A call can fail inside the served method, at the method lookup (index 40) or at the object
  // lookup (id 9). Each failure must come back as text.
  const std::vector<Failing> failing = {
      {{0, counter, StoreCommand::call, idx::fail}, serializeToBuffer(std::string("boom")), "boom"},
      {{0, counter, StoreCommand::call, 40}, {}, "Method index 40 is out of range for testtypes::Counter!"},
      {{0, {hubId, 9}, StoreCommand::call, 0}, {}, "Object id 9 is not held by store 1: the element is no longer in the hub's store. Open it again and "
       "use the fresh proxy that opening gives."},
  };
  // Each round adds 1 + 2, so the totals run 3, 6, 9. An exact total also shows that the failed
  // call before it left the count alone.
  std::uint64_t expectedTotal = 0;
  for (const auto& f : failing) {
    EXPECT_EQ(std::get<std::string>(call(*client, f.header, f.payload)), f.error);
    expectedTotal += 3;
    EXPECT_EQ(std::get<Bytes>(call(*client, {0, counter, StoreCommand::call, idx::add}, serializeToBuffer(1u, 2u))),
              serializeToBuffer(expectedTotal))
        << "served normally after: " << f.error;
  }
}

TEST_F(TwoProcessTest, BadFrameIsDroppedAndTheNextOneDelivered) {
  // The client must be subscribed before the raw socket sends, or the one answer awaited here
  // could be published with nobody listening.
  testsupport::contentOnceConnected(client->channel, hubId);
  zmq::context_t context;
  zmq::socket_t raw(context, zmq::socket_type::push);
  // Without this, ending the context could wait for frames still unsent.
  raw.set(zmq::sockopt::linger, 0);
  raw.connect(pullEndpoint);
  const auto sendFrames = [&](const std::string& topic, const Bytes& body) {
    raw.send(zmq::buffer(topic), zmq::send_flags::sndmore);
    raw.send(zmq::buffer(body), zmq::send_flags::none);
  };
  sendFrames("1", hex("04 00 00 00 ff"));                 // no such message kind
  sendFrames("1", {});                                    // empty body
  sendFrames("1", messages::encode(messages::Response{}) + hex(""));
  raw.send(zmq::str_buffer("1"), zmq::send_flags::none);  // a header without body
  messages::Call good;
  good.header = {hubId, counter, StoreCommand::call, idx::add};
  // 5 + 6 gives the 11 checked below; the trailer behind the arguments names the node to answer
  // and the request number 777.
  good.buffer = serializeToBuffer(5u, 6u) + testsupport::trailer(clientId, 777);
  sendFrames("1", messages::encode(good));

  // The answer names a request this client never made, so it reaches the
  // standing callback of plain responses.
  auto answer = notices.take(patience);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->command, StoreCommand::response);
  EXPECT_EQ(answer->buffer, serializeToBuffer(std::uint64_t{11}));
}

TEST_F(TwoProcessTest, ClientThatVanishesMidCallLeavesTheHubServing) {
  testsupport::contentOnceConnected(client->channel, hubId);
  testsupport::sendRequest(client->channel, {0, counter, StoreCommand::call, idx::add}, serializeToBuffer(1u, 1u));
  client.reset();  // gone before its answer can arrive, if the call left at all
  ClientNode second(pullEndpoint, publishEndpoint, 3);
  testsupport::contentOnceConnected(second.channel, hubId);
  // The total is 2 or 0, depending on whether the first client's call got out, so the test checks
  // just the size of a u64.
  const auto total = call(second, {0, counter, StoreCommand::call, idx::total}, {});
  ASSERT_TRUE(std::holds_alternative<Bytes>(total));
  EXPECT_EQ(std::get<Bytes>(total).size(), 8u);
}

// Node ids serve as text topics and ZeroMQ subscriptions match by prefix, so a bare subscription
// to "1" would also take what is published for "12". The ids 1 and 12 are picked for that overlap.
TEST(NodeIds, PrefixIdsOnOneHubDoNotSeeEachOthersAnswers) {
  const std::string publish = testsupport::freeEndpoint();
  const std::string pull = testsupport::freeEndpoint();
  HubNode hub(publish, pull, 5);
  hub.store.emplace<testtypes::Counter>("counter");
  ClientNode one(pull, publish, 1);
  ClientNode twelve(pull, publish, 12);
  testsupport::Inbox stray;
  one.dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                     testsupport::collectInto(stray, StoreCommand::response));
  testsupport::contentOnceConnected(one.channel, 5);
  testsupport::contentOnceConnected(twelve.channel, 5);
  for (std::uint32_t i = 1; i <= 3; ++i) {
    EXPECT_TRUE(std::holds_alternative<Bytes>(
        call(twelve, {0, {5, 0}, StoreCommand::call, idx::add}, serializeToBuffer(i, 0u))));
  }
  // This check passes by waiting out the full 200ms; a shorter wait could miss a late stray.
  EXPECT_FALSE(stray.take(200ms)) << "node 1 received an answer meant for node 12";
}

TEST(NodeIds, SecondHubOnABoundEndpointFailsAndTheFirstKeepsWorking) {
  const std::string publish = testsupport::freeEndpoint();
  const std::string pull = testsupport::freeEndpoint();
  HubNode hub(publish, pull, 5);
  hub.store.emplace<testtypes::Counter>("counter");
  // The pull endpoint is fresh, so the clash is on the publish endpoint alone.
  EXPECT_THROW(HubNode(publish, testsupport::freeEndpoint(), 6), zmq::error_t);
  ClientNode client(pull, publish, 2);
  EXPECT_EQ(testsupport::contentOnceConnected(client.channel, 5).size(), 1u);
}

TEST(NodeIds, ContentRequestForTheOwnNodeStaysLocal) {
  // No hub stands behind these endpoints, so the content can only come from the node itself.
  ClientNode alone(testsupport::freeEndpoint(), testsupport::freeEndpoint(), 4);
  alone.store.emplace<testtypes::Counter>("mine");
  auto content = getStoreContent(alone.channel, 4);
  ASSERT_EQ(content.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(content.get().size(), 1u);
  EXPECT_TRUE(alone.store.getObserverNodes().empty());
}

// A client whose endpoints have no hub behind them sends nothing, and what
// it was asked to send fills its socket and then waits in the dispatcher's
// backlog: its end must not wait for a network that never takes it.
TEST(NodeEnd, AClientWithoutAHubEndsWithItsCallsStillQueued) {
  auto node =
      std::make_unique<ClientNode>(testsupport::freeEndpoint(), testsupport::freeEndpoint(), clientId);
  // Far more than the socket holds: a thousand messages.
  for (int i = 0; i < 5000; ++i) {
    messages::Call call;
    call.header = {0, {hubId, 0}, StoreCommand::call, idx::isEmpty};
    node->channel.send(std::move(call));
  }
  // Destroyed elsewhere, so that a node that never ends fails the test
  // instead of holding it.
  auto ended = std::make_shared<std::promise<void>>();
  // The thread owns the node, and the lambda is mutable so that reset can act on the captured
  // pointer. The promise is shared because a stuck thread outlives the test body and would
  // otherwise refer to a dead local.
  std::thread([node = std::move(node), ended]() mutable {
    node.reset();
    ended->set_value();
  }).detach();
  EXPECT_EQ(ended->get_future().wait_for(10s), std::future_status::ready)
      << "the node's end waited for the network";
}

// endEveryNode reaches only the nodes alive: this one's bytes are cleared
// once it is destroyed, as a new use of its memory would change them, so an
// end through them would not find the node there.
TEST(NodeEnd, EndingEveryNodeLeavesADestroyedOneAlone) {
  struct alignas(ClientNode) Storage {
    std::byte bytes[sizeof(ClientNode)];
  };
  // The memory is owned apart from the node, so it stays allocated after the explicit destructor
  // call and may still be written to.
  const auto storage = std::make_unique<Storage>();
  auto* node =
      new (storage->bytes) ClientNode(testsupport::freeEndpoint(), testsupport::freeEndpoint(), clientId);
  node->~ClientNode();
  std::memset(storage->bytes, 0, sizeof storage->bytes);
  // Nothing is asserted: the test passes when this call returns normally.
  endEveryNode();
}

}  // namespace
