// The zephin chip module over a bare packet queue: the packets it sends for
// input events and settings, and the output events it decodes from replies.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plexa/Plexa.h"
#include "support/Hex.h"
#include "zephin/devkit/PlexaModule.h"

namespace zephin {
namespace {

using event::InputEvent;
using event::OutputEvent;
using testsupport::hex;
using Bytes = std::vector<unsigned char>;

// One packet copied out of the queue as plain values, so that a test can compare it after its
// buffer has gone back to the pool.
struct Sent {
  std::uint32_t header;
  Bytes payload;
};

// Each test gets a fresh module with id 2, built over an empty queue. Its constructor already
// sends eight packets, so a test that checks what it sends calls sent() first to throw those away.
// No board is involved: the test plays its part by reading `outgoing` and filling the module's
// receive queue.
class ZephinPlexaModuleTest : public testing::Test {
 protected:
  ZephinPlexaModuleTest() : module(2, outgoing) {}

  // Drains the queue, so a second call returns only what was sent since the first. The tests use
  // this both to collect packets and to discard earlier ones.
  std::vector<Sent> sent() {
    std::vector<Sent> packets;
    while (auto packet = outgoing.dequeue()) {
      const auto& p = **packet;
      // Only the first `size` bytes of the payload belong to the packet, so the copy ends there
      // and not at the end of the buffer.
      packets.push_back({p.header, Bytes(p.payload.begin(), p.payload.begin() + static_cast<long>(p.size))});
      // The buffer is handed back last, because `p` refers into it until the copy is made.
      plexa::Plexa::putPacketBuffer(std::move(*packet));
    }
    return packets;
  }

  // A packet from the board: header fields and payload as the board writes them.
  void receive(plexa::PktFmt format, plexa::HdrExtFmt extension, const Bytes& payload) {
    // Id 2 is the id the fixture gives its module. The packet goes straight into that module's
    // receive queue, and a later read() decodes it.
    auto packet = plexa::Plexa::getRawPacketBuffer(2, extension, format);
    for (const auto byte : payload) packet->push_back(byte, 1);
    packet->prepToSend();
    module.getRxQueue().enqueue(std::move(packet));
  }

  void receiveLink(const Bytes& payload) { receive(plexa::PktFmt::Ev32, plexa::HdrExtFmt::Link, payload); }

  // Declared before the module, which is built over it: members are constructed in this order and
  // destroyed in the reverse one, so the queue outlives its user.
  plexa::PacketQueue outgoing;
  PlexaModule module;
};

TEST_F(ZephinPlexaModuleTest, ConstructionRoutesSetsTheClocksAndHoldsTheChipInReset) {
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 8u);
  EXPECT_EQ(packets[0].header, 0x00008201u);
  EXPECT_EQ(packets[0].payload, hex("40 00"));
  // A configuration payload is two 16-bit words, each low byte first: the address, then the value.
  // "0200 0900" therefore writes 9 to address 2. The same three values 0, 9, 1 go to addresses 1
  // to 3 and again to 0x10 to 0x12.
  const Bytes configs[] = {hex("0100 0000"), hex("0200 0900"), hex("0300 0100"),
                           hex("1000 0000"), hex("1100 0900"), hex("1200 0100")};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(packets[1 + k].header, 0x0000C203u);
    EXPECT_EQ(packets[1 + k].payload, configs[k]);
  }
  // The reset packet has the same header as a readout trigger; the payload alone tells them apart,
  // 01 00 here and 02 00 there.
  EXPECT_EQ(packets[7].header, 0x00014201u);
  EXPECT_EQ(packets[7].payload, hex("01 00"));
}

TEST_F(ZephinPlexaModuleTest, MixedBatchLeavesInEventOrder) {
  sent();
  // The three events need three kinds of packet, so nothing can be merged, and the packets must
  // leave in the order of the events.
  module.write({event::WriteRegisterValue{1, 5}, event::Spike{7, 0x100}, event::ReadMembranePotential{3}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 3u);
  // After four lead bytes comes a command byte: 0x80 marks a write, 0x40 a run of registers, and
  // the low bits hold the count. 81 01 is thus one write at register 1, with its data high byte
  // first.
  EXPECT_EQ(packets[0].payload, hex("00 00 00 00 81 01 00 00 00 05"));
  EXPECT_EQ(packets[1].header & 0xC000, 0u);
  // Spike words are low byte first, unlike register data: id 7, then timestamp 0x100.
  EXPECT_EQ(packets[1].payload, hex("07 00 00 00 00 01 00 00"));
  // A state read goes through a two-register burst at 0x0A that carries the memory address: 0x85DB
  // is 34267, the membrane potential base 34264 plus neuron 3. The third byte, 03, sets it apart
  // from a plain memory read, which has 00 there.
  EXPECT_EQ(packets[2].payload, hex("00 00 03 01 C2 0A 00 00 85 DB 00 00 00 01 60 00 00 00 00 00"));
}

TEST_F(ZephinPlexaModuleTest, ConsecutiveRegistersTravelAsOneBurst) {
  sent();
  module.write({event::WriteRegisterValue{4, 1}, event::WriteRegisterValue{5, 2},
                event::WriteRegisterValue{6, 3}, event::WriteRegisterValue{7, 4},
                event::WriteRegisterValue{8, 5}, event::ReadRegisterValue{9}});
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  // C5 is 0x80 for the write, 0x40 for the run and 5 registers, starting at 4. The read of
  // register 9 continues the addresses but not the direction, so it starts a command of its own.
  EXPECT_EQ(packets[0].payload, hex("00 00 00 00 C5 04 00000001 00000002 00000003 00000004 00000005"));
  EXPECT_EQ(packets[1].payload, hex("00 00 00 00 01 09 00000000"));
  // Pending commands are counted by packet, not by register: the burst of five is one and the read
  // is the other.
  EXPECT_EQ(module.pendingCommandCount(), 2u);
}

TEST_F(ZephinPlexaModuleTest, SpikesTravelThirtyTwoToAPacket) {
  sent();
  // A spike takes 8 bytes, so 32 of them fill 256 bytes and the 33rd opens a second packet. An
  // empty batch sends no packet at all.
  module.write(std::vector<InputEvent>(33, event::Spike{1, 2}));
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].payload.size(), 256u);
  EXPECT_EQ(packets[1].payload.size(), 8u);
  module.write({});
  EXPECT_TRUE(sent().empty());
}

TEST_F(ZephinPlexaModuleTest, VersionReadAndReadoutTriggerFlushFirst) {
  sent();
  module.write(
      {event::Spike{1, 2}, event::ReadVersion{}, event::TriggerReadout{}, event::TriggerProcessing{}});
  const auto packets = sent();
  // Packet 0 is the spike, which must go out before the version read, or the two would change
  // places.
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[1].payload, hex("00 00 01 01 01 00 00 00 00 00"));
  EXPECT_EQ(packets[2].header, 0x00014201u);
  EXPECT_EQ(packets[2].payload, hex("02 00"));
  // TriggerProcessing has no packet type of its own; it is a write of 16 to register 9, and so it
  // expects a reply like any register write.
  EXPECT_EQ(packets[3].payload, hex("00 00 00 00 81 09 00 00 00 10"));
  // Only the register write waits for its reply.
  EXPECT_EQ(module.pendingCommandCount(), 1u);
}

TEST_F(ZephinPlexaModuleTest, SettingsAreConfigurationWords) {
  sent();
  module.powerOn();
  module.setOperationMode(OperationMode::RealTime);
  // A timestamp is split over 0x90 (low half) and 0x91 (high half), followed by a 1 at 0x92. 65536
  // gives 0 and 1, 65535 gives FFFF and 0, so the pair checks the carry between the halves.
  module.setTimestamp(65536);
  module.setTimestamp(65535);
  // Each range takes four words from 0x70: address low and high, count low and high. 34264 is
  // 0x85D8, sent as D8 85. The mask at 0x84 comes last, with one bit for each range, so two ranges
  // give 3. An empty list writes the mask alone.
  module.setReadoutMemories({{34264, 7}, {0x00012345, 3}});
  module.setReadoutMemories({});
  std::vector<Bytes> payloads;
  for (const auto& packet : sent()) payloads.push_back(packet.payload);
  const std::vector<Bytes> expected{hex("5200 0300"), hex("4000 0200"), hex("9000 0000"), hex("9100 0100"),
                                    hex("9200 0100"), hex("9000 FFFF"), hex("9100 0000"), hex("9200 0100"),
                                    hex("7000 D885"), hex("7100 0000"), hex("7200 0700"), hex("7300 0000"),
                                    hex("7400 4523"), hex("7500 0100"), hex("7600 0300"), hex("7700 0000"),
                                    hex("8400 0300"), hex("8400 0000")};
  EXPECT_EQ(payloads, expected);
}

// The mode word carries the mode's number as it stands, one that names no
// mode as well: every 16-bit number fits the word.
TEST_F(ZephinPlexaModuleTest, TheModeWordCarriesAnyModeNumberAsItStands) {
  sent();
  for (const auto mode :
       {OperationMode::Manual, OperationMode::AcceleratedTime, OperationMode::RealTime,
        static_cast<OperationMode>(3), static_cast<OperationMode>(9), static_cast<OperationMode>(65535)}) {
    module.setOperationMode(mode);
  }
  std::vector<Bytes> payloads;
  for (const auto& packet : sent()) payloads.push_back(packet.payload);
  EXPECT_EQ(payloads, (std::vector<Bytes>{hex("4000 0000"), hex("4000 0100"), hex("4000 0200"),
                                          hex("4000 0300"), hex("4000 0900"), hex("4000 FFFF")}));
}

// A sixth range would land on the enable mask's address.
TEST_F(ZephinPlexaModuleTest, MoreThanFiveReadoutRangesAreRefused) {
  sent();
  // Five ranges fill 0x70 to 0x83, and a sixth would start at 0x84. The count is checked before
  // the first word goes out, so a refused call leaves no half-written set behind.
  EXPECT_THROW(module.setReadoutMemories(std::vector<MemoryRange>(6, MemoryRange{34264, 1})),
               std::invalid_argument);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ZephinPlexaModuleTest, RegisterAndMemoryReadsDecodeByRegion) {
  // Three neighbouring reads in one call share one command, answered below by a single reply with
  // three words.
  module.write({event::ReadRegisterValue{12}, event::ReadRegisterValue{13}, event::ReadRegisterValue{14}});
  module.write({event::ReadMemoryValue{300}});
  module.write({event::ReadMemoryValue{38288}});
  module.write({event::ReadMemoryValue{42296}});
  receiveLink(hex("00 00 00 00 43 0C 11111111 22222222 33333333"));
  // The address in the reply picks the width and sign of the word: 300 is in a signed byte region,
  // so FF is -1; 38288 holds signed 16-bit values, so FED4 is -300; 42296 holds unsigned ones, so
  // FFFF stays 65535.
  receiveLink(hex("00 00 00 00 C2 0A 0000012C 00000001 60 00 000000FF"));
  receiveLink(hex("00 00 00 00 C2 0A 00009590 00000001 60 00 0000FED4"));
  receiveLink(hex("00 00 00 00 C2 0A 0000A538 00000001 60 00 0000FFFF"));
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{
                               event::RegisterValue{12, 0x11111111}, event::RegisterValue{13, 0x22222222},
                               event::RegisterValue{14, 0x33333333}, event::MemoryValue{300, -1},
                               event::MemoryValue{38288, -300}, event::MemoryValue{42296, 65535}}));
  EXPECT_EQ(module.pendingCommandCount(), 0u);
}

TEST_F(ZephinPlexaModuleTest, ShortReplyGivesTheWordsItCarries) {
  module.write({event::ReadRegisterValue{12}, event::ReadRegisterValue{13}, event::ReadRegisterValue{14}});
  module.write({event::ReadMemoryValue{256}});
  // Two whole words and two bytes of a third: registers 12 and 13 get their events, register 14
  // gets none, and the next reply still finds its own request.
  receiveLink(hex("00 00 00 00 43 0C 11111111 22222222 3333"));
  receiveLink(hex("00 00 00 00 C2 0A 00000100 00000001 60 00 000000FF"));
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::RegisterValue{12, 0x11111111},
                                      event::RegisterValue{13, 0x22222222}, event::MemoryValue{256, -1}}));
}

TEST_F(ZephinPlexaModuleTest, NeuronStateRepliesBecomeStateEvents) {
  module.write({event::ReadMembranePotential{2}, event::ReadReservoirSpike{5}});
  // The neuron number is the address less the base of its memory: 0x85DA is 34264 + 2, and 0xA155
  // is 41296 + 5. A spike word keeps only its low byte, so 0x107 reads as 7.
  receiveLink(hex("00 00 03 01 C2 0A 000085DA 00000001 60 00 0000FFFE"));
  receiveLink(hex("00 00 03 01 C2 0A 0000A155 00000001 60 00 00000107"));
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::MembranePotential{2, -2}, event::ReservoirSpike{5, 7}}));
}

TEST_F(ZephinPlexaModuleTest, WriteRepliesConsumeTheirCommandAndYieldNothing) {
  module.write({event::WriteRegisterValue{9, 16}});
  receiveLink(hex("00 00 00 00 81 09 00 00 00 10"));
  EXPECT_TRUE(module.read().empty());
  EXPECT_EQ(module.pendingCommandCount(), 0u);
}

// One lost reply must not shift every later answer onto the wrong request.
TEST_F(ZephinPlexaModuleTest, ReplyAfterALostOneStillAnswersItsOwnRequest) {
  module.write({event::ReadRegisterValue{20}});
  module.write({event::ReadRegisterValue{40}});
  // 0x28 is register 40, so this answers the second request. The request for register 20 ahead of
  // it is given up, which is why no command is left pending.
  receiveLink(hex("00 00 00 00 01 28 0000ABCD"));
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::RegisterValue{40, 0xABCD}}));
  EXPECT_EQ(module.pendingCommandCount(), 0u);
}

TEST_F(ZephinPlexaModuleTest, ReplyThatAnswersNoRequestIsRefused) {
  module.write({event::ReadRegisterValue{20}});
  // The first reply names register 33, which nobody asked for. The second names register 20 but
  // has 03 01 where the request had zeros. Neither may use up the pending command, or the right
  // reply that follows would find nothing to answer.
  receiveLink(hex("00 00 00 00 01 21 0000ABCD"));
  receiveLink(hex("00 00 03 01 01 14 0000ABCD"));
  EXPECT_TRUE(module.read().empty());
  EXPECT_EQ(module.pendingCommandCount(), 1u);
  receiveLink(hex("00 00 00 00 01 14 00000001"));
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::RegisterValue{20, 1}}));
}

TEST_F(ZephinPlexaModuleTest, RawPacketsCarrySpikeWordsAndATrailingHalfWord) {
  // Twelve bytes are one whole spike and a lone id word, which becomes a spike at timestamp 0. The
  // three bytes of the next packet are less than one word and yield nothing.
  receive(plexa::PktFmt::Raw, plexa::HdrExtFmt::Plain, hex("03 00 00 00 10 00 00 00 04 00 00 00"));
  receive(plexa::PktFmt::Raw, plexa::HdrExtFmt::Plain, hex("05 00 00"));
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::Spike{3, 16}, event::Spike{4, 0}}));
}

TEST_F(ZephinPlexaModuleTest, ReadoutAndVersionPackets) {
  // The timestamp 0x64 is 100; the two bytes after it are skipped, and eight signed 16-bit values
  // follow.
  receiveLink(hex("00 00 02 00 00000064 0000 0001 FFFF 0003 0004 0005 0006 0007 0008"));
  receiveLink(hex("00 00 01 01 01 00 0002 0003"));
  // Neither this packet, cut off after one version word, nor the next, whole but without the link
  // extension, gives an event.
  receiveLink(hex("00 00 01 01 01 00 0002"));
  receive(plexa::PktFmt::Ev32, plexa::HdrExtFmt::Plain, hex("00 00 01 01 01 00 0002 0003"));
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::Readout{{1, -1, 3, 4, 5, 6, 7, 8}, 100}, event::Version{2, 3}}));
}

TEST_F(ZephinPlexaModuleTest, ReadoutMemoriesDecodeRangeAfterRange) {
  // Readout packets carry no address. The decoder has to remember which configured range comes
  // next, and it starts again at the first after the last, as the third packet shows.
  module.setReadoutMemories({{34264, 4}, {41296, 2}});
  receiveLink(hex("00 00 04 00 00 00 00000001 00000002 00000003 00000004"));
  receiveLink(hex("00 00 04 00 00 00 00000105 00000006"));
  receiveLink(hex("00 00 04 00 00 00 00000009"));
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::MembranePotential{0, 1}, event::MembranePotential{1, 2},
                                      event::MembranePotential{2, 3}, event::MembranePotential{3, 4},
                                      event::ReservoirSpike{0, 5}, event::ReservoirSpike{1, 6},
                                      event::MembranePotential{0, 9}}));
}

TEST_F(ZephinPlexaModuleTest, ReadoutPacketOfNineBytesCarriesNoWord) {
  module.setReadoutMemories({{34264, 1}});
  // Six lead bytes and three more are one byte short of a word; the ten-byte packet after it
  // carries exactly one.
  receiveLink(hex("00 00 04 00 00 00 00 00 00"));
  receiveLink(hex("00 00 04 00 00 00 00 00 00 05"));
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::MembranePotential{0, 5}}));
}

// A packet longer than its range must not hold the decoder on that range.
TEST_F(ZephinPlexaModuleTest, ReadoutPacketPastItsRangeMovesOnToTheNext) {
  module.setReadoutMemories({{34264, 2}, {41296, 1}});
  // The third word has no place in a range of two and is dropped, and the next packet belongs to
  // the second range.
  receiveLink(hex("00 00 04 00 00 00 00000001 00000002 00000003"));
  receiveLink(hex("00 00 04 00 00 00 00000007"));
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::MembranePotential{0, 1}, event::MembranePotential{1, 2},
                                      event::ReservoirSpike{0, 7}}));
}

TEST_F(ZephinPlexaModuleTest, CheckFailsWithoutAnAnswerAfterOneSecond) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(module.checkCommunication());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound allows for a little timer slack; the upper one would catch a second full wait.
  EXPECT_GE(elapsed, std::chrono::milliseconds(990));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1900));
}

// The parameter pairs the bytes of the board's version reply with the result the check should
// give.
class ZephinCheckTest : public ZephinPlexaModuleTest,
                        public testing::WithParamInterface<std::pair<Bytes, bool>> {};

TEST_P(ZephinCheckTest, CheckWantsVersionOnePointZero) {
  sent();
  std::thread board([this] {
    // Polling with sent() also empties the queue. The board gives up after 500 rounds of 2 ms,
    // about one second, and then answers anyway.
    for (int k = 0; k < 500 && sent().empty(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The spike arrives ahead of the version reply, so the check has to read past it and keep it
    // for the next read().
    receive(plexa::PktFmt::Raw, plexa::HdrExtFmt::Plain, hex("09 00 00 00 01 00 00 00"));
    receiveLink(GetParam().first);
  });
  EXPECT_EQ(module.checkCommunication(), GetParam().second);
  // The thread must be joined before it is destroyed, or the program ends; the check above is an
  // EXPECT, so a failure still gets here.
  board.join();
  // What the check read on the way is not lost.
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::Spike{9, 1}}));
}

// The third byte is 02, where the version packets that turn into events have 01. The words 0001
// 0000 are version 1.0, which passes; 0001 0001 is 1.1 and fails.
INSTANTIATE_TEST_SUITE_P(Versions, ZephinCheckTest,
                         testing::Values(std::pair{hex("00 00 02 01 01 00 0001 0000"), true},
                                         std::pair{hex("00 00 02 01 01 00 0001 0001"), false}));

TEST_F(ZephinPlexaModuleTest, RawSpiBytesAndBadModuleIds) {
  sent();
  // The last byte travels alone behind four lead bytes, so the first packet took 252 of the 253;
  // with its own four bytes that makes 256.
  module.writeSpiRaw(std::vector<std::uint8_t>(253, 0xAA));
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1].payload, hex("00 00 00 01 AA"));
  plexa::PacketQueue queue;
  EXPECT_THROW(PlexaModule(64, queue), std::out_of_range);
}

TEST_F(ZephinPlexaModuleTest, GoneBoardSendsNothingAndKeepsNoPendingCommand) {
  plexa::PacketQueue queue;
  bool gone = false;
  // The callback stands for the check that the board is still there. It throws only once `gone` is
  // set, after construction, so that the write is what meets it.
  PlexaModule checked(2, queue, [&] {
    if (gone) throw std::runtime_error("board gone");
  });
  queue.clear();
  gone = true;
  EXPECT_THROW(checked.write({event::ReadRegisterValue{1}}), std::runtime_error);
  EXPECT_FALSE(queue.dequeue().has_value());
  // The exception must leave no trace: a command recorded but never sent would wait for a reply
  // that cannot come.
  EXPECT_EQ(checked.pendingCommandCount(), 0u);
}

}  // namespace
}  // namespace zephin
