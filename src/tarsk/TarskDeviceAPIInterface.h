#pragma once

#include "chipkit/DeviceAPIInterface.h"
#include "tarsk/event/Events.h"

namespace tarsk {

// What the chip model needs of whatever carries events to and from one chip.
using TarskDeviceAPIInterface = chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent>;

}  // namespace tarsk
