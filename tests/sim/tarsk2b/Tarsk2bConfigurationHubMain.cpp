// A hub node serving an opened tarsk2b test board on the simulated bus, and
// beside it a whole-chip configuration, one element of every configuration
// record and one of each event variant, so that every tarsk2b remote rule
// meets an element. Arguments: sender endpoint, receiver endpoint, node id.
//
// Its store holds the board under "board", the configuration under
// "configuration" and the other elements named after their types in snake
// case ("cnn_layer_config", "input_event", ...), and an event counter of
// output events under "output_counter". It prints "ready" once it
// serves, then takes commands on its standard input, one per line, until the
// input closes; each is answered by one line that starts with "answer":
//   register <layer> <type> <index>  the chip's register, -1 if never written
//   registers                        how many registers the chip holds

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "device/DeviceInfo.h"
#include "graph/nodes/EventCounterSink.h"
#include "ruvex/RuvexNode.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimUsbBus.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

namespace configuration = tarsk2b::configuration;

template <class T>
void insertDefault(ruvex::HubNode& hub, const char* name) {
  hub.store.insert(name, std::make_unique<T>());
}

void insertRecords(ruvex::HubNode& hub) {
  insertDefault<configuration::TarskConfiguration>(hub, "configuration");
  insertDefault<configuration::CnnLayerConfig>(hub, "cnn_layer_config");
  insertDefault<configuration::CnnLayerDebugConfig>(hub, "cnn_layer_debug_config");
  insertDefault<configuration::CnnLayerDestination>(hub, "cnn_layer_destination");
  insertDefault<configuration::CnnLayerDimensions>(hub, "cnn_layer_dimensions");
  insertDefault<configuration::CnnLayerFactoryConfig>(hub, "cnn_layer_factory_config");
  insertDefault<configuration::DebugConfig>(hub, "debug_config");
  insertDefault<configuration::DvsCoreFactoryConfig>(hub, "dvs_core_factory_config");
  insertDefault<configuration::DvsDebugConfig>(hub, "dvs_debug_config");
  insertDefault<configuration::DvsFilterConfig>(hub, "dvs_filter_config");
  insertDefault<configuration::DvsFilterDebugConfig>(hub, "dvs_filter_debug_config");
  insertDefault<configuration::DvsFilterFactoryConfig>(hub, "dvs_filter_factory_config");
  insertDefault<configuration::DvsLayerConfig>(hub, "dvs_layer_config");
  insertDefault<configuration::DvsLayerDestination>(hub, "dvs_layer_destination");
  insertDefault<configuration::FactoryConfig>(hub, "factory_config");
  insertDefault<configuration::IIDebugConfig>(hub, "ii_debug_config");
  insertDefault<configuration::IOShape>(hub, "io_shape");
  insertDefault<configuration::NeuronConfig>(hub, "neuron_config");
  insertDefault<configuration::ReadoutConfig>(hub, "readout_config");
  insertDefault<configuration::ReadoutDebugConfig>(hub, "readout_debug_config");
  insertDefault<configuration::TimingControlSRAM>(hub, "timing_control_sram");
  insertDefault<tarsk2b::event::InputEvent>(hub, "input_event");
  insertDefault<tarsk2b::event::OutputEvent>(hub, "output_event");
  // Where a client sends the model's output to count it.
  insertDefault<graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>>(hub, "output_counter");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tarsk2b_configuration_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  auto simBoard = sim::usb::SimUsbBus::instance().plug(std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>());
  auto& chip = std::static_pointer_cast<sim::tarsk2b::SimTarsk2bTestboard>(simBoard)->chip();
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  device::DeviceInfo info;
  info.usb_bus_number = simBoard->busNumber();
  info.usb_device_address = simBoard->address();
  info.device_type_name = tarsk2bTestboard::TARSK2B_TESTBOARD_NAME;
  hub.store.emplace<tarsk2bTestboard::Tarsk2bTestboard>("board", info);
  insertRecords(hub);
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    if (verb == "register") {
      unsigned layer = 0, type = 0, index = 0;
      command >> layer >> type >> index;
      const auto registers = chip.registerFile();
      const auto found = registers.find({static_cast<std::uint8_t>(layer), static_cast<std::uint8_t>(type),
                                         static_cast<std::uint8_t>(index)});
      std::cout << "answer " << (found == registers.end() ? -1 : int{found->second}) << std::endl;
    } else if (verb == "registers") {
      std::cout << "answer " << chip.registerFile().size() << std::endl;
    } else {
      std::cout << "answer unknown command" << std::endl;
    }
  }
  return 0;
}
