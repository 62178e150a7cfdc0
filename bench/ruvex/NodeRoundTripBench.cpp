// Round trip of an empty call between a client node here and a hub node in
// another process, against a raw ZeroMQ ping-pong of the same two frames over
// the same kind of sockets (PUSH to PULL, PUB to SUB) in the same run.
//
// The binary serves as its own peer: started with --hub or --echo and the
// publishing and pulling endpoints to bind, it runs the far side until its
// standard input closes.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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
    (void)::pipe(input);
    (void)::pipe(output);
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

// The peer, or an error that ends the benchmark.
std::optional<Peer> startPeer(benchmark::State& state, const char* role, const std::string& publish,
                              const std::string& pull) {
  try {
    return std::make_optional<Peer>(role, publish, pull);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return std::nullopt;
  }
}

void reference(benchmark::State& state) {
  const std::string publish = freeEndpoint();
  const std::string pull = freeEndpoint();
  const auto peer = startPeer(state, "--echo", publish, pull);
  if (!peer) return;
  const auto warmUpLimit = std::chrono::steady_clock::now() + WarmUp;
  zmq::context_t context;
  zmq::socket_t push(context, zmq::socket_type::push);
  zmq::socket_t subscribe(context, zmq::socket_type::sub);
  push.set(zmq::sockopt::linger, 0);
  subscribe.set(zmq::sockopt::linger, 0);
  subscribe.set(zmq::sockopt::subscribe, "2");
  push.connect(pull);
  subscribe.connect(publish);
  ruvex::messages::Call call;
  call.header = {hubId, {hubId, 0}, ruvex::StoreCommand::call, 0};
  call.buffer = ruvex::serializeToBuffer(clientId, ruvex::uuid{}.str());
  const ruvex::Bytes body = ruvex::messages::encode(call);
  subscribe.set(zmq::sockopt::rcvtimeo, 100);
  // Wait until the subscription stands.
  for (zmq::message_t reply;;) {
    if (std::chrono::steady_clock::now() > warmUpLimit) {
      state.SkipWithError("the echo peer never answered");
      return;
    }
    push.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
    push.send(zmq::buffer(body), zmq::send_flags::none);
    if (subscribe.recv(reply)) {
      (void)subscribe.recv(reply);
      break;
    }
  }
  subscribe.set(zmq::sockopt::rcvtimeo, -1);
  for (auto _ : state) {
    push.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
    push.send(zmq::buffer(body), zmq::send_flags::none);
    zmq::message_t header;
    zmq::message_t reply;
    (void)subscribe.recv(header);
    (void)subscribe.recv(reply);
  }
}

void nodeCall(benchmark::State& state) {
  const std::string publish = freeEndpoint();
  const std::string pull = freeEndpoint();
  const auto peer = startPeer(state, "--hub", publish, pull);
  if (!peer) return;
  ruvex::ClientNode client(pull, publish, clientId);
  const auto roundTrip = [&](std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    ruvex::messages::Call call;
    call.header = {0, {hubId, 0}, ruvex::StoreCommand::call, 0};
    call.callback = [done](std::stringstream&) { done->set_value(); };
    call.deadline = ruvex::messages::Clock::now() + timeout;
    client.channel.send(std::move(call));
    return future.wait_for(timeout) == std::future_status::ready;
  };
  const auto warmUpLimit = std::chrono::steady_clock::now() + WarmUp;
  while (!roundTrip(std::chrono::milliseconds(100))) {
    if (std::chrono::steady_clock::now() > warmUpLimit) {
      state.SkipWithError("the hub peer never answered");
      return;
    }
  }
  for (auto _ : state) roundTrip(std::chrono::hours(1));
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
  benchmark::RegisterBenchmark("NodeRoundTrip/reference", reference)->Repetitions(5)->UseRealTime();
  benchmark::RegisterBenchmark("NodeRoundTrip/emptyCall", nodeCall)->Repetitions(5)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
