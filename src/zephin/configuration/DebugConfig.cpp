/*
 * Checks the debug settings and the four monitored neuron ranges against the chip's limits and the
 * neuron counts the caller passes in. Results are joined with &= rather than &&, so a failed check
 * does not keep the later ones from running and reporting.
 */
#include "zephin/configuration/DebugConfig.h"

#include <string>

#include "util/Validators.h"
#include "zephin/configuration/Constants.h"

namespace zephin::configuration {

namespace {

// An empty range passes; the end of a range is not checked, since the
// read-out ranges clip it.
bool validateRange(const std::optional<NeuronRange>& range, std::uint64_t neuronCount, const char* label,
                   std::ostream& out) {
  if (!range) return true;
  const std::string prefix = std::string("Readout neuron ") + label;
  // Signed, so that a count of 0 gives the bound -1 instead of wrapping.
  const auto count = static_cast<std::int64_t>(neuronCount);
  // The id and the length are bounded separately. With 104 neurons, ids 0 to 103 and lengths 1 to
  // 104 pass, so a range starting at 103 with length 10 is accepted.
  bool valid =
      util::reportIfNotInRange(range->neuron_id, std::int64_t{0}, count - 1, prefix + " neuron id", out);
  valid &= util::reportIfNotInRange(range->length, std::int64_t{1}, count, prefix + " length", out);
  return valid;
}

}  // namespace

bool validate(const DebugConfig& config, std::uint64_t reservoirNeuronCount, std::uint64_t outputNeuronCount,
              std::ostream& out) {
  bool valid = true;
  for (std::size_t k = 0; k < config.monitors.size(); ++k) {
    valid &= util::reportIfNotInRange(config.monitors[k], MIN_MONITOR_VALUE, MAX_MONITOR_VALUE,
                                      "Monitor " + std::to_string(k), out);
  }
  // The two selects are checked only while selection is enabled; otherwise any value in them
  // passes.
  if (config.input_select_enable) {
    valid &=
        util::reportIfNotInArray(config.input_write_select, INPUT_SELECT_VALUES, "Input write select", out);
    valid &=
        util::reportIfNotInArray(config.input_read_select, INPUT_SELECT_VALUES, "Input read select", out);
  }
  const std::uint64_t allNeurons = reservoirNeuronCount + outputNeuronCount;
  valid &= validateRange(config.monitor_neuron_v_mem, allNeurons, "Vmem", out);
  valid &= validateRange(config.monitor_neuron_i_syn, allNeurons, "Isyn", out);
  valid &= validateRange(config.monitor_neuron_i_syn2, reservoirNeuronCount, "Isyn2", out);
  valid &= validateRange(config.monitor_neuron_spike, reservoirNeuronCount, "spike", out);
  return valid;
}

}  // namespace zephin::configuration
