#pragma once

#include "chipkit/DeviceAPIInterface.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b {

// What the chip model needs of whatever carries events to and from one chip.
using Tarsk2bDeviceAPIInterface = chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent>;

}  // namespace tarsk2b
