// An open device that nothing closes (an interpreter that keeps its board to
// its end): the process's end stops its event thread; one that was closed it
// leaves alone.

#include <gtest/gtest.h>

#include <memory>

#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ThreadsAtTheEnd.h"
#include "usb/LibUSBDevice.h"

namespace {

TEST(UsbThreadsAtTheEnd, TheProcessEndStopsTheEventThreadOfADeviceThatIsNeverClosed) {
  testsupport::expectTheEndStopsTheThreadsOf([] {
    const auto board = sim::usb::SimUsbBus::instance().plug(std::make_shared<sim::usb::SimFx3Board>(8));
    new usb::LibUSBDevice(board->busNumber(), board->address());
  });
}

TEST(UsbThreadsAtTheEnd, TheProcessEndLeavesADeviceThatWasClosedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([] {
    const auto board = sim::usb::SimUsbBus::instance().plug(std::make_shared<sim::usb::SimFx3Board>(8));
    delete new usb::LibUSBDevice(board->busNumber(), board->address());
  });
}

}  // namespace
