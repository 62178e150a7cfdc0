/*
 * Plugs simulated boards into a simulated bus and compares them with what getDevicesWithVidPid
 * returns: which boards are picked, in what order, and with which bus, address and serial number.
 * The cases also pin down what happens when nothing matches, when a board refuses to be opened and
 * when its serial number is too long.
 */
#include <libusb-1.0/libusb.h>

#include <memory>

#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimOpalKelly.h"
#include "usb/Enumerator.h"

namespace usb {
namespace {

using sim::usb::SimFx3Board;

class EnumeratorTest : public sim::usb::SimBusTest {};

TEST_F(EnumeratorTest, ListsTheDevicesWithTheIdsInBusOrderWithTheirOwnLocationAndSerial) {
  auto first = bus().plug(std::make_shared<SimFx3Board>(8, "BOARD-A"));
  bus().plug(std::make_shared<sim::usb::SimOpalKelly>());
  // The 2 puts this board on bus 2, as the expected entry shows; without it the first board landed
  // on bus 1.
  auto second = bus().plug(std::make_shared<SimFx3Board>(3, "BOARD-B"), 2);
  // Only the product id sets this board apart, so a filter that compared the vendor alone would
  // list three.
  bus().plug(std::make_shared<SimFx3Board>(8, "OTHER", 0x5BC2));

  const auto listed = getDevicesWithVidPid(VendorId{0x04B4}, ProductId{0x5BC1});

  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (device::DeviceInfo{"BOARD-A", 1, first->address(), 0, "usb"}));
  EXPECT_EQ(listed[1], (device::DeviceInfo{"BOARD-B", 2, second->address(), 0, "usb"}));
}

TEST_F(EnumeratorTest, AnIdThatNoDeviceHasGivesAnEmptyListAndPrintsNothing) {
  bus().plug(std::make_shared<SimFx3Board>());
  sim::usb::ConsoleCapture console;
  EXPECT_TRUE(getDevicesWithVidPid(VendorId{0x04B4}, ProductId{0x1234}).empty());
  EXPECT_EQ(console.text(), "");
}

TEST_F(EnumeratorTest, ABoardThatCannotBeOpenedIsListedWithoutSerialAndTheOthersStillAre) {
  auto locked = bus().plug(std::make_shared<SimFx3Board>(8, "LOCKED"));
  // A listing gets the ids without opening the device, but the serial number is a string
  // descriptor that needs an open handle.
  locked->setOpenError(LIBUSB_ERROR_ACCESS);
  bus().plug(std::make_shared<SimFx3Board>(8, "FREE"));

  const auto listed = getDevicesWithVidPid(VendorId{0x04B4}, ProductId{0x5BC1});

  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].serial_number, "");
  EXPECT_EQ(listed[0].usb_device_address, locked->address());
  EXPECT_EQ(listed[1].serial_number, "FREE");
}

TEST_F(EnumeratorTest, ASerialNumberIsCutAtFortyNineCharacters) {
  bus().plug(std::make_shared<SimFx3Board>(8, std::string(60, 'S')));
  const auto listed = getDevicesWithVidPid(VendorId{0x04B4}, ProductId{0x5BC1});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].serial_number, std::string(49, 'S'));
}

}  // namespace
}  // namespace usb
