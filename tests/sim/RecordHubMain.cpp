// A hub node whose store holds, in their default state, a configuration
// record of each of the dvs128 and zephin families and the dvs128 event
// variants, so that their remote proxies meet an element without a board.
// Arguments: sender endpoint, receiver endpoint, node id.
//
// Store elements: "dvs128_configuration", "dvs128_dvs_layer_config",
// "dvs128_input_event", "dvs128_output_event" and "zephin_configuration".
// Beside them one element of every record of the zephin, helvo1, helvo2 and
// tarsk2 configurations, named after its type in snake case with the family
// in front ("zephin_neuron_range", "helvo2_core_sadc_enables",
// "tarsk2_cnn_layer_config", ...; listed in insertFamilyRecords).
// It prints "ready" once it serves and ends when its standard input closes;
// every line before that is answered by "answer unknown command".

#include <cstdlib>
#include <iostream>
#include <string>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"
#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "helvo2/Helvo2Configuration.h"
#include "ruvex/RuvexNode.h"
#include "tarsk2/configuration/TarskConfiguration.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace {

template <class T>
void insertDefault(ruvex::HubNode& hub, const char* name) {
  hub.store.emplace<T>(name);
}

void insertFamilyRecords(ruvex::HubNode& hub) {
  namespace zc = zephin::configuration;
  insertDefault<zc::InputConfig>(hub, "zephin_input_config");
  insertDefault<zc::ReservoirNeuron>(hub, "zephin_reservoir_neuron");
  insertDefault<zc::ReservoirConfig>(hub, "zephin_reservoir_config");
  insertDefault<zc::OutputNeuron>(hub, "zephin_output_neuron");
  insertDefault<zc::ReadoutConfig>(hub, "zephin_readout_config");
  insertDefault<zc::NeuronRange>(hub, "zephin_neuron_range");
  insertDefault<zc::DebugConfig>(hub, "zephin_debug_config");

  insertDefault<helvo1::Helvo1Synapse>(hub, "helvo1_synapse");
  insertDefault<helvo1::Helvo1Destination>(hub, "helvo1_destination");
  insertDefault<helvo1::Helvo1Neuron>(hub, "helvo1_neuron");
  insertDefault<helvo1::Helvo1Event>(hub, "helvo1_event");
  insertDefault<helvo1::Helvo1Parameter>(hub, "helvo1_parameter");
  insertDefault<helvo1::Helvo1ParameterGroup>(hub, "helvo1_parameter_group");
  insertDefault<helvo1::Helvo1Core>(hub, "helvo1_core");
  insertDefault<helvo1::Helvo1Chip>(hub, "helvo1_chip");
  insertDefault<helvo1::Helvo1Configuration>(hub, "helvo1_configuration");
  insertDefault<helvo1::FpgaSpikeEvent>(hub, "helvo1_fpga_spike_event");

  insertDefault<helvo2::Helvo2Synapse>(hub, "helvo2_synapse");
  insertDefault<helvo2::Helvo2Destination>(hub, "helvo2_destination");
  insertDefault<helvo2::Helvo2Neuron>(hub, "helvo2_neuron");
  insertDefault<helvo2::Helvo2Parameter>(hub, "helvo2_parameter");
  insertDefault<helvo2::Helvo2DvsInterface>(hub, "helvo2_dvs_interface");
  insertDefault<helvo2::Helvo2Bioamps>(hub, "helvo2_bioamps");
  insertDefault<helvo2::Helvo2Core>(hub, "helvo2_core");
  insertDefault<helvo2::Helvo2Core::CoreSadcEnables>(hub, "helvo2_core_sadc_enables");
  insertDefault<helvo2::Helvo2Chip>(hub, "helvo2_chip");
  insertDefault<helvo2::Helvo2Chip::ConfigSadcEnables>(hub, "helvo2_config_sadc_enables");
  insertDefault<helvo2::Helvo2Configuration>(hub, "helvo2_configuration");

  namespace tc = tarsk2::configuration;
  insertDefault<tc::TarskConfiguration>(hub, "tarsk2_configuration");
  insertDefault<tc::CnnLayerConfig>(hub, "tarsk2_cnn_layer_config");
  insertDefault<tc::CnnLayerDestination>(hub, "tarsk2_cnn_layer_destination");
  insertDefault<tc::CnnLayerDimensions>(hub, "tarsk2_cnn_layer_dimensions");
  insertDefault<tc::IOShape>(hub, "tarsk2_io_shape");
  insertDefault<tc::DvsLayerConfig>(hub, "tarsk2_dvs_layer_config");
  insertDefault<tc::DvsLayerDestination>(hub, "tarsk2_dvs_layer_destination");
  insertDefault<tc::ReadoutConfig>(hub, "tarsk2_readout_config");
  insertDefault<tc::FactoryConfig>(hub, "tarsk2_factory_config");
  insertDefault<tc::CnnLayerFactoryConfig>(hub, "tarsk2_cnn_layer_factory_config");
  insertDefault<tc::TimingControlSRAM>(hub, "tarsk2_timing_control_sram");
  insertDefault<tc::NeuronConfig>(hub, "tarsk2_neuron_config");
  insertDefault<tc::DvsCoreFactoryConfig>(hub, "tarsk2_dvs_core_factory_config");
  insertDefault<tc::DebugConfig>(hub, "tarsk2_debug_config");
  insertDefault<tc::DvsDebugConfig>(hub, "tarsk2_dvs_debug_config");
  insertDefault<tc::IIDebugConfig>(hub, "tarsk2_ii_debug_config");
  insertDefault<tc::CnnLayerDebugConfig>(hub, "tarsk2_cnn_layer_debug_config");
  insertDefault<tc::ReadoutDebugConfig>(hub, "tarsk2_readout_debug_config");
}

}  // namespace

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
  insertFamilyRecords(hub);
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::cout << "answer unknown command" << std::endl;
  }
  return 0;
}
