#pragma once

// The helvo2 stack: an Opal Kelly module carrying up to four chips on a
// common grid bus, which counts every neuron's firing rate and samples 64
// SADC channels per chip. Its chip count is open (one chip) until it is set
// once or the model is made.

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

inline constexpr const char* HELVO2_STACK_DEVICE_TYPE_NAME = "HELVO Stack";
inline constexpr std::uint16_t Helvo2StackVendorId = 0x151F;
inline constexpr std::uint16_t Helvo2StackProductId = 0x0130;

class Helvo2Stack : public Helvo2Interface, public opalkelly::OpalKellyBoard {
 public:
  explicit Helvo2Stack(const device::DeviceInfo& info);
  ~Helvo2Stack() override;
  Helvo2Stack(const Helvo2Stack&) = delete;
  Helvo2Stack& operator=(const Helvo2Stack&) = delete;

  // False when the count is 0 or already fixed; more than 4 gives 4.
  bool setNumberOfChips(std::uint32_t count);
  std::string getDeviceTypeName() const override { return HELVO2_STACK_DEVICE_TYPE_NAME; }
  std::uint32_t getNumberOfChips() const override { return numberOfChips; }
  bool configureOpalKelly(const std::string& bitfilePath) override;
  bool resetFpga() override;
  // Makes the model on the first call, which fixes the chip count.
  Helvo2Model& getModel() override;
  void setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup group, Helvo2ModuleConfigName name,
                                 std::uint16_t value) override;
  // std::out_of_range for a chip not on the stack.
  void inputInterfaceWriteRaw(std::uint32_t chip, std::vector<std::uint64_t> words) override;
  void inputInterfaceWriteEvents(std::uint32_t chip, std::vector<std::uint32_t> events) override;
  void enableOutput(BusId bus, bool enable) override;
  bool getOutputEnableStatus(BusId bus) const override;
  // Reads raise naming the board once it has gone, what arrived before it
  // went read first; every write raises so too, sending nothing.
  std::vector<std::uint32_t> outputRead() override;
  void gridBusWriteEvents(std::vector<std::uint32_t> events);

  bool sendReset(ResetType type, std::bitset<4> chipMask) override;
  double setSadcSamplePeriod_ms(double period_ms) override;
  double getSadcSamplePeriod_ms() const override { return sadcSamplePeriod_ms; }
  // Chip, core, neuron and channel numbers outside the stack throw
  // std::out_of_range.
  std::array<std::uint32_t, NumSadcChannels> getSadcValues(std::uint32_t chip) const override;
  std::uint32_t getSadcValue(std::uint32_t chip, std::uint32_t channel) const override;
  std::array<std::uint32_t, NeuronsPerCore> getFiringRates(std::uint32_t chip,
                                                           std::uint32_t core) const override;
  std::uint32_t getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const override;
  std::vector<std::uint64_t> getErrorEvents() override;
  void clearErrorQueue() override;

 private:
  using CoreRates = std::array<RateArray<NeuronsPerCore>, NumCores>;

  void writeEvents(BusId bus, std::uint32_t chip, const std::vector<std::uint32_t>& events);
  void receiveRawEvents(std::unique_ptr<plexa::PacketBuffer> packet);
  void handleRateData(const plexa::PacketBuffer& packet);
  void handleAdcSampleData(const plexa::PacketBuffer& packet);

  std::uint32_t numberOfChips = 1;
  bool chipCountFixed = false;
  bool gridBusOutputEnabled = false;
  bool sadcOutputEnabled = false;
  double sadcSamplePeriod_ms = 1.0;
  // Sized once, before the reader/writer that fills them can run.
  std::vector<std::unique_ptr<RateArray<NumSadcChannels>>> sadcValues;
  std::vector<std::unique_ptr<CoreRates>> firingRates;
  Helvo2ErrorQueue errorQueue{8};
  std::shared_ptr<plexa::PacketDispatcher> dispatcher;
  std::unique_ptr<Helvo2Model> model;
};

}  // namespace helvo2

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Stack> {
  using T = helvo2::Helvo2Stack;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setNumberOfChips", &T::setNumberOfChips, parameters("count")),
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
      method("gridBusWriteEvents", &T::gridBusWriteEvents, parameters("events")));
};
