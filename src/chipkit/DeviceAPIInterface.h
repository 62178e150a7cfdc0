#pragma once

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
};

}  // namespace chipkit
