// A hub node that ends while a client holds proxies of its store: its end
// notice tells the client that nothing will answer any more. The request
// pending then fails at once, and so does every later call, read and write
// through the proxies, until the hub's node runs again and its store is
// opened anew.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

constexpr auto patience = 10s;  // a guard against hangs, not a timing check
constexpr std::uint64_t hubId = 1;
const std::string closedText = "The store of node 1 has closed: open it again once its node runs";

std::string outcome(const std::function<void()>& operation) {
  try {
    operation();
    return "answered";
  } catch (const std::exception& error) {
    return error.what();
  }
}

struct StoreEndTest : ::testing::Test {
  std::string publish = testsupport::freeEndpoint();
  std::string pull = testsupport::freeEndpoint();
  std::unique_ptr<HubNode> hub;
  std::unique_ptr<ClientNode> client;

  StoreEndTest() {
    startHub();
    client = std::make_unique<ClientNode>(pull, publish, 2);
    testsupport::contentOnceConnected(client->channel, hubId);
  }

  // A counter (object 0) and settings (object 1).
  void startHub() {
    hub = std::make_unique<HubNode>(publish, pull, hubId);
    auto counter = std::make_unique<Counter>();
    counter->store = &hub->store;
    hub->store.insert("counter", std::move(counter));
    hub->store.emplace<Settings>("settings");
  }

  bool closedSeen() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!client->channel.storeClosed(hubId)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(StoreEndTest, TheRequestPendingWhenTheHubEndsFailsAtOnce) {
  // The hub's receiving thread, which serves what comes from the network, is
  // kept busy by a notice the client sends it; the call waits behind it,
  // and the hub's node is destroyed before it would be served.
  auto begun = std::make_shared<std::promise<void>>();
  hub->dispatcher.setOnResponseMessageCommandCallback(StoreCommand::contentUpdate,
                                                      [begun](std::stringstream&) {
                                                        begun->set_value();
                                                        std::this_thread::sleep_for(1s);
                                                      });
  client->channel.send(
      messages::Response{hubId, StoreCommand::contentUpdate, serializeToBuffer(std::string())});
  ASSERT_EQ(begun->get_future().wait_for(patience), std::future_status::ready);
  auto pending =
      testsupport::sendRequest(client->channel, {0, {hubId, 0}, StoreCommand::call, index::isEmpty}, {});
  auto elsewhere =
      testsupport::sendRequest(client->channel, {0, {77, 0}, StoreCommand::call, index::isEmpty}, {});
  hub.reset();
  ASSERT_EQ(pending.wait_for(patience), std::future_status::ready) << "the client knows nothing will answer";
  const auto answer = pending.get();
  ASSERT_TRUE(std::holds_alternative<std::string>(answer)) << "answered after the end";
  EXPECT_EQ(std::get<std::string>(answer), closedText);
  EXPECT_EQ(elsewhere.wait_for(0s), std::future_status::timeout) << "a request to another store waits on";
}

TEST_F(StoreEndTest, LaterCallsReadsAndWritesRaiseAtOnce) {
  const Class<Counter> counter(client->channel, {hubId, 0});
  const Class<Settings> settings(client->channel, {hubId, 1});
  const Class<Child> child(counter, counter.memberFunctions.at("getChild").id(), std::tuple<>{});
  ASSERT_TRUE(counter.memberFunctions.at("isEmpty").invoke<bool>());
  hub.reset();
  ASSERT_TRUE(closedSeen());
  const std::vector<std::function<void()>> operations = {
      [&] { counter.memberFunctions.at("isEmpty").invoke<bool>(); },
      [&] { counter.memberFunctions.at("hold").invoke<void, std::uint32_t>(1); },
      [&] { child.memberFunctions.at("bump").invoke<std::int32_t, std::int32_t>(1); },
      [&] { settings.members.at("gain").get<std::int32_t>(); },
      [&] { settings.members.at("gain").set<std::int32_t>(3); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(outcome(operations[i]), closedText) << "operation " << i;
  }
}

TEST_F(StoreEndTest, TheStoreOpensAgainOnceItsNodeRuns) {
  const Class<Counter> counter(client->channel, {hubId, 0});
  hub.reset();
  ASSERT_TRUE(closedSeen());
  EXPECT_EQ(outcome([&] { counter.memberFunctions.at("isEmpty").invoke<bool>(); }), closedText);
  startHub();
  EXPECT_EQ(testsupport::contentOnceConnected(client->channel, hubId).size(), 2u);
  EXPECT_TRUE(counter.memberFunctions.at("isEmpty").invoke<bool>());
  const Class<Settings> settings(client->channel, {hubId, 1});
  settings.members.at("gain").set<std::int32_t>(5);
  EXPECT_EQ(settings.members.at("gain").get<std::int32_t>(), 5);
}

TEST_F(StoreEndTest, EveryLiveNodeTellsItsEndWhileItsOwnerStillHoldsIt) {
  const Class<Counter> counter(client->channel, {hubId, 0});
  ASSERT_TRUE(counter.memberFunctions.at("isEmpty").invoke<bool>());
  // A node that has gone already is left as it is.
  std::make_unique<HubNode>(testsupport::freeEndpoint(), testsupport::freeEndpoint(), 3).reset();
  endEveryNode();
  ASSERT_TRUE(closedSeen()) << "the hub told its end while it still exists";
  EXPECT_EQ(outcome([&] { counter.memberFunctions.at("isEmpty").invoke<bool>(); }), closedText);
  // Its destruction later ends nothing twice, and a node made afterwards
  // serves as any other.
  hub.reset();
  startHub();
  EXPECT_EQ(testsupport::contentOnceConnected(client->channel, hubId).size(), 2u);
  EXPECT_TRUE(counter.memberFunctions.at("isEmpty").invoke<bool>());
}

}  // namespace
