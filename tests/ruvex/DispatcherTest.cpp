#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/StringQueueAppender.hh>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_set>

#include "ruvex/Dispatcher.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/NodeClient.h"
#include "support/Requests.h"
#include "support/ServedTypes.h"

using testsupport::ascii;
using testsupport::hex;
using testsupport::operator+;
using namespace ruvex;
using namespace std::chrono_literals;
namespace idx = testtypes::index;

namespace {

constexpr std::uint64_t nodeId = 2;
constexpr auto patience = 5s;  // only a guard against hangs; nothing is timed

// A served element whose method `pass` needs what the test holds: it returns
// only once the gate is open. `refuse` throws what is no std::exception.
struct Gate {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool open = true;
  static inline int passing = 0;

  static void set(bool value) {
    std::lock_guard lock(mutex);
    open = value;
    changed.notify_all();
  }
  // Waits until a call of `pass` waits at the shut gate.
  static bool awaitPassing() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [] { return passing > 0; });
  }

  // Waits at the gate until it opens; false if it stayed shut.
  static bool waitOpen() {
    std::unique_lock lock(mutex);
    ++passing;
    changed.notify_all();
    const bool opened = changed.wait_for(lock, patience, [] { return open; });
    --passing;
    return opened;
  }

  bool pass() {
    if (!waitOpen()) throw std::runtime_error("the gate stayed shut");
    return true;
  }
  void passThenFail() {
    pass();
    throw std::runtime_error("failed past the gate");
  }
  void refuse() { throw 7; }
  std::int32_t markOf() const { return mark; }

  std::int32_t mark = 0;
};

// Shuts the gate for its scope: a test that fails while it holds the
// dispatcher thread still lets it go.
struct ShutGate {
  ShutGate() { Gate::set(false); }
  ~ShutGate() { Gate::set(true); }
  ShutGate(const ShutGate&) = delete;
  ShutGate& operator=(const ShutGate&) = delete;
};

}  // namespace

template <>
struct ruvex::MetaHolder<Gate> {
  static constexpr auto members = std::make_tuple(member("mark", &Gate::mark));
};

template <>
struct ruvex::MetaFunctionHolder<Gate> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("pass", &Gate::pass), method("refuse", &Gate::refuse),
                      method("markOf", &Gate::markOf), method("passThenFail", &Gate::passThenFail));
};

namespace {

enum GateMethod : std::uint64_t { pass, refuse, markOf, passThenFail };

class RecordingForwarder : public MessageForwarderInterface {
 public:
  void forward(std::uint64_t destination, messages::Message&& message) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(destination, std::move(message));
    changed_.notify_all();
  }

  std::size_t sentCount() {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }

  // Whether `count` messages were sent within the limit.
  bool awaitSent(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sent_.size() >= count; });
  }

  std::pair<std::uint64_t, messages::Message> next() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, patience, [&] { return !sent_.empty(); }));
    if (sent_.empty()) return {};
    auto first = std::move(sent_.front());
    sent_.erase(sent_.begin());
    return first;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, messages::Message>> sent_;
};

struct DispatcherTest : ::testing::Test {
  MessageChannel channel;
  Store store{channel, nodeId};
  RecordingForwarder forwarder;
  Dispatcher dispatcher{nodeId, channel, forwarder, &store};

  DispatcherTest() { store.emplace<testtypes::Counter>("counter"); }

  // Sends a call and returns what its callbacks saw: the answer's bytes behind
  // the UUID, or the error text.
  std::future<std::variant<Bytes, std::string>> request(messages::Header header, Bytes arguments) {
    auto done = std::make_shared<std::promise<std::variant<Bytes, std::string>>>();
    messages::Call call;
    call.header = header;
    call.buffer = std::move(arguments);
    call.callback = [done](std::stringstream& stream) {
      const std::string rest = stream.str().substr(static_cast<std::size_t>(stream.tellg()));
      done->set_value(Bytes(rest.begin(), rest.end()));
    };
    call.onError = [done](const messages::Failure& failure) { done->set_value(failure.text); };
    channel.send(std::move(call));
    return done->get_future();
  }

  static std::variant<Bytes, std::string> await(std::future<std::variant<Bytes, std::string>> future) {
    EXPECT_EQ(future.wait_for(patience), std::future_status::ready);
    return future.get();
  }
};

TEST_F(DispatcherTest, CallsAreNumberedAndWaitingOnesCarryTheTrailerWhenForwarded) {
  messages::Call silent;
  silent.header = {0, {5, 0}, StoreCommand::call, 0};
  channel.send(std::move(silent));
  const auto [firstDestination, first] = forwarder.next();
  EXPECT_EQ(firstDestination, 5u);
  EXPECT_TRUE(std::get<messages::Call>(first).buffer.empty()) << "no callback, no trailer";

  request({0, {5, 0}, StoreCommand::get, 3}, {});
  const auto [destination, message] = forwarder.next();
  EXPECT_EQ(destination, 5u);
  const Bytes expected = hex("02 00 00 00"                 // Call
                             "05 00 00 00 00 00 00 00"     // dispatcher = destination
                             "05 00 00 00 00 00 00 00"     // storeId
                             "00 00 00 00 00 00 00 00"     // objId
                             "08 00 00 00"                 // get
                             "03 00 00 00 00 00 00 00"     // member index
                             "34 00 00 00 00 00 00 00"     // 52 bytes follow
                             "02 00 00 00 00 00 00 00"     // reply node
                             "24 00 00 00 00 00 00 00") +  // UUID length
                         ascii("00000000-0000-0000-0000-000000000001");
  EXPECT_EQ(messages::encode(message), expected);
  EXPECT_EQ(expected.size(), 100u);
}

TEST_F(DispatcherTest, ContentReportForTheOwnStoreIsAnsweredLocally) {
  auto answer = await(request({0, {nodeId, StoreRef::unset}, StoreCommand::report, 0}, {}));
  std::stringstream stream = sstreamFromBuffer(std::get<Bytes>(answer));
  const auto listed = deserializeElement<std::vector<ElementDescription>>(stream);
  EXPECT_EQ(listed, (std::vector<ElementDescription>{
                        {{nodeId, 0}, "testtypes::Counter", "counter", ElementStatus::listed}}));
  EXPECT_TRUE(store.getObserverNodes().empty()) << "a node never observes itself";
}

// What a part of this node asks of its own store is served on the dispatcher
// thread: the part may hold what serving needs, so its send must not wait
// for the serving.
TEST_F(DispatcherTest, APartsRequestToItsOwnStoreIsServedAfterItsSendReturns) {
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  Gate::set(false);
  auto answer = request({0, {nodeId, gate}, StoreCommand::call, GateMethod::pass}, {});
  Gate::set(true);
  EXPECT_EQ(std::get<Bytes>(await(std::move(answer))), hex("01")) << "served once the part let go";
}

// While the dispatcher thread serves a long call on the node's own store,
// nothing that goes to another node waits for it: a part's message, and an
// answer the receiving thread passes on, are with the network when their send
// returns.
TEST_F(DispatcherTest, WhileTheThreadServesALongCallMessagesToOtherNodesLeaveAtOnce) {
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  ShutGate shut;
  auto passed = request({0, {nodeId, gate}, StoreCommand::call, GateMethod::pass}, {});
  ASSERT_TRUE(Gate::awaitPassing()) << "the dispatcher thread waits in the element's method";
  struct Case {
    const char* what;
    std::function<void()> send;
    std::uint64_t destination;
  };
  const std::vector<Case> cases{
      {"a part's set",
       [&] {
         messages::Set set;
         set.header = {0, {5, 0}, StoreCommand::set, 0};
         set.buffer = serializeToBuffer(std::int32_t{41});
         channel.send(std::move(set));
       },
       5},
      {"a part's answer to another node",
       [&] {
         channel.send(messages::Response{9, StoreCommand::contentUpdate, {1}});
       },
       9},
      {"an answer from the network for another node",
       [&] {
         channel.receive(messages::Response{8, StoreCommand::response, {2}});
       },
       8},
  };
  std::size_t sent = 0;
  for (const auto& oneCase : cases) {
    oneCase.send();
    EXPECT_EQ(forwarder.sentCount(), ++sent) << oneCase.what << " waited for the busy thread";
  }
  Gate::set(true);
  for (const auto& oneCase : cases) EXPECT_EQ(forwarder.next().first, oneCase.destination) << oneCase.what;
  EXPECT_EQ(std::get<Bytes>(await(std::move(passed))), hex("01"));
}

TEST_F(DispatcherTest, ServedCallsAnswerAndFailuresTravelBack) {
  EXPECT_EQ(std::get<Bytes>(
                await(request({0, {nodeId, 0}, StoreCommand::call, idx::add}, serializeToBuffer(1u, 2u)))),
            hex("03 00 00 00 00 00 00 00"));
  EXPECT_EQ(std::get<std::string>(await(request({0, {nodeId, 0}, StoreCommand::call, idx::fail},
                                                serializeToBuffer(std::string("refused"))))),
            "refused");
  EXPECT_EQ(std::get<std::string>(await(request({0, {nodeId, 0}, StoreCommand::call, 99}, {}))),
            "Method index 99 is out of range for testtypes::Counter!");
  EXPECT_EQ(
      std::get<std::string>(await(request({0, {nodeId, 42}, StoreCommand::call, 0}, {}))),
      "Object id 42 is not held by store 2: the element is no longer in the hub's store. Open it again and "
      "use the fresh proxy that opening gives.");
  // One byte of arguments: the decoder runs into the trailer and fails.
  EXPECT_THAT(
      std::get<std::string>(await(request({0, {nodeId, 0}, StoreCommand::call, idx::add}, hex("01")))),
      ::testing::StartsWith("Failed to read "));
  EXPECT_EQ(std::get<Bytes>(
                await(request({0, {nodeId, 0}, StoreCommand::call, idx::add}, serializeToBuffer(1u, 2u)))),
            hex("06 00 00 00 00 00 00 00"))
      << "the node goes on serving";
}

// An index past what the served object has travels as such, so that the
// caller can raise IndexError: the answer's command says so, and its payload
// is the same two texts as every error answer's.
TEST_F(DispatcherTest, AFailureTravelsWithItsKind) {
  struct Case {
    StoreCommand command;
    std::uint64_t method;
    Bytes arguments;
    std::string text;
    StoreCommand answer;
  };
  const std::vector<Case> cases{
      // counter.childAt(7).bump(5): the counter has three children.
      {StoreCommand::internal, idx::childAt,
       hex("07") + serializeToBuffer(messages::Header{0, {nodeId, 0}, StoreCommand::call, idx::bump}) +
           serializeToBuffer(5),
       "vector::_M_range_check: __n (which is 7) >= this->size() (which is 3)", StoreCommand::indexError},
      {StoreCommand::call, idx::fail, serializeToBuffer(std::string("refused")), "refused",
       StoreCommand::error},
  };
  for (const auto& [command, method, arguments, text, answer] : cases) {
    messages::Call fromPeer;
    fromPeer.header = {nodeId, {nodeId, 0}, command, method};
    fromPeer.buffer = arguments + serializeToBuffer(std::uint64_t{9}, uuid{0, 77}.str());
    channel.receive(std::move(fromPeer));
    const auto [destination, message] = forwarder.next();
    EXPECT_EQ(destination, 9u);
    EXPECT_EQ(static_cast<std::uint32_t>(std::get<messages::Response>(message).command),
              static_cast<std::uint32_t>(answer));
    EXPECT_EQ(std::get<messages::Response>(message).buffer, serializeToBuffer(uuid{0, 77}.str(), text));
  }
}

// The caller's side: the answer's command decides what is thrown.
TEST_F(DispatcherTest, TheCallerThrowsWhatTheFailureKindSays) {
  const std::vector<std::pair<StoreCommand, messages::FailureKind>> answers{
      {StoreCommand::indexError, messages::FailureKind::outOfRange},
      {StoreCommand::error, messages::FailureKind::error},
  };
  std::uint64_t counter = 0;
  for (const auto& [command, kind] : answers) {
    auto done = std::make_shared<std::promise<messages::Failure>>();
    messages::Call call;
    call.header = {0, {5, 0}, StoreCommand::call, 0};
    call.callback = [](std::stringstream&) { ADD_FAILURE() << "an error answer runs the error callback"; };
    call.onError = [done](const messages::Failure& failure) { done->set_value(failure); };
    channel.send(std::move(call));
    forwarder.next();
    channel.send(messages::Response{nodeId, command,
                                    serializeToBuffer(uuid{0, counter++}.str(), std::string("chip 5"))});
    auto future = done->get_future();
    ASSERT_EQ(future.wait_for(patience), std::future_status::ready);
    const auto failure = future.get();
    EXPECT_EQ(failure.text, "chip 5");
    EXPECT_EQ(failure.kind, kind);
  }
  EXPECT_THROW(
      std::rethrow_exception(messages::Failure{"chip 5", messages::FailureKind::outOfRange}.exception()),
      std::out_of_range);
  try {
    std::rethrow_exception(messages::Failure{"chip 5"}.exception());
  } catch (const std::out_of_range&) {
    ADD_FAILURE() << "a plain failure is no index error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "chip 5");
  }
}

TEST_F(DispatcherTest, SecondAnswerToOneRequestGoesToTheStandingCallback) {
  std::promise<void> standingRan;
  dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                 [&](std::stringstream&) { FAIL() << "replaced"; });
  dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                 [&](std::stringstream&) { standingRan.set_value(); });
  auto first = request({0, {5, 0}, StoreCommand::call, 0}, {});
  forwarder.next();
  const Bytes answer = serializeToBuffer(uuid{0, 0}.str());
  channel.send(messages::Response{nodeId, StoreCommand::response, answer});
  channel.send(messages::Response{nodeId, StoreCommand::response, answer});
  EXPECT_TRUE(std::get<Bytes>(await(std::move(first))).empty());
  EXPECT_EQ(standingRan.get_future().wait_for(patience), std::future_status::ready);
}

// Sent by a part of this node or received from another node alike.
TEST_F(DispatcherTest, ResponsesForOtherNodesAreForwardedUnchanged) {
  channel.send(messages::Response{9, StoreCommand::contentUpdate, {1, 2, 3}});
  channel.receive(messages::Response{8, StoreCommand::response, {4, 5}});
  const std::vector<std::tuple<std::uint64_t, StoreCommand, Bytes>> expected{
      {9, StoreCommand::contentUpdate, {1, 2, 3}}, {8, StoreCommand::response, {4, 5}}};
  for (const auto& [node, command, bytes] : expected) {
    const auto [destination, message] = forwarder.next();
    EXPECT_EQ(destination, node);
    const auto& response = std::get<messages::Response>(message);
    EXPECT_EQ(response.command, command);
    EXPECT_EQ(response.buffer, bytes);
  }
}

TEST_F(DispatcherTest, RequestsPastTheirDeadlineAreForgotten) {
  std::promise<void> standingRan;
  dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                 [&](std::stringstream&) { standingRan.set_value(); });
  messages::Call call;
  call.header = {0, {5, 0}, StoreCommand::call, 0};
  call.callback = [](std::stringstream&) { ADD_FAILURE() << "the request was forgotten"; };
  call.deadline = messages::Clock::now();
  channel.send(std::move(call));
  forwarder.next();
  std::this_thread::sleep_for(60ms);  // the dispatcher forgets it at its deadline
  channel.send(messages::Response{nodeId, StoreCommand::response, serializeToBuffer(uuid{0, 0}.str())});
  EXPECT_EQ(standingRan.get_future().wait_for(patience), std::future_status::ready);
}

TEST_F(DispatcherTest, AnAbandonedRequestIsForgottenAndItsLateAnswerRunsNothing) {
  std::promise<void> standingRan;
  dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                 [&](std::stringstream&) { standingRan.set_value(); });
  auto held = std::make_shared<int>(0);
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  messages::Call call;
  call.header = {0, {5, 0}, StoreCommand::call, 0};
  call.callback = [held](std::stringstream&) { ADD_FAILURE() << "the requester gave up"; };
  call.onError = [held](const messages::Failure&) { ADD_FAILURE() << "the requester gave up"; };
  call.abandoned = abandoned;
  channel.send(std::move(call));
  forwarder.next();
  abandoned->store(true);
  channel.send(messages::Response{nodeId, StoreCommand::response, serializeToBuffer(uuid{0, 0}.str())});
  EXPECT_EQ(standingRan.get_future().wait_for(patience), std::future_status::ready);
  EXPECT_EQ(held.use_count(), 1) << "the callbacks are destroyed with the request";
}

TEST_F(DispatcherTest, AnAbandonedRequestIsForgottenWithoutAnAnswer) {
  auto held = std::make_shared<int>(0);
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  messages::Call call;
  call.header = {0, {5, 0}, StoreCommand::call, 0};
  call.callback = [held](std::stringstream&) {};
  call.abandoned = abandoned;
  channel.send(std::move(call));
  forwarder.next();
  EXPECT_EQ(held.use_count(), 2);
  abandoned->store(true);
  channel.wakeWatcher();  // as a requester that gives up does
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (held.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(held.use_count(), 1) << "the dispatcher's sweep drops the callbacks";
}

using testsupport::eventually;

// Waits until the dispatcher thread sleeps with nothing announced since it
// last looked: from then on only its planned sweep or a wake ends the sleep.
bool fallsAsleep(const Dispatcher& dispatcher) {
  return eventually([&] { return dispatcher.asleep(); });
}

// Waits until the callbacks that share `held` are destroyed.
bool released(const std::shared_ptr<int>& held) {
  return eventually([&] { return held.use_count() == 1; });
}

messages::Call unanswered(std::uint64_t storeId, const std::shared_ptr<int>& held,
                          messages::Clock::time_point deadline) {
  messages::Call call;
  call.header = {0, {storeId, 0}, StoreCommand::call, 0};
  call.callback = [held](std::stringstream&) {};
  call.deadline = deadline;
  return call;
}

// The dispatcher thread sleeps while nothing comes; a deadline must still end
// the request it belongs to, also one earlier than any it slept for.
TEST_F(DispatcherTest, ADeadlineEndsItsRequestWhileNothingElseHappens) {
  auto late = std::make_shared<int>(0);
  channel.send(unanswered(5, late, messages::Clock::now() + 1h));
  forwarder.next();
  ASSERT_TRUE(fallsAsleep(dispatcher)) << "asleep until the late deadline";
  auto soon = std::make_shared<int>(0);
  channel.send(unanswered(5, soon, messages::Clock::now() + 30ms));
  forwarder.next();
  EXPECT_TRUE(released(soon)) << "forgotten at its deadline";
  EXPECT_EQ(late.use_count(), 2) << "the later request still waits";
}

// After the earliest deadline's sweep the next one is planned, however many
// requests wait.
TEST_F(DispatcherTest, EveryPendingRequestEndsAtItsOwnDeadline) {
  const auto now = messages::Clock::now();
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  channel.send(unanswered(5, first, now + 100ms));
  channel.send(unanswered(5, second, now + 250ms));
  forwarder.next();
  forwarder.next();
  EXPECT_TRUE(released(first));
  EXPECT_TRUE(released(second)) << "the later deadline was planned after the earlier one's sweep";
}

// Idle costs nothing: once a deadline has passed and nothing is pending, the
// dispatcher thread sleeps again instead of sweeping without end.
TEST_F(DispatcherTest, OnceADeadlineHasPassedTheDispatcherSleepsAgain) {
  auto held = std::make_shared<int>(0);
  channel.send(unanswered(5, held, messages::Clock::now() + 30ms));
  forwarder.next();
  ASSERT_TRUE(released(held));
  EXPECT_TRUE(fallsAsleep(dispatcher));
}

// A call without a deadline plans no sweep: however many come, none wakes the
// sleeping dispatcher thread, and nothing else does meanwhile.
TEST_F(DispatcherTest, CallsWithoutADeadlineLeaveTheThreadAsleep) {
  ASSERT_TRUE(fallsAsleep(dispatcher));
  auto held = std::make_shared<int>(0);
  constexpr int calls = 100;
  for (int sent = 1; sent <= calls; ++sent) {
    channel.send(unanswered(5, held, messages::Clock::time_point::max()));
    ASSERT_TRUE(dispatcher.asleep()) << "call " << sent << " woke the thread";
  }
  EXPECT_EQ(forwarder.sentCount(), std::size_t{calls});
  EXPECT_EQ(held.use_count(), calls + 1) << "every request still waits";
}

// A request registered while the dispatcher thread serves a long call is
// forgotten at its deadline even while queued calls keep the thread busy: a
// late answer must not find its callbacks, and they must not be kept.
TEST_F(DispatcherTest, ARequestRegisteredWhileTheThreadIsBusyIsForgottenBeforeTheQueueEmpties) {
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  ShutGate shut;
  auto passed = request({0, {nodeId, gate}, StoreCommand::call, GateMethod::pass}, {});
  ASSERT_TRUE(Gate::awaitPassing()) << "the dispatcher thread waits in the element's method";
  auto late = std::make_shared<int>(0);
  const auto deadline = messages::Clock::now() + 20ms;
  channel.send(unanswered(5, late, deadline));
  forwarder.next();
  auto usersWhenServed = std::make_shared<std::promise<long>>();
  messages::Call queued;
  queued.header = {0, {nodeId, 0}, StoreCommand::call, idx::isEmpty};
  queued.callback = [usersWhenServed, &late](std::stringstream&) {
    usersWhenServed->set_value(late.use_count());
  };
  channel.send(std::move(queued));
  // The deadline passes while the thread is held.
  std::this_thread::sleep_until(deadline);
  Gate::set(true);
  auto users = usersWhenServed->get_future();
  ASSERT_EQ(users.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(users.get(), 1) << "the late request was forgotten before the queued call was served";
  EXPECT_EQ(std::get<Bytes>(await(std::move(passed))), hex("01"));
}

TEST_F(DispatcherTest, ANoticeOfAStoresEndFailsItsPendingRequestsAndNoOthers) {
  testsupport::Inbox notices;
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::storeClosed, testsupport::collectInto(notices, StoreCommand::storeClosed));
  auto first = request({0, {5, 0}, StoreCommand::call, 0}, {});
  auto read = request({0, {5, 1}, StoreCommand::get, 0}, {});
  auto elsewhere = request({0, {6, 0}, StoreCommand::call, 0}, {});
  for (int sent = 0; sent < 3; ++sent) forwarder.next();
  channel.receive(messages::Response{nodeId, StoreCommand::storeClosed,
                                     serializeToBuffer(std::string(), std::uint64_t{5})});
  const std::string closed = "The store of node 5 has closed: open it again once its node runs";
  EXPECT_EQ(std::get<std::string>(await(std::move(first))), closed);
  EXPECT_EQ(std::get<std::string>(await(std::move(read))), closed);
  EXPECT_EQ(elsewhere.wait_for(0s), std::future_status::timeout) << "another store's request still waits";
  const auto notice = notices.take(patience);
  ASSERT_TRUE(notice) << "the standing callback still hears of the end";
  EXPECT_EQ(notice->buffer, serializeToBuffer(std::uint64_t{5}));
  channel.receive(messages::Response{nodeId, StoreCommand::response, serializeToBuffer(uuid{0, 2}.str())});
  EXPECT_EQ(std::get<Bytes>(await(std::move(elsewhere))), Bytes{});
}

TEST_F(DispatcherTest, AClosedStoreIsAskedNothingUntilItAnswersAContentRequest) {
  channel.receive(messages::Response{nodeId, StoreCommand::storeClosed,
                                     serializeToBuffer(std::string(), std::uint64_t{5})});
  const std::string closed = "The store of node 5 has closed: open it again once its node runs";
  EXPECT_EQ(std::get<std::string>(await(request({0, {5, 0}, StoreCommand::call, 0}, {}))), closed);
  messages::Set set;
  set.header = {0, {5, 0}, StoreCommand::set, 0};
  channel.send(std::move(set));
  // Nothing of the two left: the next message sent is the content request.
  auto content = request({0, {5, StoreRef::unset}, StoreCommand::report, 0}, {});
  const auto [destination, message] = forwarder.next();
  EXPECT_EQ(destination, 5u);
  EXPECT_EQ(std::get<messages::Call>(message).header.command, StoreCommand::report);
  // The store's node runs again and answers it.
  channel.receive(messages::Response{nodeId, StoreCommand::response,
                                     serializeToBuffer(uuid{0, 1}.str(), std::vector<ElementDescription>{})});
  await(std::move(content));
  request({0, {5, 0}, StoreCommand::call, 0}, {});
  EXPECT_EQ(forwarder.next().first, 5u) << "the store is asked again";
}

TEST_F(DispatcherTest, BadMessagesAreDroppedAndTheNextIsHandled) {
  channel.send(messages::Response{nodeId, StoreCommand::response, hex("ff")});  // shorter than a UUID
  messages::Call reportWithoutTrailer;
  reportWithoutTrailer.header = {0, {nodeId, StoreRef::unset}, StoreCommand::report, 0};
  reportWithoutTrailer.buffer = hex("01");
  channel.send(std::move(reportWithoutTrailer));
  EXPECT_EQ(std::get<Bytes>(await(request({0, {nodeId, 0}, StoreCommand::call, idx::isEmpty}, {}))),
            hex("01"));
}

// A network that takes nothing at once while it is busy: what a caller sends
// meanwhile waits, and the dispatcher thread sends it later in its order.
class BusyForwarder : public RecordingForwarder {
 public:
  bool tryForward(std::uint64_t destination, messages::Message& message) override {
    if (busy.load()) return false;
    return RecordingForwarder::tryForward(destination, message);
  }
  std::atomic<bool> busy{true};
};

TEST(Dispatcher, WhatTheNetworkDoesNotTakeAtOnceLeavesLaterInTheOrderItWasSent) {
  MessageChannel channel;
  Store store(channel, nodeId);
  BusyForwarder forwarder;
  Dispatcher dispatcher(nodeId, channel, forwarder, &store);
  // Asleep, the thread hears of the backlog only from the send that fills it.
  ASSERT_TRUE(fallsAsleep(dispatcher));
  channel.send(messages::Response{7, StoreCommand::response, {1}});
  forwarder.busy.store(false);
  channel.send(messages::Response{7, StoreCommand::response, {2}});
  channel.send(messages::Response{8, StoreCommand::response, {3}});
  for (const unsigned char expected : {1, 2, 3}) {
    const auto [destination, message] = forwarder.next();
    EXPECT_EQ(std::get<messages::Response>(message).buffer, Bytes{expected});
  }
}

// What arrives from the network is handled on the receiving thread: a
// request for the own store is served, and its answer sent, before the
// receiving call returns; an answer completes its request there too.
TEST_F(DispatcherTest, MessagesFromTheNetworkAreHandledOnTheReceivingThread) {
  messages::Call fromPeer;
  fromPeer.header = {nodeId, {nodeId, 0}, StoreCommand::call, idx::add};
  fromPeer.buffer = serializeToBuffer(4u, 5u) + serializeToBuffer(std::uint64_t{9}, uuid{0, 77}.str());
  channel.receive(std::move(fromPeer));
  const auto [destination, message] = forwarder.next();
  EXPECT_EQ(destination, 9u);
  EXPECT_EQ(std::get<messages::Response>(message).buffer,
            serializeToBuffer(uuid{0, 77}.str()) + hex("09 00 00 00 00 00 00 00"));

  auto answer = request({0, {5, 0}, StoreCommand::call, 0}, {});
  forwarder.next();
  const std::thread::id receiving = std::this_thread::get_id();
  std::thread::id ran;
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::contentUpdate, [&](std::stringstream&) { ran = std::this_thread::get_id(); });
  channel.receive(messages::Response{nodeId, StoreCommand::contentUpdate, serializeToBuffer(std::string())});
  EXPECT_EQ(ran, receiving);
  channel.receive(messages::Response{nodeId, StoreCommand::response, serializeToBuffer(uuid{0, 0}.str())});
  EXPECT_EQ(answer.wait_for(0s), std::future_status::ready);
}

// What parts of a node send before its dispatcher exists waits on the
// channel; the dispatcher thread takes it up as its own: a request there is
// registered and carries its reply trailer, so that its answer comes back.
TEST(Dispatcher, RequestsQueuedBeforeTheDispatcherIsBuiltAreAnswered) {
  MessageChannel channel;
  Store store(channel, nodeId);
  store.emplace<testtypes::Counter>("counter");
  RecordingForwarder forwarder;
  auto content = std::make_shared<std::promise<std::vector<ElementDescription>>>();
  messages::Call report;
  report.header = {0, {nodeId, StoreRef::unset}, StoreCommand::report, 0};
  report.callback = [content](std::stringstream& stream) {
    content->set_value(deserializeElement<std::vector<ElementDescription>>(stream));
  };
  report.deadline = messages::Clock::now() + patience;
  channel.send(std::move(report));
  auto remote = std::make_shared<std::promise<void>>();
  messages::Call call;
  call.header = {0, {5, 0}, StoreCommand::call, 0};
  call.callback = [remote](std::stringstream&) { remote->set_value(); };
  call.deadline = messages::Clock::now() + patience;
  channel.send(std::move(call));
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  messages::Set mark;
  mark.header = {0, {nodeId, gate}, StoreCommand::set, 0};
  mark.buffer = serializeToBuffer(std::int32_t{41});
  channel.send(std::move(mark));
  channel.send(messages::Response{9, StoreCommand::contentUpdate, {1, 2, 3}});
  channel.send(messages::Response{nodeId, StoreCommand::response, serializeToBuffer(uuid{0, 1}.str())});

  Dispatcher dispatcher(nodeId, channel, forwarder, &store);
  auto listed = content->get_future();
  ASSERT_EQ(listed.wait_for(patience), std::future_status::ready) << "the content request was answered";
  std::vector<std::string> names;
  for (const auto& element : listed.get()) names.push_back(element.name);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("counter", "gate"));
  const auto [destination, message] = forwarder.next();
  EXPECT_EQ(destination, 5u);
  const Bytes trailer = hex("02 00 00 00 00 00 00 00"     // reply node
                            "24 00 00 00 00 00 00 00") +  // UUID length
                        ascii("00000000-0000-0000-0000-000000000001");
  EXPECT_EQ(std::get<messages::Call>(message).buffer, trailer) << "the second request of this node";
  const auto [relayedTo, relayed] = forwarder.next();
  EXPECT_EQ(relayedTo, 9u);
  EXPECT_EQ(std::get<messages::Response>(relayed).buffer, (Bytes{1, 2, 3}));
  EXPECT_EQ(remote->get_future().wait_for(patience), std::future_status::ready) << "its queued answer came";
  auto markNow = std::make_shared<std::promise<std::int32_t>>();
  messages::Call read;
  read.header = {0, {nodeId, gate}, StoreCommand::call, GateMethod::markOf};
  read.callback = [markNow](std::stringstream& stream) {
    markNow->set_value(deserializeElement<std::int32_t>(stream));
  };
  channel.send(std::move(read));
  auto value = markNow->get_future();
  ASSERT_EQ(value.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(value.get(), 41) << "the queued set was served";
}

// Holds the dispatcher thread after it sent its backlog, until the gate
// opens: a request to node 5, sent at once, is given up, and the sweep that
// forgets it destroys its callback, which waits at the shut gate. The network
// is busy from then on.
bool holdAfterTheBacklog(MessageChannel& channel, BusyForwarder& forwarder) {
  struct HoldsItsDestroyer {
    ~HoldsItsDestroyer() { EXPECT_TRUE(Gate::waitOpen()); }
  };
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  {
    messages::Call forgotten;
    forgotten.header = {0, {5, 0}, StoreCommand::call, 0};
    forgotten.callback = [holds = std::make_shared<HoldsItsDestroyer>()](std::stringstream&) {};
    forgotten.abandoned = abandoned;
    forwarder.busy.store(false);
    channel.send(std::move(forgotten));
    forwarder.busy.store(true);
  }
  abandoned->store(true);
  channel.wakeWatcher();
  return Gate::awaitPassing();
}

// The dispatcher thread, held after it sent its backlog, finds both a new
// backlog and a content request when it looks again: it sends the backlog
// first, so that the answer comes after everything sent before the request
// (what flush() keeps to).
TEST(Dispatcher, AnAnswerOfTheDispatcherThreadComesAfterTheBacklogItFound) {
  MessageChannel channel;
  Store store(channel, nodeId);
  BusyForwarder forwarder;
  Dispatcher dispatcher(nodeId, channel, forwarder, &store);
  ShutGate shut;
  ASSERT_TRUE(holdAfterTheBacklog(channel, forwarder)) << "the sweep destroys the forgotten callback";
  channel.send(messages::Response{7, StoreCommand::response, {1}});
  auto sentBefore = std::make_shared<std::promise<std::size_t>>();
  messages::Call report;
  report.header = {0, {nodeId, StoreRef::unset}, StoreCommand::report, 0};
  report.callback = [sentBefore, &forwarder](std::stringstream&) {
    sentBefore->set_value(forwarder.sentCount());
  };
  channel.send(std::move(report));
  Gate::set(true);
  auto answered = sentBefore->get_future();
  ASSERT_EQ(answered.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(answered.get(), 2u) << "the backlog went out before the answer";
}

// What waits in the backlog when the node ends is sent before the dispatcher
// is gone. Here it comes while the thread, past its look at the backlog, is
// held, and the thread is told to stop before it could look again.
TEST(Dispatcher, WhatWaitsInTheBacklogWhenTheNodeEndsIsSent) {
  MessageChannel channel;
  Store store(channel, nodeId);
  BusyForwarder forwarder;
  auto dispatcher = std::make_unique<Dispatcher>(nodeId, channel, forwarder, &store);
  const Dispatcher& ending = *dispatcher;
  ShutGate shut;
  ASSERT_TRUE(holdAfterTheBacklog(channel, forwarder)) << "the sweep destroys the forgotten callback";
  ASSERT_EQ(forwarder.next().first, 5u) << "the forgotten request";
  channel.send(messages::Response{7, StoreCommand::response, {1}});
  std::thread end([&] { dispatcher.reset(); });
  const bool toldToStop = eventually([&] { return ending.stopping(); });
  Gate::set(true);
  end.join();
  ASSERT_TRUE(toldToStop);
  ASSERT_EQ(forwarder.sentCount(), 1u) << "the backlog was left behind";
  const auto [destination, message] = forwarder.next();
  EXPECT_EQ(destination, 7u);
  EXPECT_EQ(std::get<messages::Response>(message).buffer, Bytes{1});
}

// Once the dispatcher has ended, what a part sends or the network hands over
// on its channel is routed by nobody: it waits on the channel's queue.
TEST(Dispatcher, WhatComesOnTheChannelAfterTheDispatcherEndedWaitsThere) {
  MessageChannel channel;
  Store store(channel, nodeId);
  RecordingForwarder forwarder;
  auto dispatcher = std::make_unique<Dispatcher>(nodeId, channel, forwarder, &store);
  dispatcher.reset();
  channel.send(messages::Response{7, StoreCommand::response, {1}});
  channel.receive(messages::Response{8, StoreCommand::response, {2}});
  EXPECT_EQ(forwarder.sentCount(), 0u) << "routed through the ended dispatcher";
  for (const auto& [node, byte] : {std::pair<std::uint64_t, unsigned char>{7, 1}, {8, 2}}) {
    auto queued = channel.tryReceive();
    ASSERT_TRUE(queued) << "the message for node " << node << " was not kept";
    EXPECT_EQ(std::get<messages::Response>(*queued).dispatcher, node);
    EXPECT_EQ(std::get<messages::Response>(*queued).buffer, Bytes{byte});
  }
}

// The lines the dispatcher logs, as "priority message".
class DispatcherLog {
 public:
  DispatcherLog() : appender_(new log4cpp::StringQueueAppender("dispatcher test")) {
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%p %m");
    appender_->setLayout(layout);
    category().setPriority(log4cpp::Priority::DEBUG);
    category().addAppender(appender_);
  }
  ~DispatcherLog() { category().removeAppender(appender_); }
  DispatcherLog(const DispatcherLog&) = delete;
  DispatcherLog& operator=(const DispatcherLog&) = delete;

  std::vector<std::string> take() {
    std::vector<std::string> lines;
    for (auto& queue = appender_->getQueue(); !queue.empty(); queue.pop()) lines.push_back(queue.front());
    return lines;
  }

 private:
  static log4cpp::Category& category() { return log4cpp::Category::getInstance("ruvex::Dispatcher"); }
  log4cpp::StringQueueAppender* appender_;
};

// A failure that no caller hears of is logged at the priority that reaches
// the user's standard error.
TEST_F(DispatcherTest, AFailureWithoutACallerToTellIsLogged) {
  DispatcherLog log;
  // A served call that fails, and a failure answered to a request without an
  // error callback.
  await(request({0, {nodeId, 0}, StoreCommand::call, idx::fail}, serializeToBuffer(std::string("refused"))));
  messages::Call call;
  call.header = {0, {5, 0}, StoreCommand::call, 0};
  call.callback = [](std::stringstream&) {};
  channel.send(std::move(call));
  forwarder.next();
  channel.receive(messages::Response{nodeId, StoreCommand::error,
                                     serializeToBuffer(uuid{0, 1}.str(), std::string("chip 5"))});
  // What no handler on the dispatcher thread could take.
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  messages::Call refused;
  refused.header = {0, {nodeId, gate}, StoreCommand::call, GateMethod::refuse};
  refused.callback = [](std::stringstream&) { ADD_FAILURE() << "no answer to give"; };
  channel.send(std::move(refused));
  ASSERT_TRUE(dispatcher.flush(patience));
  const auto lines = log.take();
  for (const char* line : {"ERROR a request failed: refused",
                           "ERROR request 00000000-0000-0000-0000-000000000001 failed: chip 5",
                           "FATAL a message failed with an unknown exception and was dropped"}) {
    EXPECT_THAT(lines, ::testing::Contains(std::string(line)));
  }
}

// A flush that times out leaves no request behind: its marker is forgotten
// at the time-out like any request past its deadline, so that its answer,
// once the held thread gives it, finds nobody waiting.
TEST_F(DispatcherTest, AFlushThatTimedOutLeavesNoRequestBehind) {
  std::atomic<int> unclaimed{0};
  dispatcher.setOnResponseMessageCommandCallback(StoreCommand::response,
                                                 [&](std::stringstream&) { ++unclaimed; });
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  ShutGate shut;
  auto passed = request({0, {nodeId, gate}, StoreCommand::call, GateMethod::pass}, {});
  ASSERT_TRUE(Gate::awaitPassing()) << "the dispatcher thread waits in the element's method";
  EXPECT_FALSE(dispatcher.flush(1ms)) << "the thread is held";
  Gate::set(true);
  EXPECT_EQ(std::get<Bytes>(await(std::move(passed))), hex("01"));
  ASSERT_TRUE(dispatcher.flush(patience)) << "the answer to the first flush came before this one's";
  EXPECT_EQ(unclaimed.load(), 1) << "the timed-out flush was still waited for";
}

// A request from node `peer` as it arrives from the network: with the reply
// trailer of the UUID 0-`number`.
messages::Call fromPeer(std::uint64_t peer, std::uint64_t number, messages::Header header, Bytes arguments) {
  messages::Call call;
  call.header = header;
  call.buffer = std::move(arguments) + serializeToBuffer(peer, uuid{0, number}.str());
  return call;
}

// The empty UUID text, then the id of the node whose store closed.
const Bytes closedNoticeOfNode2 = hex("00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00");

// The store closes in the order that keeps every answer true: the request
// being served is answered before the notice goes, and a request that comes
// once the closing has begun, even one that was sent before, is not served.
TEST_F(DispatcherTest, TheStoreClosesAfterAnsweringWhatItServesAndServesNothingMore) {
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  store.addObserverNode(9);
  ShutGate shut;
  std::thread receiving([&] {
    channel.receive(fromPeer(9, 77, {nodeId, {nodeId, gate}, StoreCommand::call, GateMethod::pass}, {}));
  });
  ASSERT_TRUE(Gate::awaitPassing()) << "the receiving thread serves the call";
  auto closed = std::async(std::launch::async, [&] { return dispatcher.closeStore(patience); });
  ASSERT_TRUE(eventually([&] { return dispatcher.closing(); }));
  EXPECT_EQ(closed.wait_for(20ms), std::future_status::timeout) << "closed while a call was served";
  channel.receive(fromPeer(9, 78, {nodeId, {nodeId, 0}, StoreCommand::call, idx::add}, serializeToBuffer(4u, 5u)));
  channel.receive(fromPeer(10, 79, {nodeId, {nodeId, StoreRef::unset}, StoreCommand::report, 0}, {}));
  Gate::set(true);
  receiving.join();
  ASSERT_EQ(closed.wait_for(patience), std::future_status::ready);
  const auto closing = closed.get();
  EXPECT_TRUE(closing.observed);
  EXPECT_TRUE(closing.noticesSent);

  const auto [answerTo, answer] = forwarder.next();
  EXPECT_EQ(answerTo, 9u);
  EXPECT_EQ(std::get<messages::Response>(answer).command, StoreCommand::response);
  EXPECT_EQ(std::get<messages::Response>(answer).buffer, serializeToBuffer(uuid{0, 77}.str()) + hex("01"));
  const auto [noticeTo, notice] = forwarder.next();
  EXPECT_EQ(noticeTo, 9u);
  EXPECT_EQ(std::get<messages::Response>(notice).command, StoreCommand::storeClosed);
  EXPECT_EQ(std::get<messages::Response>(notice).buffer, closedNoticeOfNode2);
  EXPECT_EQ(forwarder.sentCount(), 0u) << "a request that came after the closing was answered";
  EXPECT_EQ(store.getObserverNodes(), (std::unordered_set<std::uint64_t>{9})) << "the content request was served";
  EXPECT_EQ(std::get<Bytes>(await(request({0, {nodeId, 0}, StoreCommand::call, idx::isEmpty}, {}))), hex("01"))
      << "the add was served";
}

// Holds the thread that logs a failed request, before it sends the error
// answer, until the network took a message or a tenth of a second has
// passed: time for a notice that does not wait for that answer to overtake
// it, as the store's lock no longer holds the notice back once the failure
// is logged.
class FailureHold : public log4cpp::AppenderSkeleton {
 public:
  explicit FailureHold(RecordingForwarder& forwarder)
      : AppenderSkeleton("failure hold"), forwarder_(forwarder) {
    category().addAppender(*this);
  }
  ~FailureHold() override { category().removeAppender(this); }
  FailureHold(const FailureHold&) = delete;
  FailureHold& operator=(const FailureHold&) = delete;

  void close() override {}
  bool requiresLayout() const override { return false; }
  void setLayout(log4cpp::Layout*) override {}

 protected:
  void _append(const log4cpp::LoggingEvent& event) override {
    if (event.message.starts_with("a request failed")) forwarder_.awaitSent(1, 100ms);
  }

 private:
  static log4cpp::Category& category() { return log4cpp::Category::getInstance("ruvex::Dispatcher"); }
  RecordingForwarder& forwarder_;
};

// A failing call's error answer leaves after the store's lock is let go,
// unlike a successful answer: the store closes only once that answer is out
// too, so that it comes before the notice.
TEST_F(DispatcherTest, TheStoreClosesAfterTheErrorAnswerOfTheCallItServes) {
  const std::uint64_t gate = store.emplace<Gate>("gate").objId;
  store.addObserverNode(9);
  FailureHold hold(forwarder);
  ShutGate shut;
  auto served = std::async(std::launch::async, [&] {
    channel.receive(
        fromPeer(9, 77, {nodeId, {nodeId, gate}, StoreCommand::call, GateMethod::passThenFail}, {}));
  });
  ASSERT_TRUE(Gate::awaitPassing()) << "the receiving thread serves the call";
  auto closed = std::async(std::launch::async, [&] { return dispatcher.closeStore(patience); });
  ASSERT_TRUE(eventually([&] { return dispatcher.closing(); }));
  Gate::set(true);
  ASSERT_EQ(closed.wait_for(patience), std::future_status::ready);
  const auto [answerTo, answer] = forwarder.next();
  EXPECT_EQ(answerTo, 9u);
  EXPECT_EQ(std::get<messages::Response>(answer).command, StoreCommand::error) << "the notice came first";
  EXPECT_EQ(std::get<messages::Response>(answer).buffer,
            serializeToBuffer(uuid{0, 77}.str(), std::string("failed past the gate")));
  const auto [noticeTo, notice] = forwarder.next();
  EXPECT_EQ(noticeTo, 9u);
  EXPECT_EQ(std::get<messages::Response>(notice).command, StoreCommand::storeClosed);
  EXPECT_EQ(std::get<messages::Response>(notice).buffer, closedNoticeOfNode2);
}

// A network that takes nothing at once and sends what the dispatcher thread
// hands it only once the test lets it.
class HeldForwarder : public RecordingForwarder {
 public:
  bool tryForward(std::uint64_t, messages::Message&) override { return false; }
  void forward(std::uint64_t destination, messages::Message&& message) override {
    entered_.release();
    if (!Gate::waitOpen()) return;
    RecordingForwarder::forward(destination, std::move(message));
  }
  bool awaitEntered() { return entered_.try_acquire_for(patience); }

 private:
  std::counting_semaphore<> entered_{0};
};

// A notice the network could not take at once waits in the backlog: closing
// returns only once the dispatcher thread has sent it, or says, at the end
// of its grace, that it had not.
TEST(Dispatcher, ClosingTheStoreWaitsForTheNoticesThatWaitInTheBacklog) {
  MessageChannel channel;
  Store store(channel, nodeId);
  HeldForwarder forwarder;
  Dispatcher dispatcher(nodeId, channel, forwarder, &store);
  store.addObserverNode(9);
  ShutGate shut;
  auto closed = std::async(std::launch::async, [&] { return dispatcher.closeStore(patience); });
  ASSERT_TRUE(forwarder.awaitEntered()) << "the notice went to the backlog";
  EXPECT_EQ(closed.wait_for(20ms), std::future_status::timeout) << "closed before the notice was sent";
  Gate::set(true);
  ASSERT_EQ(closed.wait_for(patience), std::future_status::ready);
  EXPECT_TRUE(closed.get().noticesSent);
  const auto [destination, notice] = forwarder.next();
  EXPECT_EQ(destination, 9u);
  EXPECT_EQ(std::get<messages::Response>(notice).buffer, closedNoticeOfNode2);

  MessageChannel otherChannel;
  Store otherStore(otherChannel, nodeId);
  HeldForwarder held;
  Dispatcher other(nodeId, otherChannel, held, &otherStore);
  otherStore.addObserverNode(9);
  Gate::set(false);
  const auto closing = other.closeStore(10ms);
  EXPECT_TRUE(closing.observed);
  EXPECT_FALSE(closing.noticesSent) << "the held notice was taken as sent";
  Gate::set(true);
}

// A store that nobody opened closes at once and tells nobody.
TEST_F(DispatcherTest, AStoreThatNobodyOpenedClosesWithoutNotices) {
  const auto closing = dispatcher.closeStore(patience);
  EXPECT_FALSE(closing.observed);
  EXPECT_EQ(forwarder.sentCount(), 0u);
}

TEST(Dispatcher, RefusesAStoreOfAnotherNode) {
  MessageChannel channel;
  Store store(channel, 3);
  RecordingForwarder forwarder;
  try {
    Dispatcher dispatcher(4, channel, forwarder, &store);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Dispatcher cannot be initialized with store == nullptr or storeId != dispatcherId!");
  }
  EXPECT_THROW(Dispatcher(3, channel, forwarder, nullptr), std::runtime_error);
}

}  // namespace
