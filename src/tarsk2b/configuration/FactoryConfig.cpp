/*
 * Checks the factory settings from the bottom up: SRAM timings make up a layer's check, and the
 * layers, readout neurons, input interface, sensor and filter make up the whole. Lower levels
 * write the detailed message and the callers add which memory, layer or neuron it concerns. Two
 * kinds of joining are used: the small timing structs stop at their first failure, while the
 * larger ones run each check and report the failures together.
 */
#include "tarsk2b/configuration/FactoryConfig.h"

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

namespace {

// Takes results, not calls: the list is fully evaluated, left to right, before the function
// starts. Each check in it has therefore already written its message, which a chain of && would
// prevent after the first failure.
bool allOf(std::initializer_list<bool> checks) {
  bool all = true;
  for (const bool check : checks) all = all && check;
  return all;
}

}  // namespace

// A chain: each timing is checked only when the one before it passed.
bool validate(const TimingControlSRAM& timing, std::ostream& out) {
  // With clockPulse 70 and macroRead 9 just the pulse is reported; the macro read message appears
  // once the pulse is within 0 to 63.
  return util::reportIfNotInRange(timing.clockPulse, MIN_SRAM_TIMING_CLOCK_PULSE, MAX_SRAM_TIMING_CLOCK_PULSE,
                                  "Timing control SRAM clock pulse", out) &&
         util::reportIfNotInRange(timing.clockSetup, MIN_SRAM_TIMING_CLOCK_SETUP, MAX_SRAM_TIMING_CLOCK_SETUP,
                                  "Timing control SRAM clock setup", out) &&
         util::reportIfNotInRange(timing.macroRead, MIN_SRAM_TIMING_MACRO_READ, MAX_SRAM_TIMING_MACRO_READ,
                                  "Timing control SRAM marco read", out);
}

bool validate(const CnnLayerFactoryConfig& config, std::ostream& out) {
  bool valid = true;
  // The three memories share one timing type and the same message texts, so the line added after a
  // failure is what tells them apart. Each memory is checked even when an earlier one failed.
  if (!validate(config.kernel, out)) {
    out << "Kernel timing control is configured incorrectly\n";
    valid = false;
  }
  if (!validate(config.leak, out)) {
    out << "Leak timing control is configured incorrectly\n";
    valid = false;
  }
  if (!validate(config.neuron, out)) {
    out << "Neuron timing control is configured incorrectly\n";
    valid = false;
  }
  return valid;
}

// A chain: the reset delay is checked only when the clock delay passed.
bool validate(const NeuronConfig& neuron, std::ostream& out) {
  // The defaults 4 and 7 pass; a clock delay of 8 fails and leaves the reset delay unexamined.
  return util::reportIfNotInRange(neuron.clockDelay, MIN_NEURON_CLOCK_DELAY, MAX_NEURON_CLOCK_DELAY,
                                  "Neuron clock delay", out) &&
         util::reportIfNotInRange(neuron.resetDelay, MIN_NEURON_RESET_DELAY, MAX_NEURON_RESET_DELAY,
                                  "Neuron reset delay", out);
}

bool validate(const DvsCoreFactoryConfig& c, std::ostream& out) {
  // The five current controls share the limits 0 to 15, and the four current outputs share 0 to
  // 63.
  constexpr auto lo = DVS_CURRENT_CONTROL_MIN, hi = DVS_CURRENT_CONTROL_MAX;
  constexpr auto outLo = DVS_SENSOR_IOUT_MIN, outHi = DVS_SENSOR_IOUT_MAX;
  return allOf({
      util::reportIfNotInRange(c.currentControlP3, lo, hi, "Current control P3", out),
      util::reportIfNotInRange(c.currentControlP4, lo, hi, "Current control P4", out),
      util::reportIfNotInRange(c.currentControlP5, lo, hi, "Current control P5", out),
      util::reportIfNotInRange(c.currentControlP6, lo, hi, "Current control P6", out),
      util::reportIfNotInRange(c.currentControlP7, lo, hi, "Current control P7", out),
      util::reportIfNotInRange(c.currentOut1, outLo, outHi, "Current out 1", out),
      util::reportIfNotInRange(c.currentOut2, outLo, outHi, "Current out 2", out),
      util::reportIfNotInRange(c.currentOut3, outLo, outHi, "Current out 3", out),
      util::reportIfNotInRange(c.currentOut4, outLo, outHi, "Current out 4", out),
  });
}

// The pulse and setup timings may go up to 63, but the data ready timing just up to 3. The clock
// enable is a boolean and needs no check.
bool validate(const DvsFilterFactoryConfig& c, std::ostream& out) {
  return allOf({
      util::reportIfNotInRange(c.clkPulseTiming, DVS_FILTER_PULSE_TIMING_MIN, DVS_FILTER_PULSE_TIMING_MAX,
                               "clk pulse timing", out),
      util::reportIfNotInRange(c.readDataReadyTiming, DVS_FILTER_READ_DATA_READY_TIMING_MIN,
                               DVS_FILTER_READ_DATA_READY_TIMING_MAX, "read data ready timing", out),
      util::reportIfNotInRange(c.clkSetupTiming, DVS_FILTER_CLK_SETUP_TIMING_MIN,
                               DVS_FILTER_CLK_SETUP_TIMING_MAX, "clk setup timing", out),
  });
}

bool validate(const FactoryConfig& config, std::ostream& out) {
  bool valid = true;
  for (std::size_t n = 0; n < config.cnnLayers.size(); ++n) {
    if (!validate(config.cnnLayers[n], out)) {
      // Written after the layer's own messages, so a reader of the output finds the details above
      // the layer number.
      out << "Layer [" << n << "] is configured incorrectly.\n";
      valid = false;
    }
  }
  // Runs even when a layer has failed, as the result is collected in valid instead of being
  // returned at once.
  for (std::size_t k = 0; k < config.neurons.size(); ++k) {
    if (!validate(config.neurons[k], out)) {
      out << "Readout neuron [" << k << "] is configured incorrectly.\n";
      valid = false;
    }
  }
  // The loops' result goes in as the first entry. Since the list is evaluated in full, the
  // interface, sensor and filter checks still run and report when valid is already false.
  return allOf({
      valid,
      util::reportIfNotInRange(config.delayHandshakeToDecoder, IN_INTERFACE_HANDSHAKE_DELAY_MIN,
                               IN_INTERFACE_HANDSHAKE_DELAY_MAX, "Delay handshake to decoder", out),
      util::reportIfNotInRange(config.decoderDelay, IN_INTERFACE_SYNC_DECODER_DELAY_MIN,
                               IN_INTERFACE_SYNC_DECODER_DELAY_MAX, "Sync decoder delay", out),
      util::reportIfNotInRange(config.outNumChannels, IN_INTERFACE_OUT_CHANNEL_NUM_MIN,
                               IN_INTERFACE_OUT_CHANNEL_NUM_MAX, "Number of parallel output channels", out),
      validate(config.dvs, out),
      validate(config.filter, out),
  });
}

}  // namespace tarsk2b::configuration
