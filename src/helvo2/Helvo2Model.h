#pragma once

// Writes a board's configuration to its helvo2 chips: every word of a chip the
// first time and after a reset that wipes its configuration, afterwards only
// the words whose content changed. Forwards the board's read-backs.

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Configuration.h"
#include "helvo2/Helvo2Interface.h"
#include "ruvex/Meta.h"

namespace helvo2 {

class Helvo2Model {
 public:
  // Room for one chip's full write.
  static constexpr std::size_t ReservedWords = 105032;

  // Reads the board's chip count; sends nothing.
  explicit Helvo2Model(Helvo2Interface* board);
  Helvo2Model(const Helvo2Model&) = delete;
  Helvo2Model& operator=(const Helvo2Model&) = delete;

  bool reset(ResetType type, std::uint32_t chipMask);
  Helvo2Configuration getConfig() const { return applied; }
  // Validates (report to standard error), then writes chip by chip. A
  // synapse's dendrite or a DVS mode whose number names no value is refused
  // as well, with a line that names it: the words take these numbers as they
  // stand, and one without a name would spill into the neighbouring bits.
  bool setConfig(Helvo2Configuration configuration);
  std::vector<std::uint32_t> getOutputEvents();
  double setSadcSamplePeriod_ms(double period_ms);
  double getSadcSamplePeriod_ms() const;
  // A chip, core or neuron past the board's reads 0 without asking the
  // board; the board refuses a channel past 63 with std::out_of_range.
  std::array<std::uint32_t, NumSadcChannels> getSadcValues(std::uint32_t chip) const;
  std::uint32_t getSadcValue(std::uint32_t chip, std::uint32_t channel) const;
  std::array<std::uint32_t, NeuronsPerCore> getFiringRates(std::uint32_t chip, std::uint32_t core) const;
  std::uint32_t getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const;
  std::vector<std::uint64_t> getErrorEvents();
  void clearErrorQueue();

  // setConfig with the validation report written to `report`.
  bool setConfig(Helvo2Configuration configuration, std::ostream& report);

  // The words that take a chip from `applied` to `next`: all of them when
  // `difference` is false, else only those whose content changed. In order:
  // CAM synapses, neuron destinations, pixel destinations, the sensor filter,
  // the biases, the AER registers, the latches.
  static void appendChipWords(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference,
                              std::vector<std::uint64_t>& words);

 private:
  Helvo2Interface* board;
  std::uint32_t numberOfChips;
  Helvo2Configuration applied;
  std::uint64_t configuredChips = 0;
};

}  // namespace helvo2

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Model> {
  using T = helvo2::Helvo2Model;
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &T::reset, parameters("type", "chip_mask")), method("getConfig", &T::getConfig),
      method("setConfig", static_cast<bool (T::*)(helvo2::Helvo2Configuration)>(&T::setConfig),
             parameters("config")),
      method("getOutputEvents", &T::getOutputEvents),
      method("setSadcSamplePeriodMs", &T::setSadcSamplePeriod_ms, parameters("period_ms")),
      method("getSadcSamplePeriodMs", &T::getSadcSamplePeriod_ms),
      method("getSadcValues", &T::getSadcValues, parameters("chip")),
      method("getSadcValue", &T::getSadcValue, parameters("chip", "channel")),
      method("getFiringRates", &T::getFiringRates, parameters("chip", "core")),
      method("getFiringRate", &T::getFiringRate, parameters("chip", "core", "neuron")),
      method("getErrorEvents", &T::getErrorEvents), method("clearErrorQueue", &T::clearErrorQueue));
};
