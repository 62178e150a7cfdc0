// A hub node for tests that run nodes in two processes. Arguments: sender
// endpoint, receiver endpoint, node id, and optionally --boxes.
//
// It serves a test counter under "counter", or with --boxes two boxed
// pointers under "box" and "other" (types every client module can mirror).
// It prints "ready" once it serves, then takes commands on its standard input,
// one per line, until the input closes:
//   insert <name>   store another boxed pointer under that name
//   erase <objId>   erase an element
//   hold <ms>       keep the thread that serves requests from the network busy
//                   for that long
//   churn <ms>      for that long, insert and erase an element "churn" over
//                   and over on a thread of its own (observers get a stream
//                   of content updates)

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ruvex/BoxedPtr.h"
#include "ruvex/RuvexNode.h"
#include "support/ServedTypes.h"

namespace {

int anchor = 0;

// A notice the hub receives from the network runs its standing callback on
// the receiving thread, which serves requests from the network too: the
// callback sleeps there. Returns once it has begun to.
void hold(ruvex::HubNode& hub, const std::string& receiverEndpoint, int milliseconds) {
  auto begun = std::make_shared<std::promise<void>>();
  auto sleeping = begun->get_future();
  hub.dispatcher.setOnResponseMessageCommandCallback(
      ruvex::StoreCommand::contentUpdate, [milliseconds, begun](std::stringstream&) {
        begun->set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      });
  zmq::socket_t push(hub.context, zmq::socket_type::push);
  push.set(zmq::sockopt::linger, 1000);
  push.connect(receiverEndpoint);
  const std::string destination = std::to_string(hub.nodeId());
  const ruvex::Bytes notice = ruvex::messages::encode(ruvex::messages::Response{
      hub.nodeId(), ruvex::StoreCommand::contentUpdate, ruvex::serializeToBuffer(std::string())});
  push.send(zmq::buffer(destination), zmq::send_flags::sndmore);
  push.send(zmq::buffer(notice), zmq::send_flags::none);
  sleeping.wait_for(std::chrono::seconds(10));
}

// Inserts and erases one element until the time is up.
std::thread churn(ruvex::HubNode& hub, int milliseconds) {
  return std::thread([&hub, milliseconds] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      const auto reference = hub.store.emplace<ruvex::BoxedPtr>("churn", ruvex::makeBoxedPtr(&anchor));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      hub.store.erase(reference);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: ruvex_test_hub <sender endpoint> <receiver endpoint> <node id> [--boxes]\n";
    return 2;
  }
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc > 4 && std::string(argv[4]) == "--boxes") {
    hub.store.emplace<ruvex::BoxedPtr>("box", ruvex::makeBoxedPtr(&anchor));
    hub.store.emplace<ruvex::BoxedPtr>("other", ruvex::BoxedPtr{});
  } else {
    auto counter = std::make_unique<testtypes::Counter>();
    counter->store = &hub.store;
    hub.store.insert("counter", std::move(counter));
  }
  std::cout << "ready" << std::endl;
  std::vector<std::thread> churning;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    if (verb == "insert") {
      std::string name;
      command >> name;
      hub.store.emplace<ruvex::BoxedPtr>(name, ruvex::makeBoxedPtr(&anchor));
    } else if (verb == "erase") {
      std::uint64_t objId = 0;
      command >> objId;
      hub.store.erase({hub.nodeId(), objId});
    } else if (verb == "hold") {
      int milliseconds = 0;
      command >> milliseconds;
      hold(hub, argv[2], milliseconds);
    } else if (verb == "churn") {
      int milliseconds = 0;
      command >> milliseconds;
      churning.push_back(churn(hub, milliseconds));
    }
    std::cout << "done" << std::endl;
  }
  for (auto& thread : churning) thread.join();
  return 0;
}
