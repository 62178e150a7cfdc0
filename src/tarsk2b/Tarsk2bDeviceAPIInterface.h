#pragma once

#include <vector>

#include "device/DeviceAPI.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b {

// What the chip model needs of whatever carries events to and from one chip.
// Implementations accept write from several threads and read from one thread
// while write runs on another.
class Tarsk2bDeviceAPIInterface : public device::DeviceAPI {
 public:
  // Every output event received since the previous read; returns at once.
  virtual std::vector<event::OutputEvent> read() = 0;
  // Sends a batch of input events; an empty batch sends nothing.
  virtual void write(const std::vector<event::InputEvent>& events) = 0;
};

}  // namespace tarsk2b
