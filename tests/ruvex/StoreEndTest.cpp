// A hub node that ends while a client holds proxies of its store: its end
// notice tells the client that nothing will answer any more. The request
// pending then fails at once, and so does every later call, read and write
// through the proxies, until the hub's node runs again and its store is
// opened anew.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>
#include <zmq.hpp>

#include "ruvex/RuvexNode.h"
#include "ruvex/remote/Class.h"
#include "support/Endpoints.h"
#include "support/Eventually.h"
#include "support/NodeClient.h"
#include "support/ServedTypes.h"

using namespace ruvex;
using ruvex::remote::Class;
using namespace testtypes;
using namespace std::chrono_literals;

namespace {

// Shut until the test opens it; it tells when a call waits there.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool awaitWaiting(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return waiting_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

// Opens the gate when it goes: a test that fails before the hub ends still
// lets the call waiting there go, so that the hub can end.
struct OpenAtExit {
  Gate& gate;
  ~OpenAtExit() { gate.open(); }
};

// A served element that counts the calls it carried out. A call takes its
// time, so that one served after another is still being served a while
// later, then waits at the gate.
struct Tally {
  std::atomic<int>* carriedOut;
  Gate* gate;
  int hold(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    gate->pass();
    return ++*carriedOut;
  }
};

// Keeps its promise when it is destroyed.
class Witness {
 public:
  explicit Witness(std::promise<void>& destroyed) : destroyed_(destroyed) {}
  ~Witness() { destroyed_.set_value(); }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;

 private:
  std::promise<void>& destroyed_;
};

}  // namespace

template <>
struct ruvex::MetaFunctionHolder<Tally> {
  static constexpr auto memberFuncs = std::make_tuple(method("hold", &Tally::hold));
};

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
  // The node that told its end still runs, but answers nothing: a client
  // that opens its store again learns it at its usual limit.
  try {
    awaitStoreContent(client->channel, hubId, 300ms);
    ADD_FAILURE() << "the ended hub answered a content request";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Store with ID: 1 timed out on content request");
  }
  // Its destruction later ends nothing twice, and a node made afterwards
  // serves as any other.
  hub.reset();
  startHub();
  EXPECT_EQ(testsupport::contentOnceConnected(client->channel, hubId).size(), 2u);
  EXPECT_TRUE(counter.memberFunctions.at("isEmpty").invoke<bool>());
}

// A subscriber of the hub that takes nothing until the test reads: what the
// hub sends it waits in its queue of one message, then in the buffers of the
// connection, and then in the hub's socket.
class SlowObserver {
 public:
  SlowObserver(const std::string& endpoint, std::uint64_t id) {
    socket_.set(zmq::sockopt::rcvhwm, 1);
    socket_.set(zmq::sockopt::rcvbuf, 64 << 10);
    socket_.set(zmq::sockopt::linger, 0);
    socket_.set(zmq::sockopt::subscribe, std::to_string(id));
    socket_.connect(endpoint);
  }

  // The next message, or none within the limit.
  std::optional<messages::Message> next(std::chrono::milliseconds limit) {
    socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(limit.count()));
    zmq::message_t topic;
    zmq::message_t body;
    if (!socket_.recv(topic) || !socket_.recv(body)) return std::nullopt;
    return deserializeZMQMessage(body);
  }

 private:
  zmq::context_t context_;
  zmq::socket_t socket_{context_, zmq::socket_type::sub};
};

bool isClosedNotice(const std::optional<messages::Message>& message) {
  const auto* response = message ? std::get_if<messages::Response>(&*message) : nullptr;
  return response != nullptr && response->command == StoreCommand::storeClosed;
}

// Eight clients of one hub, each waiting for a call, when the hub goes while
// it serves one of them: that call is carried out and answered, the others
// are refused with the closed store's text, unserved; every client is told,
// none waits on. An observer that takes nothing meanwhile still gets its
// notice, which waits in the hub's socket when that socket closes: it reads
// again once the hub's store has gone, which goes after the sockets. The
// hub's receiving thread, which goes before them, stops at once here.
TEST(StoreEnd, EveryClientMidCallIsToldAndOnlyTheCallsCarriedOutAreAnswered) {
  constexpr int clients = 8;
  constexpr std::uint64_t observerId = 99;
  const std::string publish = testsupport::freeEndpoint();
  const std::string pull = testsupport::freeEndpoint();
  Gate gate;
  std::atomic<int> carriedOut{0};
  std::promise<void> storeGone;
  auto hub = std::make_unique<HubNode>(publish, pull, hubId, 1);
  const OpenAtExit openAtExit{gate};
  const std::uint64_t tallyId =
      hub->store.insert("tally", std::make_unique<Tally>(Tally{&carriedOut, &gate})).objId;
  hub->store.emplace<Witness>("witness", storeGone);
  std::vector<std::unique_ptr<ClientNode>> nodes;
  for (int i = 0; i < clients; ++i) {
    nodes.push_back(std::make_unique<ClientNode>(pull, publish, 10 + i));
    testsupport::contentOnceConnected(nodes.back()->channel, hubId);
  }
  SlowObserver observer(publish, observerId);
  hub->store.addObserverNode(observerId);
  // A subscription that is still being set up misses what the hub sends.
  bool subscribed = false;
  for (int i = 0; i < 500 && !subscribed; ++i) {
    hub->channel.send(messages::Response{observerId, StoreCommand::response, {}});
    subscribed = observer.next(10ms).has_value();
  }
  ASSERT_TRUE(subscribed);
  std::vector<std::future<testsupport::Answer>> calls;
  for (auto& node : nodes) {
    calls.push_back(testsupport::sendRequest(node->channel, {0, {hubId, tallyId}, StoreCommand::call, 0},
                                             serializeToBuffer(std::uint32_t{20})));
  }
  ASSERT_TRUE(gate.awaitWaiting(patience)) << "no call was served";
  // The first messages fill the observer's queue, the last one the buffers
  // of its connection, which hold a few megabytes: its notice will wait in
  // the hub's socket.
  for (int i = 0; i < 4; ++i) hub->channel.send(messages::Response{observerId, StoreCommand::response, {}});
  hub->channel.send(messages::Response{observerId, StoreCommand::response, Bytes(std::size_t{8} << 20)});
  HubNode& ending = *hub;
  std::thread end([&] { hub.reset(); });
  EXPECT_TRUE(testsupport::eventually([&] { return ending.dispatcher.closing(); }));
  gate.open();
  const bool socketsClosed = storeGone.get_future().wait_for(patience) == std::future_status::ready;
  EXPECT_TRUE(socketsClosed);
  bool told = false;
  while (socketsClosed && !told) {
    const auto message = observer.next(1s);
    if (!message) break;
    told = isClosedNotice(message);
  }
  end.join();
  EXPECT_TRUE(told) << "the notice that waited in the hub's socket was dropped when it closed";
  int answered = 0;
  for (int i = 0; i < clients; ++i) {
    const auto answer = testsupport::awaitAnswer(std::move(calls[i]), patience);
    ASSERT_TRUE(answer) << "client " << i << " was not told";
    if (std::holds_alternative<Bytes>(*answer)) {
      ++answered;
    } else {
      EXPECT_EQ(std::get<std::string>(*answer), closedText) << "client " << i;
    }
    EXPECT_TRUE(testsupport::eventually([&] { return nodes[i]->channel.storeClosed(hubId); }))
        << "client " << i << " was not told";
  }
  EXPECT_EQ(answered, carriedOut.load()) << "a call carried out was refused, or one refused was carried out";
  EXPECT_EQ(carriedOut.load(), 1) << "a call taken after the end began was served";
  // Each node's end waits out its receive's time-out: they end side by side.
  std::vector<std::thread> ends;
  for (auto& node : nodes) ends.emplace_back([&node] { node.reset(); });
  for (auto& end : ends) end.join();
}

}  // namespace
