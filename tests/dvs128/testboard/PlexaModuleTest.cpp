// The test board's chip module: the packets it queues for each kind of input
// word, and what it decodes from each kind of packet it receives, over a bare
// packet queue. Header words and payload bytes are written out from the
// packet tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dvs128/testboard/PlexaModule.h"
#include "plexa/BlockStream.h"
#include "plexa/Plexa.h"

namespace {

using dvs128::event::InputEvent;
using dvs128::event::OutputEvent;
using dvs128Testboard::PlexaModule;
namespace event = dvs128::event;
using Bytes = std::vector<std::uint8_t>;

struct Sent {
  std::uint32_t header;
  Bytes payload;  // as it goes on the wire, padded to whole words
  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  out << std::hex << sent.header << ":";
  for (auto b : sent.payload) out << " " << int(b);
  return out;
}

class Dvs128PlexaModuleTest : public testing::Test {
 protected:
  Dvs128PlexaModuleTest() : module(outgoing) {}

  std::vector<Sent> sent() {
    std::vector<Sent> packets;
    while (auto packet = outgoing.dequeue()) {
      const auto& p = **packet;
      const std::size_t wire = (p.size + 3) / 4 * 4;
      packets.push_back({p.header, Bytes(p.payload.begin(), p.payload.begin() + static_cast<long>(wire))});
    }
    return packets;
  }

  void receive(plexa::PktFmt format, std::uint8_t extension, const Bytes& payload) {
    auto packet = plexa::Plexa::getRawPacketBuffer(2, static_cast<plexa::HdrExtFmt>(extension), format);
    for (const auto b : payload) packet->push_back(b, 1);
    packet->prepToSend();
    // A buffer from the pool holds what its last packet left behind it.
    std::fill(packet->payload.begin() + static_cast<long>(packet->size), packet->payload.end(), 0xAB);
    module.getIncomingQueue().enqueue(std::move(packet));
  }

  // As the board's reader/writer hands a read's packets over: where they lie.
  void deliver(const std::vector<std::pair<std::uint32_t, Bytes>>& packets) {
    std::vector<Bytes> wire;
    std::vector<plexa::PacketView> views;
    for (const auto& [header, payload] : packets) {
      wire.push_back(payload);
      wire.back().resize(256, 0xAB);
    }
    for (std::size_t i = 0; i < packets.size(); ++i) views.push_back({packets[i].first, wire[i].data()});
    module.receive(views);
  }

  plexa::PacketQueue outgoing;
  PlexaModule module;
};

namespace morvic_event = morvic::event;
using MorvicEvents = std::vector<morvic::event::InputEvent>;

// Headers of packets for module 2 as the board sends them: 32-bit events of
// header extension 1 (a filter value, or a morvic word passed through), of
// extension 8 (a register value), and a raw packet (a sensor event).
constexpr std::uint32_t FilterValuePacket = 0x01054205;
constexpr std::uint32_t RegisterValuePacket = 0x08034203;
constexpr std::uint32_t SensorPacket = 0x00000207;

TEST_F(Dvs128PlexaModuleTest, AMorvicSpikeIsOneRawPacket) {
  sent();
  module.writeMorvic({morvic_event::Spike{1, 2, 3, 4, 5}});
  EXPECT_EQ(sent(), (std::vector<Sent>{{0x00000207, {0x84, 0x81, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00}}}));
}

TEST_F(Dvs128PlexaModuleTest, MorvicKindsGoInTheirOrderEachInItsPacket) {
  sent();
  // The kinds given in the reverse of their sending order.
  module.writeMorvic({morvic_event::ReadProbe{3}, morvic_event::Spike{1, 2, 3, 4, 5},
                      morvic_event::ReadMemoryValue{1, 2}, morvic_event::WriteMemoryValue{1, 2, 3},
                      morvic_event::ReadRegisterValue{1, 2}, morvic_event::WriteRegisterValue{1, 2, 3},
                      morvic_event::KillSensorPixel{5, 3}, morvic_event::RouterEvent{1, 2, 3, 4}});
  EXPECT_EQ(sent(),
            (std::vector<Sent>{
                // Kill-pixel 0x1C000000283, then router 0x18001008184, as given: 6 bytes each.
                {0x010B420B, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01, 0x84, 0x81, 0x00, 0x01, 0x80, 0x01}},
                {0x03034203, {0x03, 0x00, 0x42, 0x00}},  // (1 << 22) | (2 << 16) | 3
                {0x04014201, {0x42, 0x00, 0x00, 0x00}},  // (1 << 6) | 2
                {0x05034203, {0x03, 0x04, 0x40, 0x00}},  // (1 << 22) | (2 << 9) | 3
                {0x06034203, {0x02, 0x20, 0x00, 0x00}},  // (1 << 13) | 2
                {0x00000207, {0x84, 0x81, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00}},
                {0x0A014201, {0x03, 0x00, 0x00, 0x00}}}));
}

TEST_F(Dvs128PlexaModuleTest, AnEmptyMorvicBatchSendsNothing) {
  sent();
  module.writeMorvic({});
  EXPECT_TRUE(sent().empty());
}

TEST_F(Dvs128PlexaModuleTest, AMorvicBatchWithAFieldTooWideIsRefusedWhole) {
  sent();
  // x has 7 bits in the spike word; 200 would spill into y.
  EXPECT_THROW(
      module.writeMorvic({morvic_event::RouterEvent{1, 2, 3, 4}, morvic_event::Spike{1, 2, 3, 200, 5}}),
      std::invalid_argument);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Dvs128PlexaModuleTest, WithThePassThroughOnExtensionOneWordsAreMorvicEvents) {
  module.setTestingPassThrough(true);
  deliver({{0x010B420B, {0x84, 0x81, 0x00, 0x01, 0x80, 0x01, 0x83, 0x02, 0x00, 0x00, 0xC0, 0x01}},
           {RegisterValuePacket, {0x93, 0x00, 0x15, 0x00}},
           {SensorPacket, {0x1B, 0x72, 0x00, 0x0D, 0x40, 0xE2, 0x01, 0x00}},
           {0x01054205, {0x01, 0x00, 0x0A, 0x00, 0x48, 0x00}}});
  EXPECT_EQ(module.readMorvic(),
            (MorvicEvents{morvic_event::RouterEvent{1, 2, 3, 4}, morvic_event::KillSensorPixel{5, 3},
                          morvic_event::ReadNeuronValue{2, 5, 1}}));
  EXPECT_TRUE(module.readMorvic().empty());
  // Register values and sensor events still go to the chip's side.
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::RegisterValue{21, 147},
                                                     event::DvsEvent{13, true, 100, 27, 123456}}));
}

TEST_F(Dvs128PlexaModuleTest, OnlyExtensionOneIsSetAside) {
  module.setTestingPassThrough(true);
  // The whole extension byte counts: 0x81 and 2 are not extension 1.
  deliver({{0x81054205, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01}},
           {0x02054205, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01}}});
  EXPECT_TRUE(module.readMorvic().empty());
  EXPECT_TRUE(module.read().empty());
}

TEST_F(Dvs128PlexaModuleTest, WithThePassThroughOffExtensionOneWordsAreFilterValues) {
  // The morvic kill-pixel word of (5, 3) has the filter value's type field.
  deliver({{FilterValuePacket, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01}}});
  EXPECT_TRUE(module.readMorvic().empty());
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::FilterValueCurrent{0, 5, 3}}));
}

TEST_F(Dvs128PlexaModuleTest, SwitchingThePassThroughLeavesWhatWasRoutedWhereItIs) {
  module.setTestingPassThrough(true);
  deliver({{FilterValuePacket, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01}}});
  module.setTestingPassThrough(false);
  deliver({{FilterValuePacket, {0x88, 0x04, 0x96, 0x80, 0xC0, 0x01}}});
  module.setTestingPassThrough(true);
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::FilterValuePrevious{300, 9, 8}}));
  EXPECT_EQ(module.readMorvic(), (MorvicEvents{morvic_event::KillSensorPixel{5, 3}}));
}

TEST_F(Dvs128PlexaModuleTest, APassedThroughWordCutShortTakesZeroBytes) {
  module.setTestingPassThrough(true);
  // Seven bytes: a whole kill-pixel word, then one byte of the next.
  deliver({{0x01064206, {0x83, 0x02, 0x00, 0x00, 0xC0, 0x01, 0x05}}});
  EXPECT_EQ(module.readMorvic(), (MorvicEvents{morvic_event::KillSensorPixel{5, 3},
                                               morvic_event::WriteNeuronValue{0, 0, false, 5}}));
}

TEST_F(Dvs128PlexaModuleTest, ConstructionQueuesTheRoute) {
  EXPECT_EQ(sent(), (std::vector<Sent>{{0x00008201, {0x40, 0, 0, 0}}}));
}

TEST_F(Dvs128PlexaModuleTest, ConfigurationWordsAndResetReleases) {
  sent();
  module.writeConfig(0, 15);
  module.deassertLogicReset();
  module.deassertDvsReset();
  EXPECT_EQ(sent(),
            (std::vector<Sent>{
                {0x0000C203, {0, 0, 15, 0}}, {0x00014201, {1, 0, 0, 0}}, {0x00014201, {3, 0, 0, 0}}}));
}

TEST_F(Dvs128PlexaModuleTest, AnEmptyBatchSendsNothing) {
  sent();
  module.write({});
  EXPECT_TRUE(sent().empty());
}

TEST_F(Dvs128PlexaModuleTest, OnePixelWordInSixBytes) {
  sent();
  module.write({event::KillSensorPixel{5, 3}});
  EXPECT_EQ(sent(), (std::vector<Sent>{{0x01054205, {0x83, 0x02, 0, 0, 0, 0x02, 0, 0}}}));
}

TEST_F(Dvs128PlexaModuleTest, FortyTwoPixelWordsToAPacket) {
  sent();
  module.write(std::vector<InputEvent>(43, event::KillSensorPixel{5, 3}));
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].header, 0x01FB42FBu);
  EXPECT_EQ(packets[0].payload.size(), 252u);
  EXPECT_EQ(packets[1], (Sent{0x01054205, {0x83, 0x02, 0, 0, 0, 0x02, 0, 0}}));
}

TEST_F(Dvs128PlexaModuleTest, KindsGoPixelsThenRegisterWritesThenReads) {
  sent();
  module.write({event::ReadRegisterValue{33}, event::WriteRegisterValue{21, 147},
                event::ResetSensorPixel{5, 3}, event::ReadRegisterValue{2},
                event::WriteFilterValue{1000, 2, 1}});
  EXPECT_EQ(sent(),
            (std::vector<Sent>{{0x010B420B, {0x83, 0x42, 0, 0, 0, 0x02, 0x01, 0x01, 0xF4, 0x01, 0x02, 0x03}},
                               {0x03034203, {0x93, 0, 0x15, 0}},
                               {0x04034203, {0x21, 0, 0x02, 0}}}));
}

TEST_F(Dvs128PlexaModuleTest, ARegisterReadBeforeAWrite) {
  sent();
  module.write({event::ReadRegisterValue{1}});
  module.write({event::WriteRegisterValue{1, 2}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].header >> 24, 4u);
  EXPECT_EQ(packets[1].header >> 24, 3u);
}

TEST_F(Dvs128PlexaModuleTest, AnEventTheEncoderRefusesDropsOnlyItself) {
  sent();
  try {
    module.write({event::KillSensorPixel{5, 3}, event::KillSensorPixel{0, 200},
                  event::WriteRegisterValue{64, 1}, event::WriteRegisterValue{21, 147},
                  event::ReadRegisterValue{33}});
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    // The first refusal's text, then what became of the rest; both refused
    // events were dropped.
    EXPECT_STREQ(
        error.what(),
        "KillSensorPixel x 200 does not fit in the 7 bits of its input word; 2 events of the batch were "
        "refused and the other 3 sent");
  }
  EXPECT_EQ(sent(), (std::vector<Sent>{{0x01054205, {0x83, 0x02, 0, 0, 0, 0x02, 0, 0}},
                                       {0x03034203, {0x93, 0, 0x15, 0}},
                                       {0x04014201, {0x21, 0, 0, 0}}}));
}

TEST_F(Dvs128PlexaModuleTest, DecodesEachKindOfPacket) {
  // Sensor words, the second one only half there: its pixel fields count.
  receive(plexa::PktFmt::Raw, 0, {0x1B, 0x72, 0x00, 0x0D, 0x40, 0xE2, 0x01, 0x00, 0x05, 0x01, 0x00, 0x01});
  // A filter value, then a register value word of its own packet.
  receive(plexa::PktFmt::Ev32, 1, {0x88, 0x04, 0x96, 0x80, 0xC0, 0x01});
  receive(plexa::PktFmt::Ev32, 8, {0x93, 0x00, 0x15, 0x00, 0x07, 0x00, 0x01});
  // Nothing for the host in other extensions.
  receive(plexa::PktFmt::Ev32, 2, {1, 2, 3, 4});
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{
                               event::DvsEvent{13, true, 100, 27, 123456}, event::DvsEvent{1, false, 2, 5, 0},
                               event::FilterValuePrevious{300, 9, 8}, event::RegisterValue{21, 147}}));
  EXPECT_TRUE(module.read().empty());
}

TEST_F(Dvs128PlexaModuleTest, HalfASensorWordIsAnEventWithoutTimestamp) {
  receive(plexa::PktFmt::Raw, 0, {0x05, 0x01, 0x00, 0x01});
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::DvsEvent{1, false, 2, 5, 0}}));
}

TEST_F(Dvs128PlexaModuleTest, RoomForEventsByKindOfPacket) {
  const auto capacity = [](plexa::PktFmt format, std::uint8_t extension, std::size_t size) {
    auto packet = plexa::Plexa::getRawPacketBuffer(2, static_cast<plexa::HdrExtFmt>(extension), format);
    for (std::size_t i = 0; i < size; ++i) packet->push_back(0, 1);
    packet->prepToSend();
    return dvs128Testboard::Dvs128ModuleCodec::eventCapacity(*packet);
  };
  EXPECT_EQ(capacity(plexa::PktFmt::Raw, 0, 12), 2u);
  EXPECT_EQ(capacity(plexa::PktFmt::Raw, 0, 11), 1u);
  EXPECT_EQ(capacity(plexa::PktFmt::Ev32, 1, 7), 2u);
  EXPECT_EQ(capacity(plexa::PktFmt::Ev32, 1, 6), 1u);
  EXPECT_EQ(capacity(plexa::PktFmt::Ev32, 8, 11), 2u);
  EXPECT_EQ(capacity(plexa::PktFmt::Ev32, 2, 8), 0u);
  EXPECT_EQ(capacity(plexa::PktFmt::Config, 0, 8), 0u);
}

TEST_F(Dvs128PlexaModuleTest, ShortPacketsYieldNothing) {
  receive(plexa::PktFmt::Raw, 0, {1, 2, 3});
  receive(plexa::PktFmt::Ev32, 8, {1, 2, 3});
  EXPECT_TRUE(module.read().empty());
}

TEST_F(Dvs128PlexaModuleTest, TenRegisterBytesAreTwoValues) {
  receive(plexa::PktFmt::Ev32, 8, {0x01, 0, 0x02, 0, 0x03, 0, 0x04, 0, 0xFF, 0xFF});
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::RegisterValue{2, 1}, event::RegisterValue{4, 3}}));
}

TEST_F(Dvs128PlexaModuleTest, AWordThatIsNoFilterValueIsDroppedAndTheOthersCount) {
  receive(plexa::PktFmt::Ev32, 1,
          {0x88, 0x04, 0x96, 0x00, 0xC0, 0x01,    // current 300 at (9, 8)
           0x01, 0x02, 0x03, 0x04, 0x05, 0x3F,    // type field 12
           0x01, 0x01, 0x00, 0x80, 0xC0, 0x01});  // previous 0 at (2, 1)
  receive(plexa::PktFmt::Ev32, 8, {0x93, 0x00, 0x15, 0x00});
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::FilterValueCurrent{300, 9, 8},
                                      event::FilterValuePrevious{0, 2, 1}, event::RegisterValue{21, 147}}));
}

}  // namespace
