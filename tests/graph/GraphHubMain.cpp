// A hub node serving the graph nodes over the viewer's record, for the Python
// tests of their remote proxies. Arguments: sender endpoint, receiver
// endpoint, node id.
//
// It serves an event counter under "counter" and a splitter with the
// viewer's three predicates under "splitter". It prints "ready" once it
// serves, then takes commands on its standard input, one per line, until the
// input closes:
//   count <n>    puts a batch of n events into the counter's input
//   split <c>... puts one event per column c into the splitter and steps it

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/SplittingNode.h"
#include "ostrel/Event.h"
#include "ruvex/RuvexNode.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: graph_test_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  using Counter = graph::nodes::EventCounterSink<ostrel::Event>;
  using Splitter = graph::nodes::SplittingNode<ostrel::Event>;
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  auto counter = std::make_unique<Counter>();
  auto splitter = std::make_unique<Splitter>();
  splitter->addPredicate("passthrough", [](ostrel::Event) { return true; });
  splitter->addPredicate("col_greater_100", [](ostrel::Event event) { return event.column > 100; });
  splitter->addPredicate("col_lower_100", [](ostrel::Event event) { return event.column < 100; });
  graph::nodes::BasicSourceNode<ostrel::Event> toCounter;
  graph::nodes::BasicSourceNode<ostrel::Event> toSplitter;
  toCounter.addDestination(counter->getInput());
  toSplitter.addDestination(splitter->getInput());
  Splitter& served = *splitter;
  hub.store.insert("counter", std::move(counter));
  hub.store.insert("splitter", std::move(splitter));
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    if (verb == "count") {
      std::size_t events = 0;
      command >> events;
      toCounter.write(std::vector<ostrel::Event>(events));
    } else if (verb == "split") {
      std::vector<ostrel::Event> events;
      for (std::uint64_t column = 0; command >> column;) events.emplace_back(0, 0, column, 0, 0, 0);
      toSplitter.write(std::move(events));
      // The splitter's own lock keeps this step apart from served calls.
      served.apply();
    }
    std::cout << "done" << std::endl;
  }
  return 0;
}
