#pragma once

// The host side of the FPGA Poisson generator: keeps the 1024 rates in Hz
// (neuron addresses of the four cores of a chip), writes them to the board,
// selects the target chip and switches the generator on and off.

#include <vector>

#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Interface.h"

namespace helvo1 {

class Helvo1PoissonGen : public PoissonGenInterface {
 public:
  static constexpr std::size_t rateCount = 1024;

  explicit Helvo1PoissonGen(DeviceInterface& device);
  ~Helvo1PoissonGen() override;
  Helvo1PoissonGen(const Helvo1PoissonGen&) = delete;
  Helvo1PoissonGen& operator=(const Helvo1PoissonGen&) = delete;

  FpgaModuleType getModuleType() const override { return FpgaModuleType::PoissonGen; }
  void writePoissonRateHz(std::uint64_t neuronAddress, double rateHz) override;
  void writePoissonRatesHz(std::vector<double>& rates) override;
  double getPoissonRateHz(std::uint64_t neuronAddress) const override;
  const std::vector<double>& getPoissonRatesHz() const override { return rates; }
  void start() override;
  void stop() override;
  bool isRunning() const override { return running; }
  void setChipId(std::uint8_t chipId) override;

 private:
  Helvo1Interface* device;
  // Replaced as a whole by a remote set, so its length is checked where it is read.
  std::vector<double> rates = std::vector<double>(rateCount, 0.0);
  bool running = false;
};

}  // namespace helvo1

template <>
struct ruvex::MetaFunctionHolder<helvo1::Helvo1PoissonGen> {
  using T = helvo1::Helvo1PoissonGen;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getModuleType", &T::getModuleType),
      method("writePoissonRateHz", &T::writePoissonRateHz, parameters("neuron_address", "rate_hz")),
      method("writePoissonRatesHz", &T::writePoissonRatesHz, parameters("rates")),
      method("getPoissonRateHz", &T::getPoissonRateHz, parameters("neuron_address")),
      method("getPoissonRatesHz", &T::getPoissonRatesHz), method("start", &T::start),
      method("stop", &T::stop), method("isRunning", &T::isRunning),
      method("setChipId", &T::setChipId, parameters("chip_id")));
};
