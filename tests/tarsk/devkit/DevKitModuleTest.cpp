// The dev kit's chip I/O module on its own: the packets it queues for the
// FPGA and the records it decodes from the packets the FPGA sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "chipkit/RefusedEvents.h"
#include "plexa/Plexa.h"
#include "tarsk/devkit/PlexaModule.h"

namespace {

using tarsk::event::InputEvent;
using tarsk::event::OutputEvent;
namespace event = tarsk::event;

// A copy of one queued packet, taken so that the packet's own buffer can be handed back before the
// test looks at the contents.
struct Sent {
  std::uint32_t header;
  std::vector<std::uint8_t> payload;  // as many bytes as the header announces
};

class DevKitModuleTest : public testing::Test {
 protected:
  // Building the module queues its route packet at once, so sent() is called here to take it out;
  // the tests below then see just what their own calls queue.
  DevKitModuleTest() : module(outgoing, {}) { sent(); }

  // Everything queued since the last call.
  std::vector<Sent> sent() {
    std::vector<Sent> packets;
    for (auto& packet : outgoing.dequeueAll()) {
      // The header's low byte holds the payload length minus one, so 0x03 means 4 bytes and 0xFF
      // the full 256. An empty payload cannot be expressed.
      const std::size_t bytes = (packet->header & 0xFF) + 1;
      // The copy has to come before putPacketBuffer, since the packet pointer is moved away there.
      packets.push_back({packet->header, {packet->payload.begin(), packet->payload.begin() + bytes}});
      plexa::Plexa::putPacketBuffer(std::move(packet));
    }
    return packets;
  }

  // A packet from module 2 with the header's format, kind and the payload.
  void receive(std::uint32_t formatAndKind, const std::vector<std::uint8_t>& payload) {
    auto packet = plexa::Plexa::getEmptyPacketBuffer();
    // Module 2 is the 0x200 and the low byte is the length minus one: twelve bytes of kind 0x0C
    // give 0x0C00420B. The payload needs 1 to 256 bytes, because an empty one would wrap the
    // subtraction and overwrite the other header fields.
    packet->header = formatAndKind | 0x200 | static_cast<std::uint32_t>(payload.size() - 1);
    packet->size = payload.size();
    std::copy(payload.begin(), payload.end(), packet->payload.begin());
    module.getIncomingQueue().enqueue(std::move(packet));
  }

  // Declared before the module that is built on it: members are constructed in this order and
  // destroyed in reverse, so the queue outlives its user.
  plexa::PacketQueue outgoing;
  tarskDevKit::PlexaModule module;
};

TEST(DevKitModuleConstruction, QueuesTheRoutePacketOfModuleTwo) {
  plexa::PacketQueue outgoing;
  tarskDevKit::PlexaModule module(outgoing, {});
  auto packet = outgoing.dequeue();
  ASSERT_TRUE(packet.has_value());
  // Bits 14 and 15 give the format, here 2 for a route, the bits from 8 up give module 2, and the
  // low byte 1 means two payload bytes.
  EXPECT_EQ((*packet)->header, 0x00008201u);
  // Four bytes are compared though the header announces two, so the two bytes behind the payload
  // are pinned to zero as well.
  EXPECT_EQ((std::vector<std::uint8_t>((*packet)->payload.begin(), (*packet)->payload.begin() + 4)),
            (std::vector<std::uint8_t>{0x40, 0, 0, 0}));
  EXPECT_FALSE(outgoing.dequeue().has_value());
}

TEST_F(DevKitModuleTest, CommandsAreActionAndConfigurationPackets) {
  module.resetRegisters();
  module.assertReset();
  module.deassertReset();
  module.pulseReadoutClk();
  module.writeConfig(9, 31);
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 5u);
  // The action codes in the order of the calls above: 2 for resetRegisters, 4 for assertReset, 5
  // for deassertReset and 7 for pulseReadoutClk. Each travels as a 16-bit word, low byte first.
  const std::uint8_t actions[] = {2, 4, 5, 7};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(packets[i].header, 0x00014201u) << i;
    EXPECT_EQ(packets[i].payload, (std::vector<std::uint8_t>{actions[i], 0})) << i;
  }
  EXPECT_EQ(packets[4].header, 0x0000C203u);
  // A configuration packet holds the address and then the value, low byte first: 9 is 09 00 and 31
  // is 1F 00.
  EXPECT_EQ(packets[4].payload, (std::vector<std::uint8_t>{0x09, 0x00, 0x1F, 0x00}));
}

TEST_F(DevKitModuleTest, AnEmptyBatchQueuesNothingAndAnEmptyQueueReadsNothing) {
  module.write({});
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(module.read().empty());
}

TEST_F(DevKitModuleTest, ASpikeTravelsAsItsEightBytesInARawPacket) {
  module.write({event::Spike{3, 5, 7, 9, 1000}, event::Spike{0, 0, 127, 127, 0}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  // The low byte is masked out because the payload comparison below covers it: sent() cuts the
  // payload to the length that byte announces.
  EXPECT_EQ(packets[0].header & 0xFFFFFF00u, 0x00000200u);
  // In the first spike 9 | 7 << 7 | 5 << 14 is 0x14389, layer 3 sits in the fourth byte and time
  // 1000, 0x3E8, in the upper four. The second fills both seven-bit fields: 127 | 127 << 7 is
  // 0x3FFF.
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{0x89, 0x43, 0x01, 0x03, 0xE8, 0x03, 0x00, 0x00,
                                                           0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(DevKitModuleTest, KindsAreSentGroupedInTheirFixedOrder) {
  // A register write placed after a spike still goes first.
  module.write({event::Spike{0, 0, 0, 1, 0}, event::WriteRegisterValue{1, 2, 3}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].header, 0x03034203u);
  // The word is value | index << 16 | layer << 22, so 3, 2 and 1 give 0x00420003, sent lowest byte
  // first.
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{0x03, 0x00, 0x42, 0x00}));
  EXPECT_EQ(packets[1].header & 0xC000u, 0u);
}

// One row of the split test: count copies of event are written as one batch, and payloadBytes
// lists the expected size of each packet in order.
struct SplitCase {
  const char* name;
  InputEvent event;
  std::size_t count;
  std::uint32_t kind;
  std::vector<std::size_t> payloadBytes;
};

class DevKitModuleSplit : public DevKitModuleTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(DevKitModuleSplit, ListsAreCutIntoFullPacketsOfTheirKind) {
  module.write(std::vector<InputEvent>(GetParam().count, GetParam().event));
  const auto packets = sent();
  ASSERT_EQ(packets.size(), GetParam().payloadBytes.size());
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].header >> 24, GetParam().kind);
    EXPECT_EQ(packets[i].header & 0xC000u, 0x4000u);
    EXPECT_EQ(packets[i].payload.size(), GetParam().payloadBytes[i]);
  }
}

// Packets take whole words up to 256 bytes. Input interface words have 6 bytes, so 42 fill 252 and
// the 43rd starts a new packet. Register and probe reads have 2, so 200 reads are 128 and then 72,
// which is 144 bytes. The other kinds have 4: 64 words fill one packet exactly with no empty one
// after it, and a 65th opens another.
INSTANTIATE_TEST_SUITE_P(
    Tarsk, DevKitModuleSplit,
    testing::Values(SplitCase{"InputInterface43", event::KillSensorPixel{1, 2}, 43, 1, {252, 6}},
                    SplitCase{"RegisterRead200", event::ReadRegisterValue{1, 2}, 200, 4, {256, 144}},
                    SplitCase{"RegisterWrite64", event::WriteRegisterValue{1, 2, 3}, 64, 3, {256}},
                    SplitCase{"MemoryWrite65", event::WriteMemoryValue{1, 2, 3}, 65, 5, {256, 4}},
                    SplitCase{"MemoryRead1", event::ReadMemoryValue{1, 2}, 1, 6, {4}},
                    SplitCase{"ProbeRead130", event::ReadProbe{3}, 130, 10, {256, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevKitModuleTest, WordsOfEachKindHoldTheirFields) {
  module.write({event::ReadRegisterValue{3, 5}, event::WriteMemoryValue{2, 0x1ABC, 0x155},
                event::ReadMemoryValue{4, 0x123}, event::ReadProbe{7}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 4u);
  // index | layer << 6
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{0xC5, 0x00}));
  // data | address << 9 | layer << 22
  EXPECT_EQ(packets[1].payload, (std::vector<std::uint8_t>{0x55, 0x79, 0xB5, 0x00}));
  // address | layer << 13
  EXPECT_EQ(packets[2].payload, (std::vector<std::uint8_t>{0x23, 0x81, 0x00, 0x00}));
  EXPECT_EQ(packets[3].payload, (std::vector<std::uint8_t>{0x07, 0x00}));
}

TEST_F(DevKitModuleTest, InputInterfaceEventsSendTheLowSixBytesOfTheirWord) {
  module.write({event::KillSensorPixel{5, 9}, event::ResetSensorPixel{}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  // Both events are of kind 1 and share one packet. Two six-byte words make 12 bytes, and the
  // length minus one, 0x0B, stands both in the low byte and in bits 16 to 23.
  EXPECT_EQ(packets[0].header, 0x010B420Bu);
  // 0x1C000000289 and 0x1C000004000, six bytes each.
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{0x89, 0x02, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x40, 0x00,
                                                           0x00, 0xC0, 0x01}));
}

TEST_F(DevKitModuleTest, AFieldWiderThanItsPlaceIsRefusedAndTheRestOfTheBatchSent) {
  // Five of the seven events are too wide: register index 64 needs more than 6 bits, memory data
  // 512 more than 9, address 0x2000 more than 13 in write and read alike, and spike value 128 more
  // than 7. The good events are queued although the call throws, so repeating the whole batch
  // would send them twice.
  EXPECT_THROW(module.write({event::WriteRegisterValue{0, 64, 1}, event::WriteRegisterValue{0, 1, 2},
                             event::WriteMemoryValue{0, 1, 512}, event::WriteMemoryValue{0, 0x2000, 1},
                             event::ReadMemoryValue{0, 0x2000}, event::ReadMemoryValue{1, 0x1FFF},
                             event::Spike{0, 0, 0, 128, 0}}),
               chipkit::RefusedEvents);
  const auto packets = sent();
  // A kind whose events are all refused queues no packet: the memory writes and the spike leave
  // nothing behind.
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{0x02, 0x00, 0x01, 0x00}));
  // The widest address a memory read takes.
  EXPECT_EQ(packets[1].payload, (std::vector<std::uint8_t>{0xFF, 0x3F, 0x00, 0x00}));
}

TEST_F(DevKitModuleTest, RawPacketsDecodeAsMonitorWordsCountingAHalfWord) {
  // A spike of layer 2 at time 5, then half a word: a spike of layer 1.
  receive(0x0000, {0x81, 0x40, 0x00, 0x02, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01});
  // Three bytes are less than half a word, so this packet gives no event.
  receive(0x0000, {0x01, 0x02, 0x03});
  const auto events = module.read();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], OutputEvent(event::Spike{2, 1, 1, 1, 5}));
  // The half word lacks the four bytes of the time, which therefore reads as 0.
  EXPECT_EQ(events[1], OutputEvent(event::Spike{1, 0, 0, 3, 0}));
}

TEST_F(DevKitModuleTest, AnswerPacketsDecodeByTheirKind) {
  // data 0x1FF, index 5, layer 3
  receive(0x08004000, {0xFF, 0x01, 0xC5, 0x00});
  // data 0x155, address 0x1ABC, layer 2
  receive(0x09004000, {0x55, 0x79, 0xB5, 0x00});
  // value 4, core 7
  receive(0x0B004000, {0xE4, 0x00, 0x00, 0x00});
  // kind 10 carries nothing for the host
  receive(0x0A004000, {0x01, 0x00, 0x00, 0x00});
  // whole words at 4-byte steps; a half word after them is no answer
  receive(0x08004000, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00});
  receive(0x09004000, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00});
  // Events come out in the order the packets arrived: one from each of the first three, none from
  // kind 10, then two and two, seven in all. In the probe answer 0xE4 is 7 << 5 | 4.
  const auto events = module.read();
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[3], OutputEvent(event::RegisterValue{0, 0, 1, 0}));
  EXPECT_EQ(events[4], OutputEvent(event::RegisterValue{0, 0, 2, 0}));
  EXPECT_EQ(events[5], OutputEvent(event::MemoryValue{0, 0, 1, 0}));
  EXPECT_EQ(events[6], OutputEvent(event::MemoryValue{0, 0, 2, 0}));
  EXPECT_EQ(events[0], OutputEvent(event::RegisterValue{3, 5, 511, 0}));
  EXPECT_EQ(events[1], OutputEvent(event::MemoryValue{2, 0x1ABC, 0x155, 0}));
  EXPECT_EQ(events[2], OutputEvent(event::ProbeValue{7, 4}));
}

TEST_F(DevKitModuleTest, BistAndReadoutPacketsGiveOneRecordPerStartedWord) {
  receive(0x0C004000, std::vector<std::uint8_t>(12, 0));
  receive(0x0D004000, {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00});
  // Two bytes of a four-byte readout word still give a record, unlike the register and memory
  // answers, where a partial word is dropped.
  receive(0x0D004000, {0x02, 0x00});
  const auto events = module.read();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<event::BistValue>(events[0]));
  EXPECT_TRUE(std::holds_alternative<event::BistValue>(events[1]));
  EXPECT_EQ(events[2], OutputEvent(event::ReadoutValue{0x12345678}));
  EXPECT_EQ(events[3], OutputEvent(event::ReadoutValue{1}));
  EXPECT_EQ(events[4], OutputEvent(event::ReadoutValue{2}));
}

TEST(DevKitDecoding, BistWordsAreFortyEightBitsAtSixByteSteps) {
  // The decoder is called directly here, so that the test can also fill the buffer behind the
  // payload, which receive() does not do.
  auto packet = plexa::Plexa::getEmptyPacketBuffer();
  packet->header = 0x0C074207;
  packet->size = 8;
  // second word: bytes 6 and 7 only, the layer field 0xF and address bit 0
  const std::uint8_t bytes[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00};
  std::copy(std::begin(bytes), std::end(bytes), packet->payload.begin());
  std::fill(packet->payload.begin() + 8, packet->payload.end(), 0xFF);  // stale bytes past the payload
  std::vector<OutputEvent> out;
  tarskDevKit::appendDecodedBistValueEvents(*packet, out);
  ASSERT_EQ(out.size(), 2u);
  event::BistValue second;
  // The byte 0x1F splits into its low four bits, 0xF for the layer, and bit 4, the lowest address
  // bit. Had the stale 0xFF bytes been taken for the rest of the word, further fields would differ
  // from this record.
  second.layer = 0xF;
  second.address = 1;
  EXPECT_EQ(out[1], OutputEvent(second));
  plexa::Plexa::putPacketBuffer(std::move(packet));
}

}  // namespace
