// A hub node for tests that run nodes in two processes. Arguments: sender
// endpoint, receiver endpoint, node id, and optionally --boxes.
//
// It serves a test counter under "counter", or with --boxes two boxed
// pointers under "box" and "other" (types every client module can mirror).
// It prints "ready" once it serves, then takes commands on its standard input,
// one per line, until the input closes:
//   insert <name>   store another boxed pointer under that name
//   erase <objId>   erase an element
//   hold <ms>       keep the dispatcher busy for that long
//   churn <ms>      for that long, insert and erase an element "churn" over
//                   and over on a thread of its own (observers get a stream
//                   of content updates)

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ruvex/BoxedPtr.h"
#include "ruvex/RuvexNode.h"
#include "support/ServedTypes.h"

namespace {

int anchor = 0;

void hold(ruvex::HubNode& hub, int milliseconds) {
  ruvex::messages::Call busy;
  busy.header = {0, {hub.nodeId(), ruvex::StoreRef::unset}, ruvex::StoreCommand::report, 0};
  busy.callback = [milliseconds](std::stringstream&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  hub.channel.send(std::move(busy));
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
      hold(hub, milliseconds);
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
