#pragma once

// The zephin daughter board on the FPGA mother board: the chip's I/O module
// (module 2), an ADS1119 behind the I2C master (module 1) that measures the
// I/O and core supply currents, and the chip model, made on first use.

#include <cstdint>
#include <memory>
#include <vector>

#include "chipkit/Fx3Board.h"
#include "motherboard/MotherBoard.h"
#include "plexa/Ads1119.h"
#include "plexa/I2cMaster.h"
#include "plexa/ModuleEvents.h"
#include "ruvex/Meta.h"
#include "zephin/ZephinModel.h"
#include "zephin/devkit/PlexaModule.h"

namespace zephin {

inline constexpr const char* ZEPHIN_BOARD_NAME = "ZephinDevKit";

class ZephinDaughterBoard {
 public:
  static constexpr auto ChipSetId = chipkit::ChipSetId::Zephin;
  static constexpr std::uint8_t I2cMasterModuleId = 1;
  static constexpr std::uint8_t IoModuleId = 2;
  static constexpr int AdcI2cAddress = 0x40;

  // Builds the modules, routes the mother board's packets to them and starts
  // the mother board's reader/writer. The board's index on the mother board
  // changes nothing here: the module ids and the ADC's address are the same
  // on every daughter board.
  ZephinDaughterBoard(std::uint8_t index, chipkit::Fx3Stream& stream);
  ZephinDaughterBoard(const ZephinDaughterBoard&) = delete;
  ZephinDaughterBoard& operator=(const ZephinDaughterBoard&) = delete;
  // The model goes first: its thread uses the I/O module.
  ~ZephinDaughterBoard();

  // The model, made on the first call; raises "Failed to communicate with
  // Zephin!" (and keeps none) when the chip does not answer.
  ZephinModel& getModel();
  graph::nodes::BasicSinkNode<event::InputEvent>& getModelSinkNode();
  graph::nodes::BasicSourceNode<event::OutputEvent>& getModelSourceNode();
  PlexaModule& getIoModule() noexcept { return ioModule; }

  // Commands to the ADC; its answer arrives later and readPower collects it.
  // Once the board has gone, they raise naming it.
  void initAdc();
  void measureIoPower();
  void measureCorePower();
  // The current and power of every ADC reading received since the last call;
  // once the board has gone and nothing is left, raises naming it.
  std::vector<plexa::modules::events::Measurement> readPower();

 private:
  chipkit::Fx3Stream& stream;
  plexa::modules::i2c::I2cMaster i2cMaster;
  plexa::adc::ads1119::Ads1119 adc;
  PlexaModule ioModule;
  std::unique_ptr<ZephinModel> model;
};

// The supply current of a raw ADC reading, in amperes.
double calculateCurrentConsumption(std::uint16_t value);
// Channel 1 is the core supply at 1.1 V, the others the I/O supply at 2.5 V.
double calculatePowerConsumption(std::uint8_t channel, double current);
std::vector<plexa::modules::events::Measurement> decodeAdcData(
    const std::vector<plexa::adc::ads1119::OutputEvent>& events);

// Lists the attached zephin dev kits: FX3 boards whose daughter board reports
// the zephin chip set.
class ZephinDiscoverer : public chipkit::ChipSetDiscoverer {
 public:
  ZephinDiscoverer() : ChipSetDiscoverer(ZephinDaughterBoard::ChipSetId, ZEPHIN_BOARD_NAME) {}
};

}  // namespace zephin

extern template class motherBoard::MotherBoard<zephin::ZephinDaughterBoard>;

template <>
struct ruvex::MetaFunctionHolder<zephin::ZephinDaughterBoard> {
  using B = zephin::ZephinDaughterBoard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getModel", &B::getModel), method("getModelSinkNode", &B::getModelSinkNode),
      method("getModelSourceNode", &B::getModelSourceNode), method("getIoModule", &B::getIoModule),
      method("initAdc", &B::initAdc), method("measureIoPower", &B::measureIoPower),
      method("measureCorePower", &B::measureCorePower), method("readPower", &B::readPower));
};
