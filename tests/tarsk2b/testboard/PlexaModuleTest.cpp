// The chip module's packets and its pairing of read-back answers, over a bare
// packet queue.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plexa/PacketView.h"
#include "plexa/Plexa.h"
#include "tarsk2b/testboard/PlexaModule.h"

namespace {

using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;
using tarsk2bTestboard::PlexaModule;
namespace event = tarsk2b::event;

// Drives a chip module with no board behind it: tests read the packets it queues in `outgoing` and
// play the board by filling its incoming queue or passing views to receive(). Requests written
// earlier stay pending, and read-back answers that arrive later are matched to them in order, so
// the order of write and receive calls decides what is decoded. Construction already queues one
// packet, so tests on later packets drain it with sent() first. Further tests cover a link check
// that raises and the arithmetic behind clock dividers and time units.
class PlexaModuleTest : public testing::Test {
 protected:
  PlexaModuleTest() : module(outgoing) {}

  // Empties the queue until dequeue() has nothing to give, in queue order. Calling it and ignoring
  // the result discards what was queued so far, such as the constructor's route packet.
  std::vector<std::unique_ptr<plexa::PacketBuffer>> sent() {
    std::vector<std::unique_ptr<plexa::PacketBuffer>> packets;
    while (auto packet = outgoing.dequeue()) packets.push_back(std::move(*packet));
    return packets;
  }

  // Plays the board: each entry takes 8 bytes, and the packet waits in the incoming queue until
  // read() or streamOutputTo() takes it.
  void receive(plexa::PktFmt format, const std::vector<std::uint64_t>& entries) {
    auto packet = plexa::Plexa::getRawPacketBuffer(2, plexa::HdrExtFmt::Plain, format);
    for (const auto entry : entries) packet->push_back(entry, 8);
    packet->prepToSend();
    module.getIncomingQueue().enqueue(std::move(packet));
  }

  // Must be declared before the module: members are built in declaration order, and the module's
  // constructor already queues a packet through this reference.
  plexa::PacketQueue outgoing;
  PlexaModule module;
};

TEST_F(PlexaModuleTest, ConstructionQueuesTheRouteOfModule2) {
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  // The low byte of the header is the payload size minus one: 2 bytes give 0x01 here, and 255
  // bytes give 0xFE further down.
  EXPECT_EQ(packets[0]->header, 0x00008201u);
  EXPECT_EQ(packets[0]->size, 2u);
  EXPECT_EQ(packets[0]->payload[0], 64);
  EXPECT_EQ(packets[0]->payload[1], 0);
}

TEST_F(PlexaModuleTest, AnEmptyBatchQueuesNothing) {
  sent();
  module.write({});
  EXPECT_TRUE(sent().empty());
}

TEST_F(PlexaModuleTest, WordsAreSentThreeBytesEach85ToAPacket) {
  sent();
  // 42 register writes are 85 words: select and data each, one run end.
  std::vector<InputEvent> full(42, event::WriteRegisterValue{1, 2, 3, 0xAB});
  // 85 words of 3 bytes are 255 bytes and exactly fill one packet; one word more starts a second
  // packet, as the next batch shows.
  module.write(full);
  auto packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]->header, 0x0FFE42FEu);
  EXPECT_EQ(packets[0]->size, 255u);
  // Words go out low byte first: 0x63, 0x00, 0x0C is the word 0x0C0063, and the next word,
  // 0x0800AB, carries the data 0xAB.
  EXPECT_EQ((std::vector<std::uint8_t>(packets[0]->payload.begin(), packets[0]->payload.begin() + 6)),
            (std::vector<std::uint8_t>{0x63, 0x00, 0x0C, 0xAB, 0x00, 0x08}));
  EXPECT_EQ((std::vector<std::uint8_t>(packets[0]->payload.begin() + 252, packets[0]->payload.begin() + 255)),
            (std::vector<std::uint8_t>{0x00, 0x60, 0x0E}));

  // 81 + 2 + 3 = 86 words.
  std::vector<InputEvent> more(40, event::WriteRegisterValue{1, 2, 3, 0xAB});
  more.push_back(event::ReadRegisterValue{1, 2, 3});
  more.push_back(event::WriteNeuronValue{3, 0x1234, true, -2});
  module.write(more);
  packets = sent();
  // 86 words are 258 bytes, so the cut comes after 255 and falls inside the three words of the
  // neuron write.
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0]->size, 255u);
  EXPECT_EQ(packets[1]->size, 3u);
  EXPECT_EQ(packets[1]->header, 0x0F024202u);
  // The leftover word is 0x01FFFE, which is -2 as 17-bit two's complement: 131072 - 2 = 131070.
  EXPECT_EQ((std::vector<std::uint8_t>(packets[1]->payload.begin(), packets[1]->payload.begin() + 3)),
            (std::vector<std::uint8_t>{0xFE, 0xFF, 0x01}));
}

TEST_F(PlexaModuleTest, AnEventTheEncoderRefusesDropsOnlyItself) {
  sent();
  // Ten bits end at 1023, so feature 1500 cannot be encoded, while the second event is valid.
  const std::vector<InputEvent> batch{event::RouterEvent{0, 1500, 0, 0}, event::RouterEvent{2, 5, 3, 4}};
  try {
    // The error is raised although the valid event has been queued, so a caller that catches it
    // and repeats the whole batch would send that event twice.
    module.write(batch);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(
        error.what(),
        "RouterEvent feature 1500 does not fit in the 10 bits of its input word; the other event of the "
        "batch was sent");
  }
  // The words of the valid event alone: 0x40300, 0x20805, 0xE5800, 0x184, 0xE4000.
  auto packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]->size, 15u);
  EXPECT_EQ((std::vector<std::uint8_t>(packets[0]->payload.begin(), packets[0]->payload.begin() + 15)),
            (std::vector<std::uint8_t>{0x00, 0x03, 0x04, 0x05, 0x08, 0x02, 0x00, 0x58, 0x0E, 0x84, 0x01, 0x00,
                                       0x00, 0x40, 0x0E}));
}

// The range matches a 32-bit count of 20 ns ticks less one: 2e-08 s is one tick, count 0, and
// 85.89934592 s is 4294967296 ticks, count 4294967295.
TEST(PlexaModuleTimeUnitTest, AUnitOutsideTheRangeIsRefusedWithTheRangeAndTheValueGiven) {
  const std::vector<std::pair<double, std::string>> cases{
      {1e-8, "1e-08"}, {1e-9, "1e-09"}, {1.5e-8, "1.5e-08"}, {0, "0"}, {-0.25, "-0.25"}, {100, "100"}};
  for (const auto& [seconds, shown] : cases) {
    try {
      PlexaModule::timeUnitCount(seconds);
      // Records the miss and goes on with the next case, where FAIL() would leave the test.
      ADD_FAILURE() << seconds << " accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), "Timestamper time unit must be in [2e-08, 85.89934592] s. Actual: " + shown);
    }
  }
}

TEST(PlexaModuleLinkTest, TheLinkCheckHoldsFromTheFirstCall) {
  plexa::PacketQueue outgoing;
  // The check raises from the start, yet building the module has to succeed, since a throw here
  // would fail the test.
  PlexaModule module(outgoing, [] { throw std::runtime_error("Board gone"); });
  EXPECT_THROW(module.read(), std::runtime_error);
  std::vector<InputEvent> events{event::RouterEvent{2, 5, 3, 4}};
  EXPECT_THROW(module.write(events), std::runtime_error);
  EXPECT_THROW(module.resetAll(), std::runtime_error);
}

TEST(PlexaModuleLinkTest, ReadOnAGoneLinkReturnsWhatCameThenRaises) {
  plexa::PacketQueue outgoing;
  bool gone = false;
  // Captured by reference, so the link can fail after the packet has arrived.
  PlexaModule module(outgoing, [&gone] {
    if (gone) throw std::runtime_error("Board gone");
  });
  auto packet = plexa::Plexa::getRawPacketBuffer(2, plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw);
  packet->push_back(0x0000006400C051C9, 8);
  packet->prepToSend();
  module.getIncomingQueue().enqueue(std::move(packet));
  gone = true;
  // What arrived before the loss is still handed out; the error comes once nothing is left to
  // return.
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::Spike{3, 5, 7, 9, 100}}));
  try {
    module.read();
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Board gone");
  }
}

TEST_F(PlexaModuleTest, ReadDecodesRawPacketsAndDropsOthers) {
  // The upper half of the first entry, 0x64, is the timestamp 100. The lower word 0x00C051C9 holds
  // 9 in bits 0 to 5, 7 in bits 6 to 11, 5 in bits 12 to 21 and 3 from bit 22 up.
  receive(plexa::PktFmt::Raw, {0x0000006400C051C9, 0x0000000702804A1E});
  // Skipped for its format alone: the same entry in a raw packet decodes to a spike.
  receive(plexa::PktFmt::Ev32, {0x0000006400C051C9});
  // No request is pending, so the answer has nothing to pair with and stays a bare ReadoutValue:
  // 0x1ABCD = 109517.
  receive(plexa::PktFmt::Raw, {0x0000000003E1ABCD});
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::Spike{3, 5, 7, 9, 100}, event::DvsEvent{true, 20, 30, 7},
                                      event::ReadoutValue{109517}}));
  EXPECT_TRUE(module.read().empty());
}

TEST_F(PlexaModuleTest, AnswersArePairedWithRequestsUntilAResetClearsThem) {
  // An answer word carries a value but not its origin, so the module supplies that from the
  // pending requests in order: 0x40 goes to the register write, 0x1AB to the memory read.
  std::vector<InputEvent> requests{event::WriteRegisterValue{12, 0, 14, 0x40},
                                   event::ReadMemoryValue{1, 2, 3, 1, 0x100}};
  module.write(requests);
  receive(plexa::PktFmt::Raw, {0x0000000003E00040, 0x0000000003E001AB});
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::RegisterValue{12, 0, 14, 0x40},
                                                     event::MemoryValue{1, 2, 3, 0x100, 0x1AB}}));
  std::vector<InputEvent> read{event::ReadRegisterValue{1, 1, 1}};
  module.write(read);
  // Forgets the pending register read; otherwise the 7 that follows would be reported as the value
  // of register {1, 1, 1}.
  module.resetAll();
  receive(plexa::PktFmt::Raw, {0x0000000003E00007});
  EXPECT_EQ(module.read(), (std::vector<OutputEvent>{event::ReadoutValue{7}}));
}

std::unique_ptr<plexa::PacketBuffer> packetOf(plexa::PktFmt format,
                                              const std::vector<std::uint64_t>& entries) {
  auto packet = plexa::Plexa::getRawPacketBuffer(2, plexa::HdrExtFmt::Plain, format);
  for (const auto entry : entries) packet->push_back(entry, 8);
  packet->prepToSend();
  return packet;
}

// The view points into the packet's payload, so the packet must stay alive for as long as the view
// is used.
plexa::PacketView viewOf(const plexa::PacketBuffer& packet) { return {packet.header, packet.payload.data()}; }

// Packets handed over where they lie, as the reader/writer does once per read:
// with a sink they arrive there decoded, answers paired, one batch per call and
// after what was queued before; without one they wait for read().
TEST_F(PlexaModuleTest, ReceivedBatchesGoToTheSinkInOrderOrWaitForRead) {
  std::vector<InputEvent> requests{event::WriteRegisterValue{12, 0, 14, 0x40},
                                   event::ReadMemoryValue{1, 2, 3, 1, 0x100}};
  module.write(requests);
  // Queued before a sink exists. A spike answers no request, so both requests stay pending.
  receive(plexa::PktFmt::Raw, {0x0000006400C051C9});
  std::vector<std::vector<OutputEvent>> batches;
  // Setting the sink delivers the queued spike at once as its own batch, without a receive() call.
  ASSERT_TRUE(module.streamOutputTo([&batches](auto batch) { batches.push_back(*batch); }));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<OutputEvent>{event::Spike{3, 5, 7, 9, 100}}));

  const auto answers = packetOf(plexa::PktFmt::Raw, {0x0000000003E00040, 0x0000000702804A1E});
  const auto ignored = packetOf(plexa::PktFmt::Ev32, {0x0000006400C051C9});
  const auto last = packetOf(plexa::PktFmt::Raw, {0x0000000003E001AB});
  const std::vector<plexa::PacketView> read{viewOf(*answers), viewOf(*ignored), viewOf(*last)};
  // Three packets make one batch, and the answers in the first and last are paired across the Ev32
  // packet between them.
  module.receive(read);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1],
            (std::vector<OutputEvent>{event::RegisterValue{12, 0, 14, 0x40}, event::DvsEvent{true, 20, 30, 7},
                                      event::MemoryValue{1, 2, 3, 0x100, 0x1AB}}));
  EXPECT_TRUE(module.read().empty());

  const std::vector<plexa::PacketView> onlyIgnored{viewOf(*ignored)};
  module.receive(onlyIgnored);
  EXPECT_EQ(batches.size(), 2u) << "a read without events makes no batch";

  // An empty function removes the sink, after which events wait for read() again.
  ASSERT_TRUE(module.streamOutputTo({}));
  const auto spike = packetOf(plexa::PktFmt::Raw, {0x0000006400C051C9, 0x0000000003E1ABCD});
  const std::vector<plexa::PacketView> later{viewOf(*spike)};
  module.receive(later);
  EXPECT_EQ(batches.size(), 2u);
  EXPECT_EQ(module.read(),
            (std::vector<OutputEvent>{event::Spike{3, 5, 7, 9, 100}, event::ReadoutValue{109517}}));
}

// A read of spikes is delivered as decoded; an answer among spikes is paired
// wherever it lies: inside the first packet, with spikes alone after it, or
// as the half entry (a word without its timestamp) that ends a packet.
TEST_F(PlexaModuleTest, AnswersAmongSpikesArePairedInWhicheverPacketTheyLie) {
  std::vector<InputEvent> requests{event::WriteRegisterValue{12, 0, 14, 0x40},
                                   event::ReadMemoryValue{1, 2, 3, 1, 0x100}};
  module.write(requests);
  std::vector<std::vector<OutputEvent>> batches;
  ASSERT_TRUE(module.streamOutputTo([&batches](auto batch) { batches.push_back(*batch); }));
  const event::Spike spike{3, 5, 7, 9, 100};
  const auto spikes = packetOf(plexa::PktFmt::Raw, {0x0000006400C051C9, 0x0000006400C051C9});
  const auto answerAmongSpikes =
      packetOf(plexa::PktFmt::Raw, {0x0000006400C051C9, 0x0000000003E00040, 0x0000006400C051C9});
  // Built by hand because packetOf() pushes 8 bytes per entry; the last push here is 4 bytes, so
  // the packet ends right after the answer word.
  auto halfEntry = plexa::Plexa::getRawPacketBuffer(2, plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw);
  halfEntry->push_back(0x0000006400C051C9, 8);
  halfEntry->push_back(0x03E001AB, 4);
  halfEntry->prepToSend();
  // The two requests are answered in different reads, the second and the third, so pending
  // requests have to survive from one batch to the next.
  const std::vector<std::vector<plexa::PacketView>> reads{{viewOf(*spikes)},
                                                          {viewOf(*answerAmongSpikes), viewOf(*spikes)},
                                                          {viewOf(*spikes), viewOf(*halfEntry)}};
  for (const auto& read : reads) module.receive(read);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], (std::vector<OutputEvent>{spike, spike}));
  EXPECT_EQ(batches[1],
            (std::vector<OutputEvent>{spike, event::RegisterValue{12, 0, 14, 0x40}, spike, spike, spike}));
  EXPECT_EQ(batches[2],
            (std::vector<OutputEvent>{spike, spike, spike, event::MemoryValue{1, 2, 3, 0x100, 0x1AB}}));
}

TEST_F(PlexaModuleTest, ControlOperationsAndTheirPackets) {
  sent();
  module.setAverageClk(true);
  module.setAverageClk(false);
  module.setInOutInterfaceClkRate(10);
  module.enableDvs();
  const auto packets = sent();
  ASSERT_EQ(packets.size(), 4u);
  // Cuts the payload at `size`, which keeps bytes past the packet's length out of the comparison.
  const auto payload = [&](std::size_t i) {
    return std::vector<std::uint8_t>(packets[i]->payload.begin(),
                                     packets[i]->payload.begin() + static_cast<long>(packets[i]->size));
  };
  EXPECT_EQ(packets[0]->header & 0xFFFF, 0xC203u);
  EXPECT_EQ(payload(0), (std::vector<std::uint8_t>{18, 0, 1, 0}));
  EXPECT_EQ(payload(1), (std::vector<std::uint8_t>{18, 0, 0, 0}));
  // The divider for rate 10 is 2499999 = 38 * 65536 + 9631. Register 48 takes the upper half, 38,
  // and register 49 the lower, 9631 = 0x259F, low byte first.
  EXPECT_EQ(payload(2), (std::vector<std::uint8_t>{48, 0, 38, 0, 49, 0, 0x9F, 0x25}));
  EXPECT_EQ(packets[3]->header, 0x00014201u);
  EXPECT_EQ(payload(3), (std::vector<std::uint8_t>{3, 0}));
}

struct DividerCase {
  std::int64_t rate;
  std::uint32_t divider;
};

class ClockDividerTest : public testing::TestWithParam<DividerCase> {};

TEST_P(ClockDividerTest, DividerOfTheBaseClock) {
  EXPECT_EQ(PlexaModule::clockDivider(GetParam().rate), GetParam().divider);
}

// The divider is 25000000 / rate - 1: 1000000 gives 25 - 1 = 24. At 25000000 it reaches 0, and a
// faster rate such as 100000000 stays at 0 instead of going negative.
INSTANTIATE_TEST_SUITE_P(Rates, ClockDividerTest,
                         testing::Values(DividerCase{1'000'000, 24}, DividerCase{10, 2'499'999},
                                         DividerCase{25'000'000, 0}, DividerCase{100'000'000, 0},
                                         DividerCase{1, 24'999'999}));

}  // namespace
