#include <gtest/gtest.h>

#include "device/TalvoNode.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimOpalKelly.h"
#include "support/Endpoints.h"
#include "usb/Enumerator.h"

namespace {

class TalvoNodeTest : public sim::usb::SimBusTest {
 protected:
  TalvoNode node{testsupport::freeEndpoint(), testsupport::freeEndpoint(), 1};
};

void expectError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected: " << text;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), text);
  }
}

TEST_F(TalvoNodeTest, HoldsTheDeviceControllerAsItsFirstElement) {
  const auto elements = node.store.report();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].name, "DeviceController");
  EXPECT_EQ(elements[0].typeName, "device::DeviceController");
  EXPECT_EQ(elements[0].reference, (ruvex::StoreRef{1, 0}));
}

TEST_F(TalvoNodeTest, GivesTheHelvo2UsbIds) {
  EXPECT_EQ(node.getHelvo2StackVidAndPid(), (std::pair<std::uint16_t, std::uint16_t>{5407, 304}));
  EXPECT_EQ(node.getHelvo2DevBoardVidAndPid(), (std::pair<std::uint16_t, std::uint16_t>{5407, 299}));
}

TEST_F(TalvoNodeTest, OpeningTheDevKitWithoutExactlyOneAttachedRaises) {
  expectError([&] { node.openDevKit(); }, "Reopening failed to find device");
  bus().plug(std::make_shared<sim::usb::SimFx3Board>(8, "A"));
  bus().plug(std::make_shared<sim::usb::SimFx3Board>(8, "B"));
  expectError([&] { node.openDevKit(); }, "Reopening failed to find device");
  EXPECT_EQ(node.store.size(), 1u);
}

TEST_F(TalvoNodeTest, DirectOpensOfFamiliesNotInTheModuleNameWhatIsMissing) {
  bus().plug(std::make_shared<sim::usb::SimFx3Board>(8, "A"));
  expectError([&] { node.openDevKit(); },
              "Cannot open the tarsk dev kit: tarskDevKit::TarskDevKit is not part of this module.");
  expectError([&] { node.openHelvo2Stack(1, 2, 1); },
              "Cannot open the HELVO stack: helvo2::Helvo2Stack is not part of this module.");
  expectError([&] { node.openHelvo2DevBoard(1, 2); },
              "Cannot open the HELVO2 dev board: helvo2::Helvo2DevBoard is not part of this module.");
  EXPECT_EQ(node.store.size(), 1u);
  // The board was let go again: it can be claimed.
  EXPECT_TRUE(usb::IsLibUsbDeviceReadyToClaim(bus().attachedDevices()[0]->busNumber(),
                                              bus().attachedDevices()[0]->address()));
}

TEST_F(TalvoNodeTest, ATestBoardThatIsNotThereIsReportedByTheUsbLayer) {
  expectError([&] { node.openTarskTestboard(250, 127); }, "Device not found");
}

TEST_F(TalvoNodeTest, ATestBoardThatIsThereIsOpenedFirstThenTheMissingDriverIsNamed) {
  auto module = bus().plug(std::make_shared<sim::usb::SimOpalKelly>());
  expectError([&] { node.openTarskTestboard(module->busNumber(), module->address()); },
              "Cannot open the tarsk test board: "
              "tarskDevKit::TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>> "
              "is not part of this module.");
  EXPECT_TRUE(usb::IsLibUsbDeviceReadyToClaim(module->busNumber(), module->address()));
  EXPECT_EQ(node.store.size(), 1u);
}

}  // namespace
