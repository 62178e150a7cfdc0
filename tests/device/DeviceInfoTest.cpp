#include <gtest/gtest.h>

#include "device/DeviceInfo.h"
#include "device/OpenedDevice.h"
#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/Hex.h"

namespace device {
namespace {

using testsupport::hex;

DeviceInfo at(std::uint32_t bus, std::uint32_t address, std::string serial = "", std::string type = "") {
  DeviceInfo info;
  info.serial_number = std::move(serial);
  info.usb_bus_number = bus;
  info.usb_device_address = address;
  info.device_type_name = std::move(type);
  return info;
}

struct DescriptionCase {
  DeviceInfo info;
  std::string text;
};

class DeviceInfoDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(DeviceInfoDescription, NamesBusAddressAndType) {
  EXPECT_EQ(GetParam().info.getDescription(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceInfoDescription,
    testing::Values(DescriptionCase{at(3, 7, "x", "Dvs128Testboard"), "Bus 3 Device 7 Dvs128Testboard"},
                    DescriptionCase{DeviceInfo(), "Bus 0 Device 0 "},
                    DescriptionCase{at(4294967295u, 1, "", "usb"), "Bus 4294967295 Device 1 usb"}));

TEST(DeviceInfo, TheFiveValueFormStoresSignedNumbersAsTheUnsignedFieldsTakeThem) {
  const DeviceInfo info("SN", -1, 5, -2, "Tarsk2DevKit");
  EXPECT_EQ(info.usb_bus_number, 4294967295u);
  EXPECT_EQ(info.usb_device_address, 5u);
  EXPECT_EQ(info.logic_version, -2);
  EXPECT_EQ(info.device_type_name, "Tarsk2DevKit");
  EXPECT_EQ(info.daughter_board_num, 0);
}

TEST(DeviceInfo, OnlyBusAndAddressOrderDescriptionsWhileEqualityTakesAllFields) {
  const DeviceInfo first = at(2, 0, "A", "one");
  const DeviceInfo sameSpot = at(2, 0, "B", "two");
  EXPECT_FALSE(first == sameSpot);
  EXPECT_FALSE(first < sameSpot);
  EXPECT_FALSE(sameSpot < first);
  EXPECT_TRUE(at(1, 9) < at(2, 0));
  EXPECT_TRUE(at(2, 0) < at(2, 1));
  EXPECT_FALSE(at(2, 1) < at(2, 0));
  EXPECT_TRUE(at(2, 0, "A") == at(2, 0, "A"));
}

TEST(DeviceInfo, BinaryFormIsTheSixFieldsInOrder) {
  EXPECT_EQ(ruvex::serializeToBuffer(DeviceInfo()),
            hex("0000000000000000 00000000 00000000 00000000 0000000000000000 00"));
  DeviceInfo info = at(3, 7, "AB", "usb");
  info.logic_version = -1;
  info.daughter_board_num = 1;
  EXPECT_EQ(ruvex::serializeToBuffer(info), hex("0200000000000000 4142 03000000 07000000 ffffffff "
                                                "0300000000000000 757362 01"));
}

TEST(OpenedDevice, CrossesTheWireWithoutItsStoreReference) {
  const OpenedDevice sent(at(3, 7, "AB", "usb"), "board", ruvex::StoreRef{5, 9});
  const auto bytes = ruvex::serializeToBuffer(sent);
  EXPECT_EQ(bytes, hex("0200000000000000 4142 03000000 07000000 00000000 0300000000000000 757362 00 "
                       "0500000000000000 626f617264"));
  auto stream = ruvex::sstreamFromBuffer(bytes);
  const auto received = ruvex::deserializeElement<OpenedDevice>(stream);
  EXPECT_EQ(received.device_info, sent.device_info);
  EXPECT_EQ(received.name, "board");
  EXPECT_EQ(received.store_ref, (ruvex::StoreRef{0, 0}));
}

TEST(DeviceInfo, JsonTextHoldsTheSixKeysInOrder) {
  EXPECT_EQ(ruvex::saveStateToJSON(at(1, 5, "SN", "usb")),
            "{\n"
            "    \"value0\": {\n"
            "        \"serial_number\": \"SN\",\n"
            "        \"usb_bus_number\": 1,\n"
            "        \"usb_device_address\": 5,\n"
            "        \"logic_version\": 0,\n"
            "        \"device_type_name\": \"usb\",\n"
            "        \"daughter_board_num\": 0\n"
            "    }\n"
            "}");
}

TEST(OpenedDevice, JsonTextNestsTheDescriptionBeforeTheNameAndLoadsBack) {
  const OpenedDevice record(at(1, 5), "dev", ruvex::StoreRef{1, 2});
  const std::string text = ruvex::saveStateToJSON(record);
  EXPECT_EQ(text,
            "{\n"
            "    \"value0\": {\n"
            "        \"device_info\": {\n"
            "            \"serial_number\": \"\",\n"
            "            \"usb_bus_number\": 1,\n"
            "            \"usb_device_address\": 5,\n"
            "            \"logic_version\": 0,\n"
            "            \"device_type_name\": \"\",\n"
            "            \"daughter_board_num\": 0\n"
            "        },\n"
            "        \"name\": \"dev\"\n"
            "    }\n"
            "}");
  OpenedDevice loaded(DeviceInfo(), "", ruvex::StoreRef{7, 8});
  ruvex::loadStateFromJSON(loaded, text);
  EXPECT_EQ(loaded.device_info, record.device_info);
  EXPECT_EQ(loaded.name, "dev");
  EXPECT_EQ(loaded.store_ref, (ruvex::StoreRef{7, 8}));
}

}  // namespace
}  // namespace device
