/*
 * Drives the typed proxies end to end, with a hub and a client node in one process joined by tcp.
 * A proxy looks up a method or member by name, sends the request through the client's channel and
 * blocks for the answer, which the hub's dispatcher thread produces. The tests follow values,
 * exceptions, timeouts and a node's teardown back to the caller.
 */
#include <gtest/gtest.h>

#include <future>

#include "ruvex/RuvexNode.h"
#include "ruvex/remote/Class.h"
#include "support/Endpoints.h"
#include "support/NodeClient.h"
#include "support/ServedTypes.h"

using namespace ruvex;
using ruvex::remote::Class;
using namespace testtypes;
using namespace std::chrono_literals;

namespace {

constexpr auto patience = 5s;

// A hub holding a counter (object 0) and settings (object 1), and a client
// node whose proxies reach them over tcp.
struct RemoteCallTest : ::testing::Test {
  std::string publish = testsupport::freeEndpoint();
  std::string pull = testsupport::freeEndpoint();
  HubNode hub{publish, pull, 1};
  std::unique_ptr<ClientNode> client;
  // The order of insertion fixes the object ids the tests address. The counter's store pointer is
  // set first, because insert takes the object over. Waiting for the connection here lets each
  // test call at once.
  RemoteCallTest() {
    auto object = std::make_unique<Counter>();
    object->store = &hub.store;
    hub.store.insert("counter", std::move(object));
    hub.store.emplace<Settings>("settings");
    client = std::make_unique<ClientNode>(pull, publish, 2);
    testsupport::contentOnceConnected(client->channel, 1);
  }
};

TEST_F(RemoteCallTest, MethodsOfRootChildAndGrandchildRun) {
  const Class<Counter> proxy(client->channel, {1, 0});
  const auto& methods = proxy.memberFunctions;
  // The template arguments must repeat the served signature, result first, since invoke checks
  // them against the recorded types. The counter starts empty, so 2 + 3 gives 5.
  EXPECT_EQ((methods.at("add").invoke<std::uint64_t, std::uint32_t, std::uint32_t>(2, 3)), 5u);
  EXPECT_FALSE(methods.at("isEmpty").invoke<bool>());
  methods.at("reset").invoke<void>();
  EXPECT_TRUE(methods.at("isEmpty").invoke<bool>());

  const Class<Child> child(proxy, methods.at("getChild").id(), std::tuple<>{});
  EXPECT_EQ((child.memberFunctions.at("bump").invoke<std::int32_t, std::int32_t>(4)), 4);
  const Class<Child> third(proxy, methods.at("childAt").id(), std::tuple<std::uint8_t>{2});
  EXPECT_EQ((third.memberFunctions.at("bump").invoke<std::int32_t, std::int32_t>(7)), 7);
  // A method's id is its position in the class's table, so the id read from one Child proxy holds
  // for the other as well.
  const Class<Grandchild> grandchild(third, child.memberFunctions.at("getGrandchild").id(), std::tuple<>{});
  EXPECT_EQ((grandchild.memberFunctions.at("hello").invoke<std::string, const std::string&>("you")), "hello you");
  // Each child keeps its own count: read back remotely, since the served
  // objects live on the hub's dispatcher thread.
  EXPECT_EQ((child.memberFunctions.at("bump").invoke<std::int32_t, std::int32_t>(0)), 4);
  EXPECT_EQ((third.memberFunctions.at("bump").invoke<std::int32_t, std::int32_t>(0)), 7);
}

TEST_F(RemoteCallTest, MembersAndHeldValuesAreReadAndWritten) {
  const Class<Settings> settings(client->channel, {1, 1});
  EXPECT_EQ(settings.members.at("label").get<std::string>(), "default");
  // set waits for no answer, so the read below relies on the hub serving requests in the order
  // they were sent.
  settings.members.at("gain").set<std::int32_t>(12);
  EXPECT_EQ(settings.members.at("gain").get<std::int32_t>(), 12) << "a read after a write sees it";

  const Class<Counter> proxy(client->channel, {1, 0});
  // This reaches the Settings held inside the counter, not object 1 of the store.
  const Class<Settings> held(proxy, proxy.memberFunctions.at("getSettings").id(), std::tuple<>{});
  held.members.at("weights").set(std::vector<double>{0.25, 0.5});
  EXPECT_EQ(held.members.at("weights").get<std::vector<double>>(), (std::vector<double>{0.25, 0.5}));

  // With a reference as result type, invoke gives a Member standing for the remote value instead
  // of a copy of it.
  const ruvex::remote::Member history = proxy.memberFunctions.at("getHistory").invoke<std::vector<double>&>();
  history.set(std::vector<double>{3.0});
  EXPECT_EQ(history.get<std::vector<double>>(), std::vector<double>{3.0});
}

TEST_F(RemoteCallTest, ServedExceptionReachesTheCallerWithItsText) {
  const Class<Counter> proxy(client->channel, {1, 0});
  try {
    proxy.memberFunctions.at("fail").invoke<std::string, const std::string&>("it broke");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "it broke");
  }
  EXPECT_EQ((proxy.memberFunctions.at("add").invoke<std::uint64_t, std::uint32_t, std::uint32_t>(1, 1)), 2u);
}

TEST_F(RemoteCallTest, SlowAnswerTimesOutWithAShortenedLimit) {
  const TimeLimits saved = timeLimits();
  setTimeLimits({50ms, 50ms, 50ms});
  const Class<Counter> proxy(client->channel, {1, 0});
  try {
    proxy.memberFunctions.at("hold").invoke<void, std::uint32_t>(1000);
    // ADD_FAILURE goes on where FAIL would return, so the saved limits are put back even when no
    // timeout occurs.
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "RPC timeout!");
  }
  setTimeLimits(saved);
  EXPECT_TRUE(proxy.memberFunctions.at("isEmpty").invoke<bool>()) << "the late answer disturbs nothing";
}

TEST_F(RemoteCallTest, NodeTeardownWhileWaitingBreaksThePromiseAtOnce) {
  // No node has the id 77, so the call stays unanswered until the client goes.
  const Class<Counter> nowhere(client->channel, {77, 0});
  auto waiting = std::async(std::launch::async, [&] { return nowhere.memberFunctions.at("isEmpty").invoke<bool>(); });
  // Gives the other thread time to send its call and begin waiting before the node is destroyed.
  std::this_thread::sleep_for(50ms);
  client.reset();
  ASSERT_EQ(waiting.wait_for(patience), std::future_status::ready);
  try {
    waiting.get();
    FAIL();
  } catch (const std::future_error& error) {
    // The error must come from the abandoned promise; an "RPC timeout!" runtime_error would mean
    // that the caller had sat out its time limit.
    EXPECT_EQ(error.code(), std::future_errc::broken_promise);
  }
}

}  // namespace
