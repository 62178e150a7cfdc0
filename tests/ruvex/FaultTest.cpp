// A hub in another process under a steady stream of calls from two clients,
// while one client is killed outright and a raw ZeroMQ peer sends it frames of
// random bytes and random requests. The hub answers every call of the client
// that remains and shuts down cleanly afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <zmq.hpp>

#include "ruvex/RuvexNode.h"
#include "support/ChildProcess.h"
#include "support/Endpoints.h"
#include "support/NodeClient.h"
#include "support/ServedTypes.h"

using namespace ruvex;
using namespace std::chrono_literals;
namespace idx = testtypes::index;

namespace {

constexpr auto patience = 5s;  // a guard against hangs, not a timing check
constexpr std::uint64_t hubId = 1;
constexpr std::uint64_t survivorId = 2;
constexpr std::uint64_t victimId = 3;
constexpr StoreRef counter{hubId, 0};
// The victim adds this much per call, so the survivor can tell that the
// victim's calls were being served.
constexpr std::uint32_t victimStep = 1u << 20;

// The body of the victim process: a client node that calls the hub until it
// is killed. It never returns into the test framework.
[[noreturn]] void callUntilKilled(const std::string& pullEndpoint, const std::string& publishEndpoint) {
  try {
    ClientNode victim(pullEndpoint, publishEndpoint, victimId);
    testsupport::contentOnceConnected(victim.channel, hubId);
    while (true) {
      testsupport::awaitAnswer(testsupport::sendRequest(victim.channel, {0, counter, StoreCommand::call, idx::add},
                                                        serializeToBuffer(victimStep, 0u)),
                               patience);
    }
  } catch (...) {
  }
  ::_exit(1);
}

// Frames that a broken or hostile peer could send: random bodies, random
// topics, a topic without body, more frames than a message has, and requests
// for the counter with random methods and payloads. Methods that only wait,
// reset the total or change the store are left out: they are served
// correctly, but would blur what the survivor checks.
class RandomPeer {
 public:
  explicit RandomPeer(const std::string& pullEndpoint) : socket_(context_, zmq::socket_type::push) {
    socket_.set(zmq::sockopt::linger, 0);
    socket_.connect(pullEndpoint);
  }

  void sendSome(int frames) {
    for (int i = 0; i < frames; ++i) sendOne();
  }

 private:
  Bytes randomBytes(std::size_t maxLength) {
    Bytes bytes(std::uniform_int_distribution<std::size_t>(0, maxLength)(random_));
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random_());
    return bytes;
  }

  void send(const std::string& topic, const Bytes& body, zmq::send_flags last = zmq::send_flags::dontwait) {
    socket_.send(zmq::buffer(topic), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
    socket_.send(zmq::buffer(body), last);
  }

  void sendOne() {
    static constexpr std::uint64_t harmless[] = {idx::isEmpty, idx::fail,       idx::childAt, idx::getHistory,
                                                 idx::total,   idx::clearGiven, idx::describe, 99};
    const std::string topic = std::to_string(hubId);
    switch (random_() % 5) {
      case 0:
        send(topic, randomBytes(200));
        break;
      case 1: {
        messages::Call call;
        call.header = {hubId, counter, random_() % 2 ? StoreCommand::call : StoreCommand::internal,
                       harmless[random_() % std::size(harmless)]};
        call.buffer = randomBytes(80);
        send(topic, messages::encode(call));
        break;
      }
      case 2: {
        const Bytes bytes = randomBytes(12);
        send(std::string(bytes.begin(), bytes.end()), randomBytes(60));
        break;
      }
      case 3:
        socket_.send(zmq::buffer(topic), zmq::send_flags::dontwait);
        break;
      default:
        send(topic, randomBytes(40), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
        socket_.send(zmq::buffer(randomBytes(40)), zmq::send_flags::dontwait);
        break;
    }
  }

  std::mt19937 random_{20261216};
  zmq::context_t context_;
  zmq::socket_t socket_;
};

class HubUnderFaults : public ::testing::Test {
 protected:
  std::string publishEndpoint = testsupport::freeEndpoint();
  std::string pullEndpoint = testsupport::freeEndpoint();
  testsupport::ChildProcess hub{{TEST_HUB_PATH, publishEndpoint, pullEndpoint, std::to_string(hubId)}};
  pid_t victim = -1;

  void SetUp() override {
    ASSERT_EQ(hub.readLine(patience), "ready");
    // Forked while this process has no other thread yet.
    victim = ::fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) callUntilKilled(pullEndpoint, publishEndpoint);
  }

  void TearDown() override { killVictim(); }

  void killVictim() {
    if (victim <= 0) return;
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    victim = -1;
  }
};

// The counter's total after one more call of the survivor, or nothing if the
// hub did not answer it.
std::optional<std::uint64_t> addOne(ClientNode& survivor) {
  const auto answer = testsupport::awaitAnswer(
      testsupport::sendRequest(survivor.channel, {0, counter, StoreCommand::call, idx::add}, serializeToBuffer(1u, 0u)),
      patience);
  if (!answer || !std::holds_alternative<Bytes>(*answer) || std::get<Bytes>(*answer).size() != 8) return std::nullopt;
  std::stringstream stream = sstreamFromBuffer(std::get<Bytes>(*answer));
  return deserializeElement<std::uint64_t>(stream);
}

TEST_F(HubUnderFaults, AnswersEveryCallOfTheRemainingClientWhileAnotherIsKilledAndAPeerSendsGarbage) {
  ClientNode survivor(pullEndpoint, publishEndpoint, survivorId);
  testsupport::contentOnceConnected(survivor.channel, hubId);
  RandomPeer peer(pullEndpoint);

  constexpr int callsBeforeKill = 50;
  constexpr int calls = 300;
  int answered = 0;
  std::uint64_t lastTotal = 0;
  bool victimServed = false;
  for (int i = 0; i < calls; ++i) {
    peer.sendSome(4);
    const auto total = addOne(survivor);
    ASSERT_TRUE(total) << "call " << i << " was not answered";
    ++answered;
    EXPECT_GT(*total, lastTotal) << "every call adds to the total";
    lastTotal = *total;
    victimServed = victimServed || *total >= victimStep;
    if (i == callsBeforeKill) {
      // Keep calling until the victim has been served at least once, so that
      // it dies while it uses the hub.
      const auto giveUp = std::chrono::steady_clock::now() + patience;
      while (!victimServed && std::chrono::steady_clock::now() < giveUp) {
        const auto more = addOne(survivor);
        ASSERT_TRUE(more);
        victimServed = *more >= victimStep;
      }
      ASSERT_TRUE(victimServed) << "the other client never got a call through";
      killVictim();
    }
  }
  EXPECT_EQ(answered, calls);
  EXPECT_EQ(hub.stop(), 0) << "the hub shuts down cleanly after all of it";
}

}  // namespace
