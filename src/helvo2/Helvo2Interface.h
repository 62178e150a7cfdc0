#pragma once

// What the helvo2 model needs of a board; the dev board and the stack
// implement it.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceAPI.h"
#include "helvo2/Constants.h"

namespace helvo2 {

class Helvo2Model;

class Helvo2Interface : public device::DeviceAPI {
 public:
  virtual std::uint32_t getNumberOfChips() const = 0;
  virtual bool configureOpalKelly(const std::string& bitfilePath) = 0;
  virtual bool resetFpga() = 0;
  virtual Helvo2Model& getModel() = 0;
  virtual void setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup group, Helvo2ModuleConfigName name,
                                         std::uint16_t value) = 0;
  virtual void inputInterfaceWriteRaw(std::uint32_t chip, std::vector<std::uint64_t> words) = 0;
  virtual void inputInterfaceWriteEvents(std::uint32_t chip, std::vector<std::uint32_t> events) = 0;
  virtual void enableOutput(BusId bus, bool enable) = 0;
  virtual bool getOutputEnableStatus(BusId bus) const = 0;
  virtual std::vector<std::uint32_t> outputRead() = 0;
  virtual bool sendReset(ResetType type, std::bitset<4> chipMask) = 0;
  virtual double setSadcSamplePeriod_ms(double period_ms) = 0;
  virtual double getSadcSamplePeriod_ms() const = 0;
  virtual std::array<std::uint32_t, NumSadcChannels> getSadcValues(std::uint32_t chip) const = 0;
  virtual std::uint32_t getSadcValue(std::uint32_t chip, std::uint32_t channel) const = 0;
  virtual std::array<std::uint32_t, NeuronsPerCore> getFiringRates(std::uint32_t chip,
                                                                   std::uint32_t core) const = 0;
  virtual std::uint32_t getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const = 0;
  virtual std::vector<std::uint64_t> getErrorEvents() = 0;
  virtual void clearErrorQueue() = 0;
};

}  // namespace helvo2
