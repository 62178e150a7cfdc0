#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "device/DeviceAPI.h"

namespace chipkit {

// What a chip model needs of whatever carries events to and from one chip.
// Implementations accept write from several threads and read from one thread
// while write runs on another.
template <class Input, class Output>
class DeviceAPIInterface : public device::DeviceAPI {
 public:
  using InputEvent = Input;
  using OutputEvent = Output;

  // Every output event received since the previous read; returns at once.
  virtual std::vector<Output> read() = 0;
  // Sends a batch of input events; an empty batch sends nothing.
  virtual void write(const std::vector<Input>& events) = 0;

  // Takes one batch of output events as it arrives. The batch is the sink's
  // to share onwards; the device may reuse it once no one holds it any more.
  using OutputBatch = std::shared_ptr<std::vector<Output>>;
  using OutputSink = std::function<void(OutputBatch)>;
  // A device that can hand its output over as it arrives gives every batch to
  // `sink` on the thread that received it, in order, instead of keeping it
  // for read(); it returns false when it cannot. An empty sink gives the
  // output back to read() and returns once no batch is being handed over.
  virtual bool streamOutputTo(OutputSink /*sink*/) { return false; }

  // A device that can calls `notice` whenever output arrives for read(), or
  // a failure that read() will raise, on the thread that received it, so that
  // a model can sleep until then; it returns false when it cannot. The notice
  // must be quick and must not call the device. An empty one removes it and
  // returns once no call of the old one runs.
  virtual bool notifyOnOutput(std::function<void()> /*notice*/) { return false; }
};

}  // namespace chipkit
