#include "device/DirectOpeners.h"

namespace device {

DirectOpeners& directOpeners() {
  static DirectOpeners openers;
  return openers;
}

}  // namespace device
