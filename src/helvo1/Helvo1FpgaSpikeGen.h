/*
 * Declares a generator that forwards settings to a board it does not own and answers its getters
 * from host fields, without reading the board. The ISI mode and base address shape what
 * preloadStimulus sends, so they come first, then the preload, then start. Stopping is explicit or
 * left to the destructor.
 */
#pragma once

// The host side of the FPGA spike generator: packs stimuli into words, loads
// them into FPGA SRAM and sets the generator's registers. Its state mirrors
// what it last wrote; the board's registers hold their defaults until then.

#include <vector>

#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Interface.h"

namespace helvo1 {

class Helvo1FpgaSpikeGen : public FpgaSpikeGenInterface {
 public:
  explicit Helvo1FpgaSpikeGen(DeviceInterface& device);
  // Stops a generator that still runs, which writes a register, so the board must still be alive
  // here.
  ~Helvo1FpgaSpikeGen() override;
  // A copy would carry its own running flag for the same registers, and the two could disagree.
  Helvo1FpgaSpikeGen(const Helvo1FpgaSpikeGen&) = delete;
  Helvo1FpgaSpikeGen& operator=(const Helvo1FpgaSpikeGen&) = delete;

  FpgaModuleType getModuleType() const override { return FpgaModuleType::SpikeGen; }
  void preloadStimulus(std::vector<FpgaSpikeEvent>& events) override;
  void start() override;
  void stop() override;
  bool isRunning() const override { return running; }
  void setRepeatMode(bool repeat) override;
  bool getRepeatMode() const override { return repeatMode; }
  void setIsi(int isi) override;
  int getIsi() const override { return isi; }
  void setIsiMultiplier(int multiplier) override;
  int getIsiMultiplier() const override { return isiMultiplier; }
  void setBaseAddr(int address) override;
  int getBaseAddr() const override { return baseAddr; }
  void setStimCount(int count) override;
  int getStimCount() const override { return stimCount; }
  // Decides how many words an event takes in preloadStimulus; words loaded under the other mode
  // keep their old layout.
  void setVariableIsiMode(bool variable) override;

 private:
  void write(std::uint8_t parameter, int value);

  // Not owned, and used as late as the destructor.
  Helvo1Interface* device;
  // Changed only after the run register was written; start and stop return early on it.
  bool running = false;
  bool repeatMode = false;
  bool variableIsiMode = false;
  int isi = 0;
  int isiMultiplier = 0;
  int baseAddr = 0;
  // The last event index after a preload, or whatever setStimCount was given.
  int stimCount = 0;
};

}  // namespace helvo1

template <>
struct ruvex::MetaFunctionHolder<helvo1::Helvo1FpgaSpikeGen> {
  using T = helvo1::Helvo1FpgaSpikeGen;
  // The quoted strings are separate from the C++ identifiers, so renaming a method does not rename
  // its entry.
  static constexpr auto memberFuncs = std::make_tuple(
      method("preloadStimulus", &T::preloadStimulus, parameters("events")), method("start", &T::start),
      method("stop", &T::stop), method("isRunning", &T::isRunning),
      method("setRepeatMode", &T::setRepeatMode, parameters("repeat")),
      method("getRepeatMode", &T::getRepeatMode), method("setIsi", &T::setIsi, parameters("isi")),
      method("getIsi", &T::getIsi),
      method("setIsiMultiplier", &T::setIsiMultiplier, parameters("multiplier")),
      method("getIsiMultiplier", &T::getIsiMultiplier),
      method("setBaseAddr", &T::setBaseAddr, parameters("address")), method("getBaseAddr", &T::getBaseAddr),
      method("setStimCount", &T::setStimCount, parameters("count")), method("getStimCount", &T::getStimCount),
      method("setVariableIsiMode", &T::setVariableIsiMode, parameters("variable")),
      method("getModuleType", &T::getModuleType));
};
