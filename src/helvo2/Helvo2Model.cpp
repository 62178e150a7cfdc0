#include "helvo2/Helvo2Model.h"

#include <array>
#include <cstring>
#include <iostream>
#include <sstream>
#include <type_traits>
#include <utility>

#include "helvo2/EventGenerators.h"
#include "util/Validators.h"

namespace helvo2 {

namespace {

using Words = std::vector<std::uint64_t>;
using G = EventGenerators;

// Selects the reset-latches word instead of a neuron's set-latch word.
constexpr std::uint32_t AllNeurons = 0xFFFFFFFF;

// The chip takes every latch word twice in a row.
void writeToLatch(Words& words, std::uint32_t core, std::uint32_t neuron, Latch latch) {
  const std::uint64_t word = neuron == AllNeurons ? G::genResetLatchesEvent(core, latch)
                                                  : G::genConfigLatchEvent(core, neuron, latch);
  words.push_back(word);
  words.push_back(word);
}

// Synapses and destinations have no padding: equal bytes are equal records.
template <class T, std::size_t N>
bool sameBytes(const std::array<T, N>& a, const std::array<T, N>& b) {
  static_assert(std::has_unique_object_representations_v<T>);
  return std::memcmp(a.data(), b.data(), sizeof(T) * N) == 0;
}

void appendCamSynapses(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference, Words& words) {
  for (std::uint32_t c = 0; c < NumCores; ++c) {
    for (std::uint32_t n = 0; n < NeuronsPerCore; ++n) {
      const auto& synapses = next.cores[c].neurons[n].synapses;
      const auto& old = applied.cores[c].neurons[n].synapses;
      if (difference && sameBytes(synapses, old)) continue;
      for (std::uint32_t s = 0; s < SynapsesPerNeuron; ++s) {
        if (!difference || !(synapses[s] == old[s])) {
          words.push_back(G::genProgramCamEvent(c, n, s, synapses[s].tag, synapses[s].getConf()));
        }
      }
    }
  }
}

void appendNeuronDestinations(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference,
                              Words& words) {
  for (std::uint32_t c = 0; c < NumCores; ++c) {
    for (std::uint32_t n = 0; n < NeuronsPerCore; ++n) {
      const auto& destinations = next.cores[c].neurons[n].destinations;
      const auto& old = applied.cores[c].neurons[n].destinations;
      if (difference && sameBytes(destinations, old)) continue;
      for (std::uint32_t d = 0; d < TagsPerNeuron; ++d) {
        if (!difference || !(destinations[d] == old[d])) {
          words.push_back(G::genProgramR1LutEvent(c, n, d, destinations[d]));
        }
      }
    }
  }
}

void appendPixelDestinations(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference,
                             Words& words) {
  const auto& pixels = next.dvsIf.pixelDestinations;
  const auto& old = applied.dvsIf.pixelDestinations;
  if (difference && sameBytes(pixels, old)) return;
  for (std::uint32_t row = 0; row < NumDvsPixelDestinations; ++row) {
    if (!difference || !(pixels[row] == old[row]))
      words.push_back(G::genProgramDvsLutEvent(row, pixels[row]));
  }
}

// A changed filter is written whole: rows past its pixels are marked empty.
void appendFilter(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference, Words& words) {
  const auto& filter = next.dvsIf.filter;
  if (difference && filter == applied.dvsIf.filter) return;
  std::uint32_t row = 0;
  for (auto pixel = filter.begin(); pixel != filter.end() && row < DvsFilterSize; ++pixel, ++row) {
    words.push_back(G::genProgramDvsFilterEvent(row, pixel->x, pixel->y));
  }
  for (; row < DvsFilterSize; ++row) {
    words.push_back(G::genProgramDvsFilterEvent(row, DvsCoordinateMax, DvsCoordinateMax));
  }
}

// A parameter whose name the applied map lacks counts as changed.
void doApplyParameters(const ParameterMap& next, const ParameterMap& applied, bool difference, Words& words) {
  for (const auto& [name, parameter] : next) {
    if (difference) {
      const auto old = applied.find(name);
      if (old != applied.end() && old->second.type == parameter.type &&
          old->second.coarseValue == parameter.coarseValue && old->second.fineValue == parameter.fineValue) {
        continue;
      }
    }
    words.push_back(G::genParamGenEvent(parameter));
  }
}

void appendParameters(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference, Words& words) {
  const auto apply = [&](auto map) { doApplyParameters(next.*map, applied.*map, difference, words); };
  apply(&Helvo2Chip::globalParameters);
  apply(&Helvo2Chip::sharedParameters01);
  apply(&Helvo2Chip::sharedParameters23);
  for (std::size_t g = 0; g < NumSadcGroups; ++g) {
    doApplyParameters(next.sadcGroupParameters01[g], applied.sadcGroupParameters01[g], difference, words);
    doApplyParameters(next.sadcGroupParameters23[g], applied.sadcGroupParameters23[g], difference, words);
  }
  for (std::size_t c = 0; c < NumCores; ++c) {
    doApplyParameters(next.cores[c].parameters, applied.cores[c].parameters, difference, words);
  }
  doApplyParameters(next.bioamps.commonParameters, applied.bioamps.commonParameters, difference, words);
  for (std::size_t channel = 0; channel < NumBioampChannels; ++channel) {
    doApplyParameters(next.bioamps.channelParameters[channel], applied.bioamps.channelParameters[channel],
                      difference, words);
  }
}

void applyAercRegisters(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference, Words& words) {
  for (const auto reg : AercRegisters) {
    const std::uint32_t content = next.getAercRegisterContent(reg);
    if (!difference || content != applied.getAercRegisterContent(reg)) {
      words.push_back(G::genAerControlEvent(reg, content));
    }
  }
}

void applyLatches(const Helvo2Chip& next, Words& words) {
  for (std::uint32_t c = 0; c < NumCores; ++c) {
    const auto& core = next.cores[c];
    for (const auto latch : LatchTypes) writeToLatch(words, c, AllNeurons, latch);
    for (std::uint32_t n = 0; n < NeuronsPerCore; ++n) {
      for (const auto latch : LatchTypes) {
        if (latch != Latch::Monitor && core.neurons[n].getLatch(latch)) writeToLatch(words, c, n, latch);
      }
    }
    if (core.neuronMonitoringOn) writeToLatch(words, c, core.monitoredNeuron, Latch::Monitor);
  }
}

void applyCoreDiffMonitorLatch(const Helvo2Core& next, const Helvo2Core& applied, std::uint32_t c,
                               Words& words) {
  if (applied.neuronMonitoringOn && !next.neuronMonitoringOn) {
    writeToLatch(words, c, AllNeurons, Latch::Monitor);
  } else if (applied.neuronMonitoringOn && next.neuronMonitoringOn) {
    if (applied.monitoredNeuron != next.monitoredNeuron) {
      writeToLatch(words, c, AllNeurons, Latch::Monitor);
      writeToLatch(words, c, next.monitoredNeuron, Latch::Monitor);
    }
  } else if (next.neuronMonitoringOn) {
    writeToLatch(words, c, next.monitoredNeuron, Latch::Monitor);
  }
}

// Latches are cleared core-wide only: one cleared flag resets the latch of
// the whole core and sets it again where it stays on.
void applyCoreDiffGenericLatches(const Helvo2Core& next, const Helvo2Core& applied, std::uint32_t c,
                                 Words& words) {
  std::uint32_t cleared = 0;
  std::array<std::uint32_t, NeuronsPerCore> masks{};
  std::vector<std::uint32_t> changed;
  for (std::uint32_t n = 0; n < NeuronsPerCore; ++n) {
    const std::uint32_t old = applied.neurons[n].latchMask();
    masks[n] = next.neurons[n].latchMask();
    cleared |= old & ~masks[n];
    if (masks[n] & ~old) changed.push_back(n);
  }
  for (const auto latch : LatchTypes) {
    if (latch == Latch::Monitor) continue;
    const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(latch) - 1);
    if (cleared & bit) {
      writeToLatch(words, c, AllNeurons, latch);
      for (std::uint32_t n = 0; n < NeuronsPerCore; ++n) {
        if (masks[n] & bit) writeToLatch(words, c, n, latch);
      }
    } else {
      for (const auto n : changed) {
        if ((masks[n] & bit) && !applied.neurons[n].getLatch(latch)) writeToLatch(words, c, n, latch);
      }
    }
  }
}

// The monitor (latch 0) goes first, then latches 1 to 14.
void applyDiffLatches(const Helvo2Chip& next, const Helvo2Chip& applied, Words& words) {
  for (std::uint32_t c = 0; c < NumCores; ++c) {
    applyCoreDiffMonitorLatch(next.cores[c], applied.cores[c], c, words);
    applyCoreDiffGenericLatches(next.cores[c], applied.cores[c], c, words);
  }
}

// The synapse's dendrite and the DVS interface's mode go into their words as
// they stand (the dendrite as bits 7-10 of the CAM configuration, the mode as
// bits 1-2 of AER register 0). Stored state keeps any number of their
// enumerations. A dendrite that would set bits outside bits 7-10, and a mode
// that would set bits outside bits 1-2, are reported in the validation's line
// form with the record's context; a number without a name that sets only its
// own bits (dendrite 384, shunt and nmda together; mode 6) is written as it
// stands.
bool reportUnnamedWordValues(const Helvo2Configuration& configuration, std::ostream& out) {
  // Every number made of bits 7-10 only.
  constexpr std::array<std::uint16_t, 16> Dendrites{0,    128,  256,  384,  512,  640,  768,  896,
                                                    1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920};
  constexpr std::array<std::int32_t, 4> DvsModes{0, 2, 4, 6};
  bool valid = true;
  for (std::size_t chip = 0; chip < configuration.chips.size(); ++chip) {
    const Helvo2Chip& next = configuration.chips[chip];
    const std::string name = "Chip " + std::to_string(chip);
    for (const auto& core : next.cores) {
      for (std::size_t n = 0; n < core.neurons.size(); ++n) {
        const auto& synapses = core.neurons[n].synapses;
        for (std::size_t s = 0; s < synapses.size(); ++s) {
          if (!enumnames::enumName(synapses[s].dendrite).empty()) continue;
          valid = util::reportIfNotInArray(static_cast<std::uint16_t>(synapses[s].dendrite), Dendrites,
                                           name + " core " + std::to_string(core._id) + ", neuron " +
                                               std::to_string(n) + ", synapse " + std::to_string(s) +
                                               ": dendrite",
                                           out) &&
                  valid;
        }
      }
    }
    if (enumnames::enumName(next.dvsIf.dvsMode).empty()) {
      valid = util::reportIfNotInArray(static_cast<std::int32_t>(next.dvsIf.dvsMode), DvsModes,
                                       name + " DVS Interface: dvsMode", out) &&
              valid;
    }
  }
  return valid;
}

}  // namespace

Helvo2Model::Helvo2Model(Helvo2Interface* board) : board(board), numberOfChips(board->getNumberOfChips()) {
  applied.setNumberOfChips(numberOfChips);
}

bool Helvo2Model::reset(ResetType type, std::uint32_t chipMask) {
  if (numberOfChips < 32 && (chipMask >> numberOfChips) != 0) return false;
  if (!board->sendReset(type, std::bitset<4>(chipMask & 0xF))) return false;
  if (type == ResetType::ConfigReset || type == ResetType::PowerCycle) {
    for (std::uint32_t chip = 0; chip < numberOfChips; ++chip) {
      if ((chipMask >> chip) & 1) configuredChips &= ~(std::uint64_t{1} << chip);
    }
  }
  return true;
}

bool Helvo2Model::setConfig(Helvo2Configuration configuration) {
  return setConfig(std::move(configuration), std::cerr);
}

bool Helvo2Model::setConfig(Helvo2Configuration configuration, std::ostream& report) {
  std::ostringstream lines;
  bool valid = configuration.validate(lines);
  valid = reportUnnamedWordValues(configuration, lines) && valid;
  if (!valid) {
    report << lines.str() << std::flush;
    return false;
  }
  // Every chip the board drives is written from the configuration.
  if (configuration.chips.size() < numberOfChips) {
    report << "The configuration holds " << configuration.chips.size() << " chips but the board drives "
           << numberOfChips << "." << std::endl;
    return false;
  }
  Words words;
  for (std::uint32_t chip = 0; chip < numberOfChips; ++chip) {
    words.clear();
    words.reserve(ReservedWords);
    const bool difference = ((configuredChips >> chip) & 1) != 0;
    // The applied configuration holds every chip the board drives: the
    // constructor grows it so, and only a configuration that does replaces it.
    appendChipWords(configuration.chips[chip], applied.chips[chip], difference, words);
    board->inputInterfaceWriteRaw(chip, std::move(words));
    words = Words();
    configuredChips |= std::uint64_t{1} << chip;
  }
  applied.chips = std::move(configuration.chips);
  return true;
}

void Helvo2Model::appendChipWords(const Helvo2Chip& next, const Helvo2Chip& applied, bool difference,
                                  Words& words) {
  appendCamSynapses(next, applied, difference, words);
  appendNeuronDestinations(next, applied, difference, words);
  appendPixelDestinations(next, applied, difference, words);
  appendFilter(next, applied, difference, words);
  appendParameters(next, applied, difference, words);
  applyAercRegisters(next, applied, difference, words);
  if (difference) {
    applyDiffLatches(next, applied, words);
  } else {
    applyLatches(next, words);
  }
}

std::vector<std::uint32_t> Helvo2Model::getOutputEvents() { return board->outputRead(); }

double Helvo2Model::setSadcSamplePeriod_ms(double period_ms) {
  return board->setSadcSamplePeriod_ms(period_ms);
}

double Helvo2Model::getSadcSamplePeriod_ms() const { return board->getSadcSamplePeriod_ms(); }

// A chip, core or neuron the board does not have reads as one that has
// measured nothing, and the board is not asked.
std::array<std::uint32_t, NumSadcChannels> Helvo2Model::getSadcValues(std::uint32_t chip) const {
  if (chip >= numberOfChips) return {};
  return board->getSadcValues(chip);
}

std::uint32_t Helvo2Model::getSadcValue(std::uint32_t chip, std::uint32_t channel) const {
  if (chip >= numberOfChips) return 0;
  return board->getSadcValue(chip, channel);
}

std::array<std::uint32_t, NeuronsPerCore> Helvo2Model::getFiringRates(std::uint32_t chip,
                                                                      std::uint32_t core) const {
  if (chip >= numberOfChips || core >= NumCores) return {};
  return board->getFiringRates(chip, core);
}

std::uint32_t Helvo2Model::getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const {
  if (chip >= numberOfChips || core >= NumCores || neuron >= NeuronsPerCore) return 0;
  return board->getFiringRate(chip, core, neuron);
}

std::vector<std::uint64_t> Helvo2Model::getErrorEvents() { return board->getErrorEvents(); }

void Helvo2Model::clearErrorQueue() { board->clearErrorQueue(); }

}  // namespace helvo2
