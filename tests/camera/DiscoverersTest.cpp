// The camera discoverers over the simulated USB bus: each lists the devices
// with its row's ids, named with its type name, and nothing else.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/inivation/Discoverers.h"
#include "sim/usb/SimPlainUsbDevice.h"
#include "sim/usb/SimUsbBus.h"

namespace camera::inivation {
namespace {

using sim::usb::SimPlainUsbDevice;
using sim::usb::SimUsbBus;

class DiscoverersTest : public ::testing::Test {
 protected:
  // The bus is one instance shared by the whole test process, so a device left plugged in would
  // turn up in the next test's listing.
  void TearDown() override { SimUsbBus::instance().unplugAll(); }

  // Hands back the device as the bus returns it, so that a test can compare a listing with the bus
  // number and address the device itself reports.
  std::shared_ptr<SimPlainUsbDevice> plug(std::uint16_t vendor, std::uint16_t product, const std::string& serial,
                                          std::uint8_t bus) {
    return SimUsbBus::instance().plug(std::make_shared<SimPlainUsbDevice>(vendor, product, serial), bus);
  }
};

TEST_F(DiscoverersTest, NothingAttachedListsNothing) {
  // On an empty bus a discoverer that ignored the ids would pass too, so one device with foreign
  // ids is attached.
  plug(0x04B4, 0x00F3, "OTHER", 1);
  EXPECT_TRUE(Davis240Discoverer().getDevices().empty());
  EXPECT_TRUE(Davis346Discoverer().getDevices().empty());
  EXPECT_TRUE(DvXplorerDiscoverer().getDevices().empty());
}

TEST_F(DiscoverersTest, EachListsTheDevicesOfItsIdsUnderItsTypeName) {
  const auto first = plug(0x152A, 0x841B, "D240-1", 2);
  const auto second = plug(0x152A, 0x841B, "D240-2", 3);
  const auto d346 = plug(0x152A, 0x841A, "D346-1", 2);
  const auto dvx = plug(0x152A, 0x8419, "DVX-1", 1);
  // Shares the Davis 240 product id and differs in the vendor id alone: matching on the product
  // only would make the count below 3 instead of 2.
  plug(0x152B, 0x841B, "WRONGVENDOR", 1);

  const auto d240s = Davis240Discoverer().getDevices();
  ASSERT_EQ(d240s.size(), 2U);
  // The listing is expected in plugging order, which here is also ascending bus order, 2 then 3.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& sim = i == 0 ? first : second;
    EXPECT_EQ(d240s[i].device_type_name, "Davis 240");
    EXPECT_EQ(d240s[i].serial_number, sim->serialNumber());
    EXPECT_EQ(d240s[i].usb_bus_number, sim->busNumber());
    EXPECT_EQ(d240s[i].usb_device_address, sim->address());
    EXPECT_EQ(d240s[i].logic_version, 0);
    EXPECT_EQ(d240s[i].daughter_board_num, 0);
  }
  const auto d346s = Davis346Discoverer().getDevices();
  ASSERT_EQ(d346s.size(), 1U);
  EXPECT_EQ(d346s[0].device_type_name, "Davis 346");
  EXPECT_EQ(d346s[0].serial_number, "D346-1");
  const auto dvxs = DvXplorerDiscoverer().getDevices();
  ASSERT_EQ(dvxs.size(), 1U);
  EXPECT_EQ(dvxs[0].device_type_name, "DVXplorer");
  EXPECT_EQ(dvxs[0].usb_bus_number, 1U);
  EXPECT_EQ(dvxs[0].usb_device_address, dvx->address());
}

}  // namespace
}  // namespace camera::inivation
