#include "device/DirectOpeners.h"

namespace device {

DirectOpeners& directOpeners() {
  // Never destroyed, as the device factory.
  static auto* const openers = new DirectOpeners;
  return *openers;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const DirectOpeners& openersAtLoad = directOpeners();

}  // namespace device
