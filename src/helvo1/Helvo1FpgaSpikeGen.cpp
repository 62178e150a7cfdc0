/*
 * Turns spike stimuli into 16-bit words for the board and drives the generator through single
 * register writes. Each setter writes its register before it changes the matching field, so a
 * write that throws leaves the field at its old value. Preloading reads the ISI mode and the base
 * address held at that moment, so both have to be set before it.
 */
#include "helvo1/Helvo1FpgaSpikeGen.h"

#include <stdexcept>
#include <string>

#include "helvo1/GeneratorDevice.h"
#include "helvo1/PrintLine.h"
#include "vessa/Logger.h"

namespace helvo1 {

namespace {

constexpr std::int8_t spikeGenModule = 16;
enum Parameter : std::uint8_t {
  run = 0,
  variableIsi = 1,
  baseAddress = 2,
  stimulusCount = 3,
  isiValue = 4,
  isiMultiplierValue = 5,
  repeat = 6
};

void notice(const std::string& text) { detail::printLine(text); }

}  // namespace

Helvo1FpgaSpikeGen::Helvo1FpgaSpikeGen(DeviceInterface& device)
    : device(detail::helvo1Board(device, "Helvo1FpgaSpikeGen")) {}

Helvo1FpgaSpikeGen::~Helvo1FpgaSpikeGen() {
  // An exception leaving a destructor would end the program, so a failed stop is logged instead.
  try {
    if (running) stop();
  } catch (const std::exception& error) {
    static constinit const vessa::Logger logger{"helvo1::Helvo1FpgaSpikeGen"};
    logger.error(std::string("Stopping the FPGA spike generator failed: ") + error.what());
  }
}

void Helvo1FpgaSpikeGen::write(std::uint8_t parameter, int value) {
  device->configSet(spikeGenModule, parameter, static_cast<std::uint32_t>(value));
}

void Helvo1FpgaSpikeGen::preloadStimulus(std::vector<FpgaSpikeEvent>& events) {
  // An empty stimulus has no last index to write as the count.
  if (events.empty()) throw std::invalid_argument("Helvo1FpgaSpikeGen cannot preload an empty stimulus");
  std::vector<std::uint16_t> words;
  // Three events take 3 words with a fixed ISI and 6 in variable mode, where the ISI follows each
  // event's word.
  words.reserve(events.size() * (variableIsiMode ? 2 : 1));
  for (const auto& event : events) {
    words.push_back(fpgaSpikeEventToBitwise(event));
    if (variableIsiMode) words.push_back(event.isi);
  }
  // The register takes the index of the last event: for 3 events 2 is written, and getStimCount
  // then returns 2 as well.
  const int lastIndex = static_cast<int>(events.size()) - 1;
  write(stimulusCount, lastIndex);
  stimCount = lastIndex;
  device->writeDestinationWords(words.data(), static_cast<std::uint32_t>(baseAddr), words.size());
}

void Helvo1FpgaSpikeGen::start() {
  if (running) return notice("FpgaSpikeGen already on!");
  write(run, 1);
  running = true;
}

void Helvo1FpgaSpikeGen::stop() {
  if (!running) return notice("FpgaSpikeGen already off!");
  write(run, 0);
  running = false;
}

void Helvo1FpgaSpikeGen::setRepeatMode(bool repeatOn) {
  // Asking for the mode already held only prints a notice; the register is written on a change
  // alone.
  if (repeatOn == repeatMode) return notice(std::string("RepeatMode already ") + (repeatOn ? "1" : "0"));
  write(repeat, repeatOn ? 1 : 0);
  repeatMode = repeatOn;
}

void Helvo1FpgaSpikeGen::setVariableIsiMode(bool variable) {
  if (variable == variableIsiMode)
    return notice(std::string("VariableIsiMode already ") + (variable ? "1" : "0"));
  write(variableIsi, variable ? 1 : 0);
  variableIsiMode = variable;
}

void Helvo1FpgaSpikeGen::setIsi(int value) {
  // Unlike the mode setters, this writes even when the value is unchanged.
  write(isiValue, value);
  isi = value;
}

void Helvo1FpgaSpikeGen::setIsiMultiplier(int multiplier) {
  write(isiMultiplierValue, multiplier);
  isiMultiplier = multiplier;
}

void Helvo1FpgaSpikeGen::setBaseAddr(int address) {
  write(baseAddress, address);
  baseAddr = address;
}

void Helvo1FpgaSpikeGen::setStimCount(int count) {
  // Written as given, on the same scale as lastIndex in preloadStimulus.
  write(stimulusCount, count);
  stimCount = count;
}

}  // namespace helvo1
