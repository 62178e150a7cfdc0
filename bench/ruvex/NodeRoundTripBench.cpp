// Round trip of an empty call between a client node here and a hub node in
// another process, against a raw ZeroMQ ping-pong of the same two frames over
// the same kind of sockets (PUSH to PULL, PUB to SUB), in rounds that take
// turns in the same process.
//
// The binary serves as its own peer: started with --hub or --echo and the
// publishing and pulling endpoints to bind, it runs the far side until its
// standard input closes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Rounds.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/Uuid.h"
#include "support/Endpoints.h"

extern char** environ;

namespace {

struct Empty {
  void nothing() {}
};

}  // namespace

template <>
struct ruvex::MetaFunctionHolder<Empty> {
  static constexpr auto memberFuncs = std::make_tuple(method("nothing", &Empty::nothing));
};

namespace {

constexpr std::uint64_t hubId = 1;
constexpr std::uint64_t clientId = 2;
const char* self = nullptr;

using testsupport::freeEndpoint;

void waitForInputToClose() {
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

int runHub(const std::string& publish, const std::string& pull) {
  ruvex::HubNode hub(publish, pull, hubId);
  hub.store.emplace<Empty>("empty");
  std::cout << "ready" << std::endl;
  waitForInputToClose();
  return 0;
}

int runEcho(const std::string& publishEndpoint, const std::string& pullEndpoint) {
  zmq::context_t context;
  zmq::socket_t publish(context, zmq::socket_type::pub);
  zmq::socket_t pull(context, zmq::socket_type::pull);
  publish.set(zmq::sockopt::linger, 0);
  pull.set(zmq::sockopt::linger, 0);
  publish.bind(publishEndpoint);
  pull.bind(pullEndpoint);
  std::cout << "ready" << std::endl;
  std::thread echo([&] {
    try {
      while (true) {
        zmq::message_t header;
        zmq::message_t body;
        (void)pull.recv(header);
        (void)pull.recv(body);
        publish.send(zmq::str_buffer("2"), zmq::send_flags::sndmore);
        publish.send(body, zmq::send_flags::none);
      }
    } catch (const zmq::error_t&) {
    }
  });
  waitForInputToClose();
  context.shutdown();
  echo.join();
  return 0;
}

// The far side in a child process, stopped by closing its input.
class Peer {
 public:
  Peer(const char* role, const std::string& publish, const std::string& pull) {
    int input[2];
    int output[2];
    // Close-on-exec: a peer started while another runs must not hold the
    // other's input open, or closing it would not stop that one.
    (void)::pipe2(input, O_CLOEXEC);
    (void)::pipe2(output, O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(role), const_cast<char*>(publish.c_str()),
                    const_cast<char*>(pull.c_str()), nullptr};
    ::posix_spawn(&pid_, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    // A peer that cannot bind its ports ends without its line; waiting for
    // its answers would hang the benchmark.
    std::string line;
    for (char c; line.size() < 16 && ::read(output[0], &c, 1) == 1 && c != '\n';) line += c;
    ::close(output[0]);
    if (line != "ready") {
      ::close(stdin_);
      ::waitpid(pid_, nullptr, 0);
      throw std::runtime_error(std::string("the benchmark's peer ") + role + " did not start");
    }
  }
  ~Peer() {
    ::close(stdin_);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// The first answers wait for the subscriptions to stand, within this limit.
constexpr auto WarmUp = std::chrono::seconds(10);

// The raw ping-pong: the Call's two frames to an echo peer and its two back.
class EchoPath {
 public:
  EchoPath() {
    push_.set(zmq::sockopt::linger, 0);
    subscribe_.set(zmq::sockopt::linger, 0);
    subscribe_.set(zmq::sockopt::subscribe, "2");
    push_.connect(pull_);
    subscribe_.connect(publish_);
    ruvex::messages::Call call;
    call.header = {hubId, {hubId, 0}, ruvex::StoreCommand::call, 0};
    call.buffer = ruvex::serializeToBuffer(clientId, ruvex::uuid{}.str());
    body_ = ruvex::messages::encode(call);
    const auto warmUpLimit = std::chrono::steady_clock::now() + WarmUp;
    subscribe_.set(zmq::sockopt::rcvtimeo, 100);
    for (zmq::message_t reply;;) {
      if (std::chrono::steady_clock::now() > warmUpLimit)
        throw std::runtime_error("the echo peer never answered");
      send();
      if (subscribe_.recv(reply)) {
        (void)subscribe_.recv(reply);
        break;
      }
    }
    subscribe_.set(zmq::sockopt::rcvtimeo, -1);
  }

  void roundTrip() {
    send();
    zmq::message_t header;
    zmq::message_t reply;
    (void)subscribe_.recv(header);
    (void)subscribe_.recv(reply);
  }

 private:
  void send() {
    push_.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
    push_.send(zmq::buffer(body_), zmq::send_flags::none);
  }

  std::string publish_ = freeEndpoint();
  std::string pull_ = freeEndpoint();
  Peer peer_{"--echo", publish_, pull_};
  zmq::context_t context_;
  zmq::socket_t push_{context_, zmq::socket_type::push};
  zmq::socket_t subscribe_{context_, zmq::socket_type::sub};
  ruvex::Bytes body_;
};

// An empty call from a client node here to the hub peer's store.
class CallPath {
 public:
  CallPath() {
    const auto warmUpLimit = std::chrono::steady_clock::now() + WarmUp;
    while (!call(std::chrono::milliseconds(100))) {
      if (std::chrono::steady_clock::now() > warmUpLimit)
        throw std::runtime_error("the hub peer never answered");
    }
  }

  void roundTrip() { call(std::chrono::hours(1)); }

 private:
  bool call(std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    ruvex::messages::Call call;
    call.header = {0, {hubId, 0}, ruvex::StoreCommand::call, 0};
    call.callback = [done](std::stringstream&) { done->set_value(); };
    call.deadline = ruvex::messages::Clock::now() + timeout;
    client_.channel.send(std::move(call));
    return future.wait_for(timeout) == std::future_status::ready;
  }

  std::string publish_ = freeEndpoint();
  std::string pull_ = freeEndpoint();
  Peer peer_{"--hub", publish_, pull_};
  ruvex::ClientNode client_{pull_, publish_, clientId};
};

// The two paths take turns in rounds of the same number of round trips, and
// each keeps its fastest round. From one run to the next the ping-pong alone
// was seen to take anywhere from 275 to 735 us on a shared virtual machine,
// and within a run the machine switches for seconds at a time between a
// quiet and a busy pace. A neighbour only ever adds time, so the fastest of
// rounds taken side by side is the figure in which the two differ by their
// code, not by their minutes. Rounds of a few tens of milliseconds let both
// paths meet each quiet stretch; much shorter ones are decided by a single
// late wake-up. Where the scheduler puts a peer's threads lasts as long as
// the peer, and an unlucky place was seen to slow one path alone for a whole
// run: each pass starts both peers and the client afresh.
constexpr int Passes = 5;
constexpr int RoundsPerPass = 20;
constexpr int RoundTripsPerRound = 250;

using Figure = bench::RoundFigure;
using bench::summary;

struct Figures {
  Figure reference;
  Figure emptyCall;
  std::string error;
};

template <typename Path>
double timeRound(Path& path) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < RoundTripsPerRound; ++i) path.roundTrip();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / RoundTripsPerRound;
}

Figures measureInTurns() {
  try {
    std::vector<double> echoRounds;
    std::vector<double> callRounds;
    for (int pass = 0; pass < Passes; ++pass) {
      EchoPath echo;
      CallPath node;
      for (int round = 0; round < RoundsPerPass; ++round) {
        // Who goes first changes every round, so neither always runs in the
        // wake of the other.
        if (round % 2 == 0) {
          echoRounds.push_back(timeRound(echo));
          callRounds.push_back(timeRound(node));
        } else {
          callRounds.push_back(timeRound(node));
          echoRounds.push_back(timeRound(echo));
        }
      }
    }
    return {summary(echoRounds), summary(callRounds), {}};
  } catch (const std::exception& error) {
    return {{}, {}, error.what()};
  }
}

// Measured once, by whichever of the two rows runs first.
const Figures& figures() {
  static const Figures measured = measureInTurns();
  return measured;
}

// A row reports its path's fastest round as its time a round trip; the
// median round beside it shows how much the machine added meanwhile.
void report(benchmark::State& state, Figure Figures::*path) {
  const Figures& measured = figures();
  if (!measured.error.empty()) {
    state.SkipWithError(measured.error.c_str());
    return;
  }
  const Figure& figure = measured.*path;
  for (auto _ : state) state.SetIterationTime(figure.fastest);
  state.counters["median_round_us"] = figure.median * 1e6;
  state.counters["rounds"] = Passes * RoundsPerPass;
}

void reference(benchmark::State& state) { report(state, &Figures::reference); }

void nodeCall(benchmark::State& state) {
  report(state, &Figures::emptyCall);
  state.SetLabel("goal<=1.5");
}

}  // namespace

int main(int argc, char** argv) {
  self = argv[0];
  if (argc == 4 && (std::string(argv[1]) == "--hub" || std::string(argv[1]) == "--echo")) {
    try {
      return std::string(argv[1]) == "--hub" ? runHub(argv[2], argv[3]) : runEcho(argv[2], argv[3]);
    } catch (const std::exception& error) {
      std::cerr << argv[1] << ": " << error.what() << std::endl;
      return 1;
    }
  }
  // Each row only reports the figure measured in turns (figures()), once.
  benchmark::RegisterBenchmark("NodeRoundTrip/reference", reference)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("NodeRoundTrip/emptyCall", nodeCall)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
