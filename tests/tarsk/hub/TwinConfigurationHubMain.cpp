// A hub node that holds one element of every configuration record and event
// variant of the tarsk and morvic families, so that every remote rule of the
// two families meets an element. Arguments: sender endpoint, receiver
// endpoint, node id.
//
// The elements are named "<family>_" and the record's name in snake case
// ("tarsk_cnn_layer_config", "morvic_input_event", ...); the root records
// are "tarsk_configuration" and "morvic_configuration". The hub prints
// "ready" once it serves and serves until its standard input closes; each
// line it reads is answered with "answer unknown command".

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "morvic/configuration/MorvicConfiguration.h"
#include "morvic/event/Events.h"
#include "ruvex/RuvexNode.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/event/Events.h"

namespace {

template <class T>
void insert(ruvex::HubNode& hub, const std::string& name) {
  hub.store.insert(name, std::make_unique<T>());
}

#define TWIN_RECORDS(family, Root)                                                                    \
  insert<family::configuration::Root>(hub, #family "_configuration");                                 \
  insert<family::configuration::CNNLayerDimensions>(hub, #family "_cnn_layer_dimensions");            \
  insert<family::configuration::CNNLayerDestination>(hub, #family "_cnn_layer_destination");          \
  insert<family::configuration::CNNLayerConfig>(hub, #family "_cnn_layer_config");                    \
  insert<family::configuration::DVSLayerDestination>(hub, #family "_dvs_layer_destination");          \
  insert<family::configuration::DVSLayerConfig>(hub, #family "_dvs_layer_config");                    \
  insert<family::configuration::ReadoutConfig>(hub, #family "_readout_config");                       \
  insert<family::configuration::NeuronSetup>(hub, #family "_neuron_setup");                           \
  insert<family::configuration::TimingControlSRAM>(hub, #family "_timing_control_sram");              \
  insert<family::configuration::CNNLayerFactorySettings>(hub, #family "_cnn_layer_factory_settings"); \
  insert<family::configuration::FactorySettings>(hub, #family "_factory_settings");                   \
  insert<family::configuration::CNNLayerProbePoints>(hub, #family "_cnn_layer_probe_points");         \
  insert<family::configuration::BIST>(hub, #family "_bist");                                          \
  insert<family::configuration::CNNLayerDebugConfig>(hub, #family "_cnn_layer_debug_config");         \
  insert<family::configuration::DebugConfig>(hub, #family "_debug_config");                           \
  insert<family::event::InputEvent>(hub, #family "_input_event");                                     \
  insert<family::event::OutputEvent>(hub, #family "_output_event")

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: twin_configuration_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  TWIN_RECORDS(tarsk, TarskConfiguration);
  TWIN_RECORDS(morvic, MorvicConfiguration);
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::cout << "answer unknown command" << std::endl;
  }
  return 0;
}
