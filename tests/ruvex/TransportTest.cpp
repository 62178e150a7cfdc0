// The ZeroMQ transport on its own: frames, sockets and receivers, talked to
// through plain ZeroMQ sockets on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ruvex/transport/ZMQTransport.h"
#include "support/Endpoints.h"
#include "support/ThreadsAtTheEnd.h"

using namespace ruvex;
using namespace std::chrono_literals;

namespace {

// Collects the frames a receiver hands over, header or body.
class RecordingParser final : public ZMQMessageParserInterface {
 public:
  void parseMessageHeader(zmq::message_t&& frame) override { add("header " + frame.to_string()); }
  void parseMessageBody(zmq::message_t&& frame) override { add("body " + frame.to_string()); }

  std::vector<std::string> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return frames_.size() >= count; });
    return frames_;
  }

 private:
  void add(std::string frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> frames_;
};

TEST(Transport, HeaderFrameIsTheDestinationInDecimalDigits) {
  struct Case {
    std::uint64_t destination;
    std::string frame;
  };
  const std::vector<Case> cases{{0, "0"}, {3, "3"}, {18446744073709551615ull, "18446744073709551615"}};
  for (const auto& c : cases) EXPECT_EQ(messageHeader(c.destination).to_string(), c.frame);
}

TEST(Transport, APullerTakesEverythingWhateverTopicItIsGiven) {
  for (const std::string topic : {"", "7"}) {
    zmq::context_t context;
    RecordingParser parser;
    const std::string endpoint = testsupport::freeEndpoint();
    Puller puller(context, parser, endpoint, 100, topic);
    zmq::socket_t push(context, zmq::socket_type::push);
    push.set(zmq::sockopt::linger, 0);
    push.connect(endpoint);
    push.send(zmq::str_buffer("12"), zmq::send_flags::sndmore);
    push.send(zmq::str_buffer("x"), zmq::send_flags::none);
    EXPECT_EQ(parser.waitFor(2), (std::vector<std::string>{"header 12", "body x"})) << "topic " << topic;
  }
}

// A message that is not two frames, sent between two good ones: what the
// parser sees of it, if anything, and the good ones arrive whole and in order.
TEST(Transport, AMessageOfOtherThanTwoFramesLeavesTheNextMessagesIntact) {
  struct Case {
    std::vector<std::string> frames;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases{
      {{"lone"}, {"header lone"}},
      {{"5", "a", "b"}, {}},
      {{"6", "c", "7", "d"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames.size());
    zmq::context_t context;
    RecordingParser parser;
    const std::string endpoint = testsupport::freeEndpoint();
    Puller puller(context, parser, endpoint, 100, "");
    zmq::socket_t push(context, zmq::socket_type::push);
    push.set(zmq::sockopt::linger, 0);
    push.connect(endpoint);
    const auto send = [&](const std::vector<std::string>& frames) {
      for (std::size_t i = 0; i < frames.size(); ++i) {
        push.send(zmq::buffer(frames[i]),
                  i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    };
    send({"1", "first"});
    send(c.frames);
    send({"2", "second"});
    std::vector<std::string> expected{"header 1", "body first"};
    expected.insert(expected.end(), c.seen.begin(), c.seen.end());
    expected.insert(expected.end(), {"header 2", "body second"});
    EXPECT_EQ(parser.waitFor(expected.size()), expected);
    // Nothing more follows.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(parser.waitFor(0).size(), expected.size());
  }
}

TEST(Transport, ModeNeitherZeroNorOneNeitherBindsNorConnects) {
  zmq::context_t context;
  RecordingParser parser;
  const std::string endpoint = testsupport::freeEndpoint();
  ZMQSender sender(context, endpoint, {ZMQ_PULL, 2});
  ZMQReceiver receiver(context, parser, endpoint, 100, {ZMQ_PULL, 7}, "");
  // Binding succeeds only while nobody else holds the endpoint, and a bound
  // PUSH socket without a connected peer refuses to queue anything.
  zmq::socket_t push(context, zmq::socket_type::push);
  push.set(zmq::sockopt::linger, 0);
  ASSERT_NO_THROW(push.bind(endpoint));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(push.send(zmq::str_buffer("x"), zmq::send_flags::dontwait).has_value());
}

TEST(Transport, StoppingASenderEndsASendThatWaitsForAPeer) {
  zmq::context_t context;
  // A bound push socket without a peer takes nothing: a send waits.
  ZMQSender sender(context, testsupport::freeEndpoint(), {ZMQ_PUSH, 1});
  std::promise<std::size_t> sent;
  auto result = sent.get_future();
  std::thread sending([&] { sent.set_value(sender.sendMultipart(messageHeader(1), messageHeader(2))); });
  EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout);
  sender.stop();
  // Bounded by the sender's wait slice; a send that ignored stop() would never return.
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 0u);
  sending.join();
}

TEST(Transport, AConnectingReceiverOtherThanASubscriberFails) {
  zmq::context_t context;
  RecordingParser parser;
  try {
    ZMQReceiver receiver(context, parser, testsupport::freeEndpoint(), 100, {ZMQ_PULL, 0}, "1");
    FAIL();
  } catch (const zmq::error_t& error) {
    EXPECT_EQ(error.num(), EINVAL);
  }
}

TEST(Transport, TheProcessEndLeavesAReceiverThatWasDestroyedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([] {
    static zmq::context_t context;
    static RecordingParser parser;
    std::make_unique<Puller>(context, parser, testsupport::freeEndpoint(), 100, "").reset();
  });
}

TEST(Transport, AnIdleReceiverStopsWithinAboutOnePollTime) {
  zmq::context_t context;
  RecordingParser parser;
  auto subscriber =
      std::make_unique<Subscriber>(context, parser, testsupport::freeEndpoint(), 100, std::string("5"));
  std::this_thread::sleep_for(150ms);
  const auto start = std::chrono::steady_clock::now();
  subscriber.reset();
  // Bounded by the poll time; the margin only keeps a loaded machine from
  // failing the test, a receiver that ignored its flag would never return.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
