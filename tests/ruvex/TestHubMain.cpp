// A hub node serving a test counter, for tests that run nodes in two
// processes. Arguments: sender endpoint, receiver endpoint, node id. It prints
// "ready" once it serves and stops when its standard input closes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ruvex/RuvexNode.h"
#include "support/ServedTypes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: ruvex_test_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  auto counter = std::make_unique<testtypes::Counter>();
  counter->store = &hub.store;
  hub.store.insert("counter", std::move(counter));
  std::cout << "ready" << std::endl;
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
