#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "chipkit/Fx3Board.h"
#include "motherboard/MotherBoard.h"
#include "plexa/Ads1119.h"
#include "plexa/Dac7678.h"
#include "plexa/I2cMaster.h"
#include "plexa/ModuleEvents.h"
#include "ruvex/BoxedPtr.h"
#include "ruvex/Meta.h"
#include "tarsk2/Tarsk2Model.h"
#include "tarsk2/devkit/PlexaModule.h"

namespace tarsk2 {

inline constexpr const char* TARSK2_BOARD_NAME = "Tarsk2DevKit";

// The daughter board that carries the tarsk2 chip on an FX3 mother board:
// the chip's module (2) with the model over it, and behind the I2C master
// (module 1) the DAC of its five supply rails and two ADCs that measure their
// currents. Built powered up and streaming.
class Tarsk2DaughterBoard {
 public:
  static constexpr auto ChipSetId = chipkit::ChipSetId::Tarsk2;
  static constexpr std::uint8_t ChipModuleId = 2;
  static constexpr std::uint8_t I2cMasterModuleId = 1;
  static constexpr int DacI2cAddress = 0x48;
  static constexpr int IoAdcI2cAddress = 0x4E;
  static constexpr int CoreAdcI2cAddress = 0x4F;

  // One supply rail; the board's rails are a table in its source.
  struct Rail;

  Tarsk2DaughterBoard(std::uint8_t index, chipkit::Fx3Stream& stream);
  Tarsk2DaughterBoard(const Tarsk2DaughterBoard&) = delete;
  Tarsk2DaughterBoard& operator=(const Tarsk2DaughterBoard&) = delete;
  // Stops the stream before any member goes, so that no packet reaches a
  // queue that is being destroyed.
  ~Tarsk2DaughterBoard();

  Tarsk2Model& getModel() { return model; }
  ruvex::BoxedPtr getModelSinkNode();
  graph::nodes::BasicSourceNode<event::OutputEvent>& getModelSourceNode() { return model.getSourceNode(); }
  PlexaModule& getIoModule() { return *chipModule; }

  void setVddIo(double volts);
  void setVddRam(double volts);
  void setVddLogic(double volts);
  void setVddPixelDigital(double volts);
  void setVddPixelAnalog(double volts);

  void initAdc();
  void measureIoPower();
  void measureRamPower();
  void measureLogicPower();
  void measurePixelDigitalPower();
  void measurePixelAnalogPower();
  // The currents and powers of the samples received since the last call, the
  // I/O rail's converter first; returns at once.
  std::vector<plexa::modules::events::Measurement> readPower();

  std::uint8_t getIndex() const { return index; }

 private:
  std::unique_ptr<PlexaModule> makeChipModule();
  void installRoutes();
  void powerUp();
  void setRail(const Rail& rail, double volts);
  void measure(const Rail& rail);
  plexa::adc::ads1119::Ads1119& adcOf(const Rail& rail);
  void decodeAdcData(std::uint8_t converter, const std::vector<plexa::adc::ads1119::OutputEvent>& samples,
                     std::vector<plexa::modules::events::Measurement>& out) const;
  // Raises once the board has gone or the model thread ended on an error.
  void assertAlive() const;

  chipkit::Fx3Stream& stream;
  std::uint8_t index;
  PlexaModule* chipModule = nullptr;
  Tarsk2Model model;
  plexa::modules::i2c::I2cMaster i2cMaster;
  plexa::dac::dac7678::Dac7678 dac;
  std::array<double, 5> railVolts{2.5, 0, 0, 0, 0};
  plexa::adc::ads1119::Ads1119 ioAdc;
  plexa::adc::ads1119::Ads1119 coreAdc;
};

// The current of an ADC sample of a rail; the logic rail's shunt is a
// hundred times smaller.
double calculateCurrentConsumption(std::uint16_t sample, int channel);

// Selects the single-ended input on the converter and asks for a sample.
void measurePower(plexa::adc::ads1119::Ads1119& adc, int input);

// Lists the attached tarsk2 dev kits that can be opened: FX3 boards whose
// daughter board carries a tarsk2 chip.
class Tarsk2Discoverer : public chipkit::ChipSetDiscoverer {
 public:
  Tarsk2Discoverer() : ChipSetDiscoverer(Tarsk2DaughterBoard::ChipSetId, TARSK2_BOARD_NAME) {}
};

}  // namespace tarsk2

extern template class motherBoard::MotherBoard<tarsk2::Tarsk2DaughterBoard>;

namespace tarsk2 {
using Tarsk2DevKit = motherBoard::MotherBoard<Tarsk2DaughterBoard>;
}  // namespace tarsk2

template <>
struct ruvex::MetaFunctionHolder<tarsk2::Tarsk2DaughterBoard> {
  using B = tarsk2::Tarsk2DaughterBoard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("get_model", &B::getModel), method("get_model_sink_node", &B::getModelSinkNode),
      method("get_model_source_node", &B::getModelSourceNode), method("get_io_module", &B::getIoModule),
      method("set_vdd_io", &B::setVddIo, parameters("volts")),
      method("set_vdd_ram", &B::setVddRam, parameters("volts")),
      method("set_vdd_logic", &B::setVddLogic, parameters("volts")),
      method("set_vdd_pixel_digital", &B::setVddPixelDigital, parameters("volts")),
      method("set_vdd_pixel_analog", &B::setVddPixelAnalog, parameters("volts")),
      method("initAdc", &B::initAdc), method("measureIoPower", &B::measureIoPower),
      method("measureRamPower", &B::measureRamPower), method("measureLogicPower", &B::measureLogicPower),
      method("measurePixelDigitalPower", &B::measurePixelDigitalPower),
      method("measurePixelAnalogPower", &B::measurePixelAnalogPower), method("readPower", &B::readPower));
};
