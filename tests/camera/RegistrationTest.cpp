// What the cameras register and how a camera event travels: the factory
// keys of the three nodes, the device-registry entries of the three camera
// types, and the binary form of an event (13 bytes, little-endian fields in
// declaration order).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "device/DeviceFactory.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"
#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"

namespace camera {
namespace {

using event::DvsEvent;
using testsupport::hex;

// dynamic_cast of a null pointer gives null, so one check per node catches both a key without a
// builder and a key that builds another node type.
TEST(CameraRegistration, TheFactoryKeysBuildTheNodesInTheirInitialState) {
  auto& factory = graph::EventFilterNodeFactory::getInstance();
  const auto crop = factory.buildEventFilterNode("DvsEventCrop");
  const auto decimate = factory.buildEventFilterNode("DvsEventDecimate");
  const auto rescale = factory.buildEventFilterNode("DvsEventRescale");
  EXPECT_NE(dynamic_cast<graph::nodes::EventCropNode<DvsEvent>*>(crop.get()), nullptr);
  EXPECT_NE(dynamic_cast<graph::nodes::EventDecimateNode<DvsEvent>*>(decimate.get()), nullptr);
  EXPECT_NE(dynamic_cast<graph::nodes::EventRescaleNode<DvsEvent>*>(rescale.get()), nullptr);
  // Keys are case-sensitive, and an unknown one yields a null pointer, not an exception.
  EXPECT_EQ(factory.buildEventFilterNode("dvsEventCrop"), nullptr);
}

// The discoverer tests expect the same strings as device_type_name, so renaming a type means
// changing both.
TEST(CameraRegistration, TheThreeCameraTypesHaveBuilders) {
  for (const char* name : {"Davis 240", "Davis 346", "DVXplorer"}) {
    EXPECT_TRUE(device::DeviceFactory::getInstance().hasDeviceBuilder(name)) << name;
  }
}

// Two bytes each for x and y, one for polarity and eight for the timestamp make 13, with no
// padding. The differing bytes of x and y expose a swapped field or byte order, and -2 travels in
// two's complement as FE and seven FF.
TEST(DvsEventWireForm, AnEventIsThirteenLittleEndianBytes) {
  DvsEvent event;
  event.x = 0x0102;
  event.y = 0x0304;
  event.polarity = true;
  event.timestamp = -2;
  EXPECT_EQ(ruvex::serializeToBuffer(event), hex("02 01 04 03 01 FE FF FF FF FF FF FF FF"));
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<DvsEvent>{}), hex("00 00 00 00 00 00 00 00"));
  // A vector starts with its count in eight bytes, here 2, and the events follow back to back; a
  // default event is thirteen zero bytes.
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<DvsEvent>{DvsEvent{}, event}),
            hex("02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00"
                "  02 01 04 03 01 FE FF FF FF FF FF FF FF"));
  const auto back = testsupport::fromBinaryForm<DvsEvent>(hex("05 00 07 00 00 E8 03 00 00 00 00 00 00"));
  EXPECT_EQ(back.x, 5);
  EXPECT_EQ(back.y, 7);
  EXPECT_FALSE(back.polarity);
  EXPECT_EQ(back.timestamp, 1000);
  EXPECT_THROW(testsupport::fromBinaryForm<DvsEvent>(hex("05 00 07 00 00 E8 03")), std::exception);
  // The count announces two events but the bytes of only one follow, which must throw and not
  // yield a shorter vector.
  EXPECT_THROW(testsupport::fromBinaryForm<std::vector<DvsEvent>>(hex("02 00 00 00 00 00 00 00 05 00 07 00 00 E8 03 "
                                                                     "00 00 00 00 00 00")),
               std::exception);
}

}  // namespace
}  // namespace camera
