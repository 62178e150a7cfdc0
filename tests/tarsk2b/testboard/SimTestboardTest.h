#pragma once

// A simulated tarsk2b test board plugged into the simulated USB bus, and the
// description a board is opened from.

#include <memory>

#include "device/DeviceInfo.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimBusTest.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace testsupport {

class SimTestboardTest : public sim::usb::SimBusTest {
 protected:
  SimTestboardTest() : simBoard(bus().plug(std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>())) {}

  device::DeviceInfo info() const {
    device::DeviceInfo description;
    description.usb_bus_number = simBoard->busNumber();
    description.usb_device_address = simBoard->address();
    description.device_type_name = tarsk2bTestboard::TARSK2B_TESTBOARD_NAME;
    return description;
  }

  sim::tarsk2b::SimTarsk2bChip& chip() { return simBoard->chip(); }

  std::shared_ptr<sim::tarsk2b::SimTarsk2bTestboard> simBoard;
};

}  // namespace testsupport
