#pragma once

// What the zephin chip model needs of whatever carries events and settings to
// one zephin chip.

#include <cstdint>
#include <vector>

#include "chipkit/DeviceAPIInterface.h"
#include "zephin/MemoryReadout.h"
#include "zephin/OperationMode.h"
#include "zephin/event/OutputEvents.h"

namespace zephin {

class ZephinDeviceAPIInterface : public chipkit::DeviceAPIInterface<event::InputEvent, event::OutputEvent> {
 public:
  virtual void powerOn() = 0;
  virtual void assertReset() = 0;
  virtual void deassertReset() = 0;
  virtual void setOperationMode(OperationMode mode) = 0;
  virtual void setTimestamp(std::uint32_t timestamp) = 0;
  virtual void setReadoutMemories(const std::vector<MemoryRange>& ranges) = 0;
  // True when the chip answers the version read with the expected version.
  virtual bool checkCommunication() = 0;
};

}  // namespace zephin
