#pragma once

#include "chipkit/DeviceAPIInterface.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

namespace tarsk2 {

// What the chip model needs of whatever carries events to and from one chip.
using Tarsk2DeviceAPIInterface = chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent>;

}  // namespace tarsk2
