#include "plexa/OkReaderWriter.h"

#include <gtest/gtest.h>

#include <deque>

#include "plexa/BlockTestSupport.h"
#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

using test::block;

// Block pipes that play back scripted reads and keep every write.
struct FakeOkDevice {
  std::vector<std::uint8_t> readFromBlockPipeOut(int pipeAddress, int blockSize, int length) {
    readRequests.push_back({pipeAddress, blockSize, static_cast<std::size_t>(length)});
    if (reads.empty()) {
      return {};
    }
    auto next = std::move(reads.front());
    reads.pop_front();
    return next;
  }
  bool writeToBlockPipeIn(std::uint8_t pipeAddress, int blockSize, const std::vector<std::uint8_t>& data) {
    writes.push_back({pipeAddress, blockSize, data.size()});
    return true;
  }
  struct Request {
    int pipe;
    int blockSize;
    std::size_t length;
    bool operator==(const Request&) const = default;
  };
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<Request> readRequests;
  std::vector<Request> writes;
};

std::unique_ptr<PacketBuffer> fullPacket() {
  auto packet = Plexa::getRawPacketBuffer(2, HdrExtFmt::Plain, PktFmt::Raw);
  for (int i = 0; i < 32; ++i) {
    packet->push_back(0, 8);
  }
  packet->prepToSend();
  return packet;
}

struct OkCase {
  const char* name;
  std::uint32_t credit;
  int queued;
  std::vector<FakeOkDevice::Request> expectedWrites;
  std::size_t leftQueued;
};

class PlexaOkReaderWriterCredit : public testing::TestWithParam<OkCase> {};

TEST_P(PlexaOkReaderWriterCredit, WritesWithinTheCycleCreditAndSixtyFourBlocks) {
  const OkCase& c = GetParam();
  FakeOkDevice device;
  device.reads.push_back(block(c.credit));
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(&device, &outgoing, &incoming);
  for (int i = 0; i < c.queued; ++i) {
    outgoing.enqueue(fullPacket());
  }
  readerWriter.singleShotReadWrite();
  readerWriter.singleShotReadWrite();  // reads nothing, so writes nothing
  EXPECT_EQ(device.readRequests.front(), (FakeOkDevice::Request{0xA0, 1024, 16384}));
  EXPECT_EQ(device.writes, c.expectedWrites);
  EXPECT_EQ(test::drain(outgoing).size(), c.leftQueued);
}

INSTANTIATE_TEST_SUITE_P(
    Credits, PlexaOkReaderWriterCredit,
    testing::Values(OkCase{"Credit300FitsFourPackets", 300, 5, {{0x80, 1024, 2048}}, 1},
                    OkCase{"Credit20000IsBoundedTo16384Words", 20000, 300, {{0x80, 1024, 64 * 1024}}, 300 - 252},
                    OkCase{"CreditZeroWritesNothing", 0, 1, {}, 1}),
    [](const testing::TestParamInfo<OkCase>& info) { return info.param.name; });

TEST(PlexaOkReaderWriter, WithoutADispatcherPacketsGoToTheIncomingQueue) {
  FakeOkDevice device;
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
  dispatcher->setDispatchEntryEv32(2, [&](std::unique_ptr<PacketBuffer> p) { module2.enqueue(std::move(p)); });
  EXPECT_TRUE(readerWriter.setPacketDispatcher(dispatcher));
  readerWriter.singleShotReadWrite();
  EXPECT_EQ(test::drain(module2).size(), 1u);
  EXPECT_EQ(incoming.peekUnsafe(), nullptr);
}

TEST(PlexaOkReaderWriter, StartWithoutADeviceLeavesItStopped) {
  PacketQueue outgoing;
  PacketQueue incoming;
  OkReaderWriter<FakeOkDevice> readerWriter(nullptr, &outgoing, &incoming);
  readerWriter.start();
  EXPECT_FALSE(readerWriter.isRunning());
}

}  // namespace
}  // namespace plexa
