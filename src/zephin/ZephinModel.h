#pragma once

// The host-side model of one zephin chip: it programs the chip from a
// configuration and moves events between the dataflow graph and the chip on a
// thread of its own. With the second synaptic current the chip holds filler
// neurons after the reservoir; the model moves readout-neuron ids between the
// user's numbering and the chip's.

#include <ostream>
#include <vector>

#include "chipkit/ChipModel.h"
#include "ruvex/Meta.h"
#include "zephin/ZephinDeviceAPIInterface.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin {

// What the chip model template needs of the zephin family.
struct ZephinModelFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;
  using Configuration = configuration::ZephinConfiguration;
  using Device = ZephinDeviceAPIInterface;
  static constexpr const char* loggerName = "zephin::ZephinModel";

  // The configuration last applied, as the caller gave it, and the filler
  // neurons the chip holds for it.
  struct State {
    Configuration configuration;
    int fillerNeuronCount = 0;
  };

  static bool validate(const Configuration& config, std::ostream& report);
  // Powers the chip on and checks that it answers; raises "Failed to
  // communicate with Zephin!" when it does not.
  static void bringUp(Device& device);
  // Programs the chip; a failure raises with what had been written, and the
  // state stays as it was.
  static void configure(Device& device, const Configuration& config, State& state);
  // Readout-neuron ids of neuron-state reads, into the chip's numbering.
  static void toChip(const State& state, std::vector<InputEvent>& events);
  // Neuron states back into the user's numbering, the fillers' dropped, and
  // readouts cut or filled to the readout neurons.
  static void fromChip(const State& state, std::vector<OutputEvent>& events);
};

}  // namespace zephin

extern template class chipkit::ChipModel<zephin::ZephinModelFamily>;

namespace zephin {

// Drives one zephin chip over its device (chipkit::ChipModel). Powers the
// chip on and checks it before the model thread starts.
class ZephinModel : public chipkit::ChipModel<ZephinModelFamily> {
 public:
  using ChipModel::ChipModel;

  // The configuration last applied, as the caller gave it.
  configuration::ZephinConfiguration getConfiguration() const noexcept { return familyState().configuration; }
  // Straight to the device on the caller's thread, in the chip's numbering.
  void write(std::vector<event::InputEvent> events) { ChipModel::write(events); }

  void startRwThread() { startModelThread(); }
  void stopRwThread() { stopModelThread(); }
};

}  // namespace zephin

template <>
struct ruvex::MetaFunctionHolder<zephin::ZephinModel> {
  using M = zephin::ZephinModel;
  static constexpr auto memberFuncs = std::make_tuple(
      method("applyConfiguration", &M::applyConfiguration, parameters("config")),
      method("getConfiguration", &M::getConfiguration), method("write", &M::write, parameters("events")),
      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
