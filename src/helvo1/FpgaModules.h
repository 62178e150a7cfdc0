#pragma once

// The two stimulus modules in a helvo1 board's FPGA: the spike generator,
// which replays a stimulus kept in FPGA SRAM, and the Poisson generator,
// which fires at a rate set per neuron address.

#include <cstdint>
#include <vector>

#include "ruvex/Meta.h"

namespace helvo1 {

enum class FpgaModuleType : int { PoissonGen = 0, SpikeGen = 1 };

class FpgaModuleInterface {
 public:
  virtual ~FpgaModuleInterface() = default;
  virtual FpgaModuleType getModuleType() const = 0;
};

// One stimulus of the FPGA spike generator.
struct FpgaSpikeEvent {
  FpgaSpikeEvent() = default;
  FpgaSpikeEvent(std::uint16_t coreMask, std::uint16_t neuronId, std::uint16_t targetChip, std::uint16_t isi)
      : coreMask(coreMask), neuronId(neuronId), targetChip(targetChip), isi(isi) {}

  std::uint16_t coreMask = 0;
  std::uint16_t neuronId = 0;
  std::uint16_t targetChip = 0;
  std::uint16_t isi = 0;
  bool operator==(const FpgaSpikeEvent&) const = default;
};

// The stimulus word: coreMask in bits 0-3, neuron bits 8-9 in bits 4-5,
// neuron bits 0-7 in bits 6-13, the target chip in bits 14-15. A field value
// wider than its bits is refused with an invalid-argument error naming it.
std::uint16_t fpgaSpikeEventToBitwise(const FpgaSpikeEvent& event);

class FpgaSpikeGenInterface : public FpgaModuleInterface {
 public:
  virtual void preloadStimulus(std::vector<FpgaSpikeEvent>& events) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual void setRepeatMode(bool repeat) = 0;
  virtual bool getRepeatMode() const = 0;
  virtual void setIsi(int isi) = 0;
  virtual int getIsi() const = 0;
  virtual void setIsiMultiplier(int multiplier) = 0;
  virtual int getIsiMultiplier() const = 0;
  virtual void setBaseAddr(int address) = 0;
  virtual int getBaseAddr() const = 0;
  virtual void setStimCount(int count) = 0;
  virtual int getStimCount() const = 0;
  virtual void setVariableIsiMode(bool variable) = 0;
};

class PoissonGenInterface : public FpgaModuleInterface {
 public:
  virtual void writePoissonRateHz(std::uint64_t neuronAddress, double rateHz) = 0;
  virtual void writePoissonRatesHz(std::vector<double>& rates) = 0;
  virtual double getPoissonRateHz(std::uint64_t neuronAddress) const = 0;
  virtual const std::vector<double>& getPoissonRatesHz() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual void setChipId(std::uint8_t chipId) = 0;
};

}  // namespace helvo1

template <>
struct ruvex::MetaHolder<helvo1::FpgaSpikeEvent> {
  using T = helvo1::FpgaSpikeEvent;
  static constexpr auto members =
      std::make_tuple(member("coreMask", &T::coreMask), member("neuronId", &T::neuronId),
                      member("targetChip", &T::targetChip), member("isi", &T::isi));
  static constexpr auto constructors = std::make_tuple(
      Constructor<>{}, constructor<unsigned short, unsigned short, unsigned short, unsigned short>(
                           parameters("core_mask", "neuron_id", "target_chip", "isi")));
  using bases = BaseClasses<>;
};
