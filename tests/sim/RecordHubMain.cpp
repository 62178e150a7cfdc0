// A hub node whose store holds, in their default state, a configuration
// record of each of the dvs128 and zephin families and the dvs128 event
// variants, so that their remote proxies meet an element without a board. Arguments:
// sender endpoint, receiver endpoint, node id.
//
// Store elements: "dvs128_configuration", "dvs128_dvs_layer_config",
// "dvs128_input_event", "dvs128_output_event" and "zephin_configuration".
// It prints "ready" once it serves and ends when its standard input closes;
// every line before that is answered by "answer unknown command".

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"
#include "ruvex/RuvexNode.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace {

template <class T>
void insertDefault(ruvex::HubNode& hub, const char* name) {
  hub.store.insert(name, std::make_unique<T>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: record_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  insertDefault<dvs128::configuration::Dvs128Configuration>(hub, "dvs128_configuration");
  insertDefault<dvs128::configuration::DvsLayerConfig>(hub, "dvs128_dvs_layer_config");
  insertDefault<dvs128::event::InputEvent>(hub, "dvs128_input_event");
  insertDefault<dvs128::event::OutputEvent>(hub, "dvs128_output_event");
  insertDefault<zephin::configuration::ZephinConfiguration>(hub, "zephin_configuration");
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::cout << "answer unknown command" << std::endl;
  }
  return 0;
}
