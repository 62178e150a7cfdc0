// The test board through the device registry and its filter nodes through the
// factory, as the module registers them.

#include <gtest/gtest.h>

#include "device/DeviceController.h"
#include "graph/EventFilterNodeFactory.h"
#include "ruvex/Store.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimBusTest.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

// Checks that the test board and its filter nodes can be reached by name through the general
// registries, without the test constructing them directly. A board plugged into the simulated bus
// is listed, opened under a chosen name and closed by that name, and the list of unopened devices
// must shrink and grow to match.
class Tarsk2bRegistrationTest : public sim::usb::SimBusTest {};

TEST_F(Tarsk2bRegistrationTest, TheControllerListsOpensAndClosesTheBoard) {
  auto simBoard = bus().plug(std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>("REG1"));
  ruvex::MessageChannel channel;
  ruvex::Store store(channel, 1);
  device::DeviceController controller(store);
  const auto listed = controller.getUnopenedDevices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].device_type_name, "Tarsk2bTestboard");
  // Opens from the listed description; the name given here is the key that closeDevice() takes
  // below.
  const auto record = controller.openDevice(listed[0], "board");
  EXPECT_EQ(record.name, "board");
  EXPECT_TRUE(controller.getUnopenedDevices().empty());
  controller.closeDevice("board");
  EXPECT_EQ(controller.getUnopenedDevices().size(), 1u);
}

TEST(Tarsk2bFilterNodesTest, TheFactoryBuildsTheTarsk2bNodes) {
  const auto& factory = graph::EventFilterNodeFactory::getInstance();
  EXPECT_NE(factory.buildEventFilterNode("Tarsk2bMemberSelect"), nullptr);
  // These names are looked up at run time, so a misspelt or absent registration shows up here and
  // not when compiling.
  EXPECT_NE(factory.buildEventFilterNode("Tarsk2bDvsToOstrelConverter"), nullptr);
}

}  // namespace
