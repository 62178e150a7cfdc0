/*
 * Drives an OkReaderWriter against a scripted block pipe device and checks both directions of its
 * cycle. A cycle first reads from the device; the block it gets carries a credit that limits how
 * many queued packets may be written back, and may also hold packets for the incoming queue or a
 * dispatcher. The fake device records each request, so the tests can count blocks, retries and
 * reads. Reads and write failures must be scripted before the cycle that uses them. One test runs
 * the background thread, while the others step cycles by hand with singleShotReadWrite.
 */
#include "plexa/OkReaderWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>

#include "plexa/BlockTestSupport.h"
#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

using test::block;

// Block pipes that play back scripted reads and keep every write.
struct FakeOkDevice {
  // Logs the request before looking at the script, so failed reads are counted too. Once the
  // script is used up it returns an empty vector, which the reader takes as a failed read.
  std::vector<std::uint8_t> readFromBlockPipeOut(int pipeAddress, int blockSize, int length) {
    readRequests.push_back({pipeAddress, blockSize, static_cast<std::size_t>(length)});
    if (reads.empty()) {
      return {};
    }
    auto next = std::move(reads.front());
    reads.pop_front();
    return next;
  }
  // Every attempt goes into writes, but only accepted data goes into taken. A test can therefore
  // tell how often a block was tried from how often it arrived.
  bool writeToBlockPipeIn(std::uint8_t pipeAddress, int blockSize, const std::vector<std::uint8_t>& data) {
    writes.push_back({pipeAddress, blockSize, data.size()});
    const bool accepted = failedWrites.empty() || !failedWrites.front();
    if (!failedWrites.empty()) failedWrites.pop_front();
    if (accepted) taken.push_back(data);
    return accepted;
  }
  bool gone() const { return isGone; }
  struct Request {
    int pipe;
    int blockSize;
    std::size_t length;
    bool operator==(const Request&) const = default;
  };
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<Request> readRequests;
  std::vector<Request> writes;
  // Whether each next write fails; writes past the list succeed.
  std::deque<bool> failedWrites;
  // The data of every write the device took.
  std::vector<std::vector<std::uint8_t>> taken;
  // Atomic because the reader thread may call gone() while the test thread owns the device. It
  // does not affect the scripted pipes: a gone device still plays its reads and still takes
  // writes.
  std::atomic<bool> isGone{false};
};

// Builds 32 * 8 = 256 payload bytes, the largest payload. With the 4-byte header that is 65 words,
// one more than a quarter of a 256-word block, so packets straddle block boundaries.
std::unique_ptr<PacketBuffer> fullPacket() {
  auto packet = Plexa::getRawPacketBuffer(2, HdrExtFmt::Plain, PktFmt::Raw);
  for (int i = 0; i < 32; ++i) {
    packet->push_back(0, 8);
  }
  packet->prepToSend();
  return packet;
}

// The credit counts 32-bit words, headers included, while expectedWrites lists one entry per
// 1024-byte block and leftQueued counts whole packets.
struct OkCase {
  const char* name;
  std::uint32_t credit;
  int queued;
  std::vector<FakeOkDevice::Request> expectedWrites;
  std::size_t leftQueued;
};

class PlexaOkReaderWriterCredit : public testing::TestWithParam<OkCase> {};

// The transfer goes to block pipe 0x80 block by block, which the device
// carries exactly as one write of all the blocks: a pipe write is announced
// and sent in 1024-byte chunks either way.
TEST_P(PlexaOkReaderWriterCredit, WritesWithinTheCycleCreditAndSixtyFourBlocks) {
  const OkCase& c = GetParam();
  FakeOkDevice device;
  device.reads.push_back(block(c.credit));
  PacketQueue outgoing;
  PacketQueue incoming;
  // Holds plain pointers to the device and both queues, so it is declared after them and destroyed
  // before them.
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  for (int i = 0; i < c.queued; ++i) {
    outgoing.enqueue(fullPacket());
  }
  readerWriter.singleShotReadWrite();
  // Credit left over from the first cycle must not be spent here. With 20000 granted and 48
  // packets still waiting, a remembered remainder would show up as extra writes.
  readerWriter.singleShotReadWrite();  // reads nothing, so writes nothing
  EXPECT_EQ(device.readRequests.front(), (FakeOkDevice::Request{0xA0, 1024, 16384}));
  EXPECT_EQ(device.writes, c.expectedWrites);
  EXPECT_EQ(test::drain(outgoing).size(), c.leftQueued);
}

// Packets are never split to use up credit. With 300 words, four packets take 4 * 65 = 260 and a
// fifth would need 325, so one stays; 260 words are 1040 bytes, hence two blocks. A credit of
// 20000 is cut to 64 * 256 = 16384 words, which hold 252 packets (16380 words) in 64 blocks.
INSTANTIATE_TEST_SUITE_P(Credits, PlexaOkReaderWriterCredit,
                         testing::Values(OkCase{"Credit300FitsFourPackets", 300, 5,
                                                std::vector<FakeOkDevice::Request>(2, {0x80, 1024, 1024}), 1},
                                         OkCase{"Credit20000IsBoundedTo16384Words", 20000, 300,
                                                std::vector<FakeOkDevice::Request>(64, {0x80, 1024, 1024}),
                                                300 - 252},
                                         OkCase{"CreditZeroWritesNothing", 0, 1, {}, 1}),
                         [](const testing::TestParamInfo<OkCase>& info) { return info.param.name; });

TEST(PlexaOkReaderWriter, WithoutADispatcherPacketsGoToTheIncomingQueue) {
  FakeOkDevice device;
  // Word 1 is the packet header and words 2 to 4 are its payload, low byte first, so 0x04030201
  // reads as 1, 2, 3, 4. Only 10 of the 12 payload bytes count; the upper two bytes of the last
  // word are padding and must be dropped.
  device.reads.push_back(block(0, {{1, 0x00000209}, {2, 0x04030201}, {3, 0x08070605}, {4, 0x00000A09}}));
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  readerWriter.singleShotReadWrite();
  auto packets = test::drain(incoming);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]->size, 10u);
  EXPECT_EQ(test::payloadOf(*packets[0]), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(PlexaOkReaderWriter, WithADispatcherPacketsAreRouted) {
  FakeOkDevice device;
  device.reads.push_back(block(0, {{1, 0x00000200}, {2, 0x00000077}}));
  PacketQueue outgoing;
  PacketQueue incoming;
  PacketQueue module2;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  auto dispatcher = std::make_shared<PacketDispatcher>();
  // The handler takes ownership of the packet. It captures module2 by reference, so that queue has
  // to outlive the dispatcher.
  dispatcher->setDispatchEntryEv32(2, [&](std::unique_ptr<PacketBuffer> p) { module2.enqueue(std::move(p)); });
  EXPECT_TRUE(readerWriter.setPacketDispatcher(dispatcher));
  readerWriter.singleShotReadWrite();
  EXPECT_EQ(test::drain(module2).size(), 1u);
  // A routed packet goes to its handler instead of the incoming queue, not to both.
  EXPECT_EQ(incoming.peekUnsafe(), nullptr);
}

TEST(PlexaOkReaderWriter, StartWithoutADeviceLeavesItStopped) {
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(nullptr, &outgoing, &incoming);
  readerWriter.start();
  EXPECT_FALSE(readerWriter.isRunning());
}

// A packet of 252 payload bytes, 64 words with its header, so that four fill
// a block; its first byte tells it apart.
std::unique_ptr<PacketBuffer> markedPacket(std::uint8_t mark) {
  auto packet = Plexa::getRawPacketBuffer(2, HdrExtFmt::Plain, PktFmt::Raw);
  packet->push_back(mark, 1);
  for (int i = 1; i < 252; ++i) {
    packet->push_back(0, 1);
  }
  packet->prepToSend();
  return packet;
}

// The first payload byte of a block's first packet (after its 4-byte header).
std::uint8_t firstMark(const std::vector<std::uint8_t>& block) { return block.at(4); }

// The attempts are the two blocks plus one for each scripted failure: {false, true, true, true}
// takes the first block at once and the second on its fourth try, which makes 5.
struct RetryCase {
  const char* name;
  std::deque<bool> failedWrites;
  std::size_t attempts;
};

class PlexaOkReaderWriterRetry : public testing::TestWithParam<RetryCase> {};

// Five packets of 64 words fill one block and start a second. A failed block
// is sent again alone, and every block reaches the device once.
TEST_P(PlexaOkReaderWriterRetry, AFailedBlockIsSentAgainWithoutTheBlocksTakenBeforeIt) {
  FakeOkDevice device;
  // 4096 words are far more than the 5 * 64 = 320 queued, so credit plays no part in the number of
  // writes.
  device.reads.push_back(block(4096));
  device.failedWrites = GetParam().failedWrites;
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  for (int i = 0; i < 5; ++i) {
    outgoing.enqueue(markedPacket(static_cast<std::uint8_t>(i + 1)));
  }
  readerWriter.singleShotReadWrite();
  EXPECT_EQ(device.writes.size(), GetParam().attempts);
  // Marks 1 and 5 show that both blocks arrived once and in order, since packets 1 to 4 fill the
  // first block and packet 5 opens the second.
  ASSERT_EQ(device.taken.size(), 2u);
  EXPECT_EQ(firstMark(device.taken[0]), 1);
  EXPECT_EQ(firstMark(device.taken[1]), 5);
}

INSTANTIATE_TEST_SUITE_P(Failures, PlexaOkReaderWriterRetry,
                         testing::Values(RetryCase{"NoFailure", {}, 2},
                                         RetryCase{"FirstBlockOnce", {true}, 3},
                                         RetryCase{"SecondBlockThreeTimes", {false, true, true, true}, 5}),
                         [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

TEST(PlexaOkReaderWriter, ABlockRefusedFourTimesFailsTheCycle) {
  FakeOkDevice device;
  device.reads.push_back(block(300));
  // Four refusals are the limit for one block: three are still recovered from, as the retry cases
  // show, and the fourth raises the error. The single packet fits in one block, so all four writes
  // are tries of the same data.
  device.failedWrites = {true, true, true, true};
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  outgoing.enqueue(fullPacket());
  try {
    readerWriter.singleShotReadWrite();
    ADD_FAILURE() << "the lost block was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Block pipe write failed: the board did not take the blocks");
  }
  EXPECT_EQ(device.writes.size(), 4u);
}

TEST(PlexaOkReaderWriter, AGoneDeviceIsNotWrittenAgain) {
  FakeOkDevice device;
  device.reads.push_back(block(300));
  device.failedWrites = {true};
  // The scripted read still succeeds, so the cycle gets as far as its first write. Only after that
  // write fails does the gone state matter, and it rules out the further tries.
  device.isGone = true;
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  outgoing.enqueue(fullPacket());
  EXPECT_THROW(readerWriter.singleShotReadWrite(), std::runtime_error);
  EXPECT_EQ(device.writes.size(), 1u);
}

// A read that fails on a gone device ends the thread, which polls it no more,
// and the reason waits for the owner.
TEST(PlexaOkReaderWriter, AGoneDeviceEndsTheThreadWithItsReason) {
  FakeOkDevice device;
  device.isGone = true;
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  readerWriter.start();
  // The deadline keeps a thread that never stops from hanging the test run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (readerWriter.isRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Has to abort the test on failure, because readRequests is a plain vector and must not be read
  // while the thread could still be adding to it.
  ASSERT_FALSE(readerWriter.isRunning());
  EXPECT_EQ(readerWriter.getFailure(), "Block pipe read failed: the board has gone");
  EXPECT_EQ(device.readRequests.size(), 1u);
}

TEST(PlexaOkReaderWriter, AFailedReadIsTriedAgainByTheNextCycle) {
  FakeOkDevice device;
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  // No read is scripted and the device is not gone, so an empty read counts as passing trouble:
  // the cycle ends without an exception and the next one asks again.
  EXPECT_NO_THROW(readerWriter.singleShotReadWrite());
  EXPECT_NO_THROW(readerWriter.singleShotReadWrite());
  EXPECT_EQ(device.readRequests.size(), 2u);
}

}  // namespace
}  // namespace plexa
