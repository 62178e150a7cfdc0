#pragma once

// The boards that TalvoNode opens directly, without a discoverer. Each chip
// family that owns one of them fills its entry while the module loads; an
// entry left empty makes the open operation fail with an error naming what is
// missing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/DeviceInfo.h"

namespace ruvex {
class Store;
}
namespace kordel {
class KordelDevice;
}
namespace usb {
class LibUSBDevice;
}

namespace device {

struct DirectOpeners {
  // Each builds its board from what it is given and only then puts it into
  // the store under the element name, in place of an element of that name
  // that has gone (Store::insertInPlaceOfGone).
  std::function<void(ruvex::Store&, const std::string&, const DeviceInfo&,
                     std::unique_ptr<kordel::KordelDevice>)>
      tarskDevKit;
  std::function<void(ruvex::Store&, const std::string&, const DeviceInfo&,
                     std::unique_ptr<usb::LibUSBDevice>)>
      tarskTestboard;
  std::function<void(ruvex::Store&, const std::string&, const DeviceInfo&, std::uint32_t numberOfChips)>
      helvo2Stack;
  std::function<void(ruvex::Store&, const std::string&, const DeviceInfo&)> helvo2DevBoard;
};

DirectOpeners& directOpeners();

}  // namespace device
