#pragma once

#include "chipkit/DeviceAPIInterface.h"
#include "dvs128/event/Events.h"

namespace dvs128 {

// What the chip model needs of whatever carries events to and from one chip.
using Dvs128DeviceAPIInterface = chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent>;

}  // namespace dvs128
