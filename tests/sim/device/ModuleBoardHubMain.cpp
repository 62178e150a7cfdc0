// A hub node serving a board of plexa modules in front of the simulated FPGA,
// for the Python tests of the modules' proxies. Arguments: sender endpoint,
// receiver endpoint, node id.
//
// Its store holds the board under "board", the I2C chip drivers that no board
// hands out under "ads1119" and "ina226" (talking through the board's I2C
// master), one element of each plexa value type, named after the type, and
// one of each module type on a queue that reaches no FPGA ("adc_module" and
// so on), so that every remote rule meets an element.
// It prints "ready" once it serves, then takes commands on its standard input,
// one per line, until the input closes; each is answered by one line, which
// starts with "answer" where the command asks for something:
//   cluster_events <w>...   the FPGA sends one raw packet of 64-bit words to the cluster module
//   atis_events <w>...      the FPGA sends one raw packet of 32-bit words to the ATIS module
//   adc_inputs <v>x8        what the ADC's eight inputs read (also power_inputs)
//   packets <module>        the packets the FPGA received for a module: format:extension:payload hex
//   dac                     the DAC module's eight outputs and its reset count
//   dac7678                 the chip's reference flag, reset count, outputs and input registers
//   stop_watch              reset count, enable flag and period in ticks
//   ina226                  the chip's eight registers
//   ina226_register <r> <v> sets one of them
//   ads1119                 the chip's configuration byte, conversions and power-down flag
//   ads1119_input <mux> <v> what a conversion of a mux code gives

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plexa/Ads1119.h"
#include "plexa/Ina226.h"
#include "ruvex/RuvexNode.h"
#include "sim/device/SimModuleBoard.h"

namespace {

using simdevice::SimModuleBoard;

template <class Container>
std::string joined(const Container& values) {
  std::ostringstream text;
  for (const auto& value : values) text << ' ' << +value;
  return text.str();
}

std::string packetsOf(const sim::SimFpga& fpga, unsigned module) {
  std::ostringstream text;
  for (const auto& packet : fpga.receivedPackets()) {
    if (packet.moduleId != module) continue;
    text << ' ' << +packet.format << ':' << +packet.extension << ':';
    for (std::uint8_t byte : packet.payload) text << std::hex << std::setw(2) << std::setfill('0') << +byte;
    text << std::dec;
  }
  return text.str();
}

template <class Word>
sim::SimPacket rawPacket(std::uint8_t module, std::istream& words) {
  sim::SimPacket packet{module, sim::Raw, 0, {}};
  for (std::uint64_t word; words >> word;) {
    for (std::size_t byte = 0; byte < sizeof(Word); ++byte)
      packet.payload.push_back((word >> (8 * byte)) & 0xFF);
  }
  return packet;
}

template <class T>
void insertDefault(ruvex::HubNode& hub, const char* name) {
  hub.store.insert(name, std::make_unique<T>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: module_board_hub <sender endpoint> <receiver endpoint> <node id>\n";
    return 2;
  }
  plexa::PacketQueue unconnected;  // outlives the hub's store, whose modules queue into it
  ruvex::HubNode hub(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10));
  auto ownedBoard = std::make_unique<SimModuleBoard>();
  SimModuleBoard& board = *ownedBoard;
  auto ads1119 = std::make_unique<plexa::adc::ads1119::Ads1119>(SimModuleBoard::Ads1119Address, board.i2c());
  auto ina226 = std::make_unique<plexa::monitor::ina226::Ina226>(SimModuleBoard::Ina226Address, board.i2c());
  board.routeI2cReplies(SimModuleBoard::Ads1119Address, ads1119->getReplyQueue());
  board.routeI2cReplies(SimModuleBoard::Ina226Address, ina226->getReplyQueue());
  // Elements go newest first, so the drivers go before the board they talk through.
  hub.store.insert("board", std::move(ownedBoard));
  hub.store.insert("ads1119", std::move(ads1119));
  hub.store.insert("ina226", std::move(ina226));
  insertDefault<plexa::adc::ads1119::ChannelPair>(hub, "channel_pair");
  insertDefault<plexa::adc::ads1119::Configuration>(hub, "ads1119_configuration");
  insertDefault<plexa::adc::ads1119::OutputEvent>(hub, "ads1119_output_event");
  insertDefault<plexa::monitor::ina226::Configuration>(hub, "ina226_configuration");
  insertDefault<plexa::monitor::ina226::OutputEvent>(hub, "ina226_output_event");
  insertDefault<plexa::modules::events::ClusterEvent>(hub, "cluster_event");
  insertDefault<plexa::modules::events::Measurement>(hub, "measurement");
  insertDefault<plexa::modules::adc::AdcSample>(hub, "adc_sample");
  insertDefault<plexa::modules::dac::DacLinearChannelSpec>(hub, "channel_spec");
  hub.store.emplace<plexa::modules::adc::Adc>("adc_module", 1, unconnected, unconnected);
  hub.store.emplace<plexa::modules::dac::Dac>(
      "dac_module", std::vector<plexa::modules::dac::DacLinearChannelSpec>(8, {0.0f, 1.0f}), unconnected, 1u);
  hub.store.emplace<plexa::modules::cluster::Cluster>("cluster_module", 1, unconnected, unconnected);
  hub.store.emplace<plexa::modules::atismodule::AtisModule>("atis_module", 1, unconnected, unconnected);
  hub.store.emplace<plexa::timestamp::StopWatch>("stop_watch_module", unconnected);
  hub.store.emplace<plexa::dac::dac7678::Dac7678>("dac7678_module", 0x4C, board.i2c());
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    std::string answer;
    if (verb == "cluster_events") {
      board.fpga.sendToHost(rawPacket<std::uint64_t>(SimModuleBoard::ClusterModuleId, command));
    } else if (verb == "atis_events") {
      board.fpga.sendToHost(rawPacket<std::uint32_t>(SimModuleBoard::AtisModuleId, command));
    } else if (verb == "adc_inputs" || verb == "power_inputs") {
      auto& inputs = verb == "adc_inputs" ? board.simAdc.inputs : board.simPowerAdc.inputs;
      for (auto& input : inputs) command >> input;
    } else if (verb == "packets") {
      unsigned module = 0;
      command >> module;
      answer = packetsOf(board.fpga, module);
    } else if (verb == "dac") {
      const auto& outputs = board.simDac.outputs;
      answer = joined(std::vector<std::uint16_t>(outputs.begin(), outputs.begin() + 8)) + ' ' +
               std::to_string(board.simDac.resets);
    } else if (verb == "dac7678") {
      const auto& chip = board.simDac7678;
      answer = ' ' + std::to_string(chip.internalReference) + ' ' + std::to_string(chip.resets) +
               joined(chip.outputs) + joined(chip.inputRegisters);
    } else if (verb == "stop_watch") {
      const auto& module = board.simStopWatch;
      answer = ' ' + std::to_string(module.resets) + ' ' + std::to_string(module.enabled()) + ' ' +
               std::to_string(module.periodTicks());
    } else if (verb == "ina226") {
      answer = joined(board.simIna226.registers);
    } else if (verb == "ina226_register") {
      unsigned reg = 0, value = 0;
      command >> reg >> value;
      board.simIna226.registers.at(reg) = static_cast<std::uint16_t>(value);
    } else if (verb == "ads1119") {
      const auto& chip = board.simAds1119;
      answer = ' ' + std::to_string(chip.configuration) + ' ' + std::to_string(chip.conversions) + ' ' +
               std::to_string(chip.poweredDown);
    } else if (verb == "ads1119_input") {
      unsigned mux = 0, value = 0;
      command >> mux >> value;
      board.simAds1119.inputByMux.at(mux) = static_cast<std::uint16_t>(value);
    }
    std::cout << (answer.empty() ? std::string("done") : "answer" + answer) << std::endl;
  }
  return 0;
}
