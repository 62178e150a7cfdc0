#pragma once

#include "chipkit/DeviceAPIInterface.h"
#include "morvic/event/Events.h"

namespace morvic {

// What the chip model needs of whatever carries events to and from one chip.
using MorvicDeviceAPIInterface = chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent>;

}  // namespace morvic
