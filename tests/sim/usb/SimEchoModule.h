#pragma once

#include "sim/SimFpga.h"

namespace sim::usb {

// An FPGA module that answers every packet with its payload, each byte
// increased by one, so that tests see their packets come back changed.
class SimEchoModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override {
    SimPacket answer = packet;
    for (auto& byte : answer.payload) {
      ++byte;
    }
    fpga.sendToHostLocked(answer);
  }
};

}  // namespace sim::usb
