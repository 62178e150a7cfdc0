#pragma once

// The single-chip helvo2 development board: an Opal Kelly module whose FPGA
// carries one chip, an SADC sampling 64 chip signals and a calibration DAC.
// Its reader/writer runs from the first successful FPGA load on.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceInfo.h"
#include "helvo2/BoardCommon.h"
#include "helvo2/Helvo2Interface.h"
#include "helvo2/Helvo2Model.h"
#include "plexa/PacketDispatcher.h"
#include "ruvex/Meta.h"

namespace helvo2 {

inline constexpr const char* HELVO2_DEVBOARD_DEVICE_TYPE_NAME = "HELVO2 DevBoard";
inline constexpr std::uint16_t Helvo2DevBoardVendorId = 0x151F;
inline constexpr std::uint16_t Helvo2DevBoardProductId = 0x012B;

class Helvo2DevBoard : public Helvo2Interface, public opalkelly::OpalKellyBoard {
 public:
  // Opens the module at the description's bus number and device address;
  // loads nothing into the FPGA.
  explicit Helvo2DevBoard(const device::DeviceInfo& info);
  ~Helvo2DevBoard() override;
  Helvo2DevBoard(const Helvo2DevBoard&) = delete;
  Helvo2DevBoard& operator=(const Helvo2DevBoard&) = delete;

  std::string getDeviceTypeName() const override { return HELVO2_DEVBOARD_DEVICE_TYPE_NAME; }
  std::uint32_t getNumberOfChips() const override { return 1; }
  bool configureOpalKelly(const std::string& bitfilePath) override;
  bool resetFpga() override;
  Helvo2Model& getModel() override;
  void setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup group, Helvo2ModuleConfigName name,
                                 std::uint16_t value) override;
  // The board has one chip, which every write reaches: the chip number is
  // not looked at.
  void inputInterfaceWriteRaw(std::uint32_t chip, std::vector<std::uint64_t> words) override;
  void inputInterfaceWriteEvents(std::uint32_t chip, std::vector<std::uint32_t> events) override;
  void enableOutput(BusId bus, bool enable) override;
  bool getOutputEnableStatus(BusId bus) const override;
  // Reads raise naming the board once it has gone, what arrived before it
  // went read first; every write raises so too, sending nothing.
  std::vector<std::uint32_t> outputRead() override;
  // Event pairs for a bus; std::invalid_argument for an odd number of words.
  void otherInterfaceWriteEvents(BusId bus, std::vector<std::uint32_t> events);
  void calibrationDacWrite(std::uint16_t code);

  bool sendReset(ResetType type, std::bitset<4> chipMask) override;
  double setSadcSamplePeriod_ms(double period_ms) override;
  double getSadcSamplePeriod_ms() const override { return sadcSamplePeriod_ms; }
  std::array<std::uint32_t, NumSadcChannels> getSadcValues(std::uint32_t chip) const override;
  std::uint32_t getSadcValue(std::uint32_t chip, std::uint32_t channel) const override;
  std::array<std::uint32_t, NeuronsPerCore> getFiringRates(std::uint32_t chip,
                                                           std::uint32_t core) const override;
  std::uint32_t getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const override;
  std::vector<std::uint64_t> getErrorEvents() override;
  void clearErrorQueue() override;

 private:
  void receiveRawEvents(std::unique_ptr<plexa::PacketBuffer> packet);

  // The destructor ends the model and the stream first; then these go in
  // reverse, and the board base's reader/writer, FPGA device and packet
  // service last.
  std::bitset<8> outputEnableMask;
  double sadcSamplePeriod_ms = 1.0;
  RateArray<NumSadcChannels> sadcValues;
  Helvo2ErrorQueue errorQueue{5};
  std::shared_ptr<plexa::PacketDispatcher> dispatcher;
  std::unique_ptr<Helvo2Model> model;
};

}  // namespace helvo2

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2DevBoard> {
  using T = helvo2::Helvo2DevBoard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getDeviceTypeName", &T::getDeviceTypeName), method("getNumberOfChips", &T::getNumberOfChips),
      method("configureOpalKelly", &T::configureOpalKelly, parameters("bitfile_path")),
      method("resetFpga", &T::resetFpga), method("getModel", &T::getModel),
      method("setFpgaHelvo2ModuleConfig", &T::setFpgaHelvo2ModuleConfig,
             parameters("group", "name", "value")),
      method("inputInterfaceWriteRaw", &T::inputInterfaceWriteRaw, parameters("chip", "words")),
      method("inputInterfaceWriteEvents", &T::inputInterfaceWriteEvents, parameters("chip", "events")),
      method("enableOutput", &T::enableOutput, parameters("bus", "enable")),
      method("getOutputEnableStatus", &T::getOutputEnableStatus, parameters("bus")),
      method("outputRead", &T::outputRead),
      method("otherInterfaceWriteEvents", &T::otherInterfaceWriteEvents, parameters("bus", "events")),
      method("calibrationDacWrite", &T::calibrationDacWrite, parameters("code")));
};
