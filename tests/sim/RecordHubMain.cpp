// A hub node whose store holds, in their default state, a configuration
// record of each of the dvs128 and zephin families and the dvs128 event
// variants, so that their remote proxies meet an element without a board.
// Arguments: sender endpoint, receiver endpoint, node id.
//
// Store elements: "dvs128_configuration", "dvs128_dvs_layer_config",
// "dvs128_input_event", "dvs128_output_event" and "zephin_configuration".
// It prints "ready" once it serves and ends when its standard input closes;
// every line before that is answered by "answer unknown command".

#include <cstdlib>
#include <iostream>
#include <string>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"
#include "ruvex/RuvexNode.h"
#include "zephin/configuration/ZephinConfiguration.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: record_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  hub.store.emplace<dvs128::configuration::Dvs128Configuration>("dvs128_configuration");
  hub.store.emplace<dvs128::configuration::DvsLayerConfig>("dvs128_dvs_layer_config");
  hub.store.emplace<dvs128::event::InputEvent>("dvs128_input_event");
  hub.store.emplace<dvs128::event::OutputEvent>("dvs128_output_event");
  hub.store.emplace<zephin::configuration::ZephinConfiguration>("zephin_configuration");
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::cout << "answer unknown command" << std::endl;
  }
  return 0;
}
