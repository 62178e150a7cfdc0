#include "device/DirectOpeners.h"

namespace device {

DirectOpeners& directOpeners() {
  // Never destroyed, as the device factory.
  static auto* const openers = new DirectOpeners;
  return *openers;
}

}  // namespace device
