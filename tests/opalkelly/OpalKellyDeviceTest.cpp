/*
 * Runs an OpalKellyDevice against a simulated module on the simulated USB bus and compares what
 * the device returns with the bytes the module recorded. The fixture plugs the module and opens
 * the device on it; a test then calls the device and reads the transfers back in the order they
 * were made. Failed, shortened or unplugged transfers are set up on the module before the call
 * that has to meet them. The last test goes further and sends packets from a queue through both
 * block pipes to an echo module and back.
 */
#include <array>
#include <memory>
#include <string>

#include "opalkelly/OpalKellyDevice.h"
#include "plexa/OkReaderWriter.h"
#include "plexa/Plexa.h"
#include "sim/SimFpga.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimEchoModule.h"
#include "sim/usb/SimOpalKelly.h"

namespace opalkelly {
namespace {

using sim::usb::SimOpalKelly;
using Bytes = std::vector<std::uint8_t>;

// Opens by bus number and address, so the right module is picked even when a test has plugged a
// second one.
std::unique_ptr<usb::LibUSBDevice> openDevice(const SimOpalKelly& module) {
  return std::make_unique<usb::LibUSBDevice>(module.busNumber(), module.address());
}

class OpalKellyDeviceTest : public sim::usb::SimBusTest {
 protected:
  OpalKellyDeviceTest()
      : module(bus().plug(std::make_shared<SimOpalKelly>())), device(openDevice(*module), "") {}

  // Keeps the bus order of the matching records. Callers pass 0x01 for bitstream chunks, 0x02 for
  // pipe writes and 0x82 for pipe reads.
  std::vector<sim::usb::TransferRecord> bulkTransfers(std::uint8_t endpoint) const {
    std::vector<sim::usb::TransferRecord> matching;
    for (const auto& transfer : module->transfers()) {
      if (transfer.endpoint == endpoint) {
        matching.push_back(transfer);
      }
    }
    return matching;
  }

  // Must stay declared before the device: members are built in this order, and the device is
  // opened from the plugged module.
  std::shared_ptr<SimOpalKelly> module;
  OpalKellyDevice device;
};

TEST_F(OpalKellyDeviceTest, APipeWriteOf3072BytesSendsThreeAnnouncedChunks) {
  EXPECT_TRUE(device.writeToBlockPipeIn(0x80, 1024, Bytes(3072, 0)));
  // Bytes 0 and 1 hold the chunk's 1024 bytes, low byte first (0x00, 0x04), bytes 4 and 5 the
  // block size, and byte 14 the pipe address. The three chunks are alike, so one record is
  // expected three times.
  const Bytes record = {0x00, 0x04, 0, 0,    0x00, 0x04, 0x0C, 0, 0,    0, 0x01, 0, 0, 0, 0x80, 0,
                        0,    0,    0, 0x01, 0,    0,    0,    0, 0x01, 0, 0,    0, 0, 0, 0,    0};
  EXPECT_EQ(module->pipeSetupRecords(), (std::vector<Bytes>{record, record, record}));
  const auto writes = bulkTransfers(0x02);
  ASSERT_EQ(writes.size(), 3u);
  for (const auto& write : writes) {
    EXPECT_EQ(write.dataOut.size(), 1024u);
  }
}

struct PipeWriteCase {
  std::uint8_t pipe;
  int blockSize;
  std::size_t bytes;
};

// A bad argument has to be caught before the bus is touched, so the test checks for no transfer at
// all, not even an announcement.
class OpalKellyRefusedPipeWrite : public OpalKellyDeviceTest,
                                  public testing::WithParamInterface<PipeWriteCase> {};

TEST_P(OpalKellyRefusedPipeWrite, SendsNothing) {
  EXPECT_FALSE(device.writeToBlockPipeIn(GetParam().pipe, GetParam().blockSize, Bytes(GetParam().bytes, 0)));
  EXPECT_TRUE(module->transfers().empty());
}

// In order: a pipe address above the range and one below it, a length that is no whole number of
// blocks (1000 for 1024), a zero block size, one that is too large, and a negative one. The 2048
// case is a whole block on a valid pipe, so only its block size can refuse it.
INSTANTIATE_TEST_SUITE_P(OutOfRange, OpalKellyRefusedPipeWrite,
                         testing::Values(PipeWriteCase{0xA0, 1024, 1024}, PipeWriteCase{0x7F, 1024, 1024},
                                         PipeWriteCase{0x80, 1024, 1000}, PipeWriteCase{0x80, 0, 1024},
                                         PipeWriteCase{0x80, 2048, 2048}, PipeWriteCase{0x80, -1, 1024}));

TEST_F(OpalKellyDeviceTest, APipeReadOf16384BytesIsOneAnnouncedChunk) {
  const Bytes data = device.readFromBlockPipeOut(0xA0, 1024, 16384);
  ASSERT_EQ(data.size(), 16384u);
  // Differs from the write's record in the length, 0x4000 or 16384, and in the pipe address 0xA0.
  // The block size is still 1024, so one chunk here carries 16 blocks.
  const Bytes record = {0x00, 0x40, 0, 0,    0x00, 0x04, 0x0C, 0, 0,    0, 0x01, 0, 0, 0, 0xA0, 0,
                        0,    0,    0, 0x01, 0,    0,    0,    0, 0x01, 0, 0,    0, 0, 0, 0,    0};
  EXPECT_EQ(module->pipeSetupRecords(), std::vector<Bytes>{record});
  const auto reads = bulkTransfers(0x82);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].requested, 16384u);
  // Every block starts with the FPGA's credit.
  EXPECT_NE(data[0] | data[1] << 8, 0);
}

TEST_F(OpalKellyDeviceTest, APipeReadTakesBlocksOfUpTo16384Bytes) {
  EXPECT_EQ(device.readFromBlockPipeOut(0xA0, 16384, 16384).size(), 16384u);
}

TEST_F(OpalKellyDeviceTest, APipeReadRefusedOrFailedGivesNothing) {
  EXPECT_TRUE(device.readFromBlockPipeOut(0xC0, 1024, 1024).empty());
  EXPECT_TRUE(device.readFromBlockPipeOut(0xA0, 16385, 16385).empty());
  EXPECT_TRUE(device.readFromBlockPipeOut(0xA0, 1024, 1000).empty());
  // Checked before the shortened read below, which does reach the bus and would leave records of
  // its own.
  EXPECT_TRUE(module->transfers().empty());
  // A read that comes up short returns nothing rather than the part that arrived, so a caller
  // never takes a partial read for data.
  module->shortenInTransfers(1024, 1);
  EXPECT_TRUE(device.readFromBlockPipeOut(0xA0, 1024, 2048).empty());
}

// The bytes before the first 0xFF are header and are dropped. Each later byte b becomes 0, b, 0,
// 0, so 0xFF 0x01 turns into eight bytes.
TEST_F(OpalKellyDeviceTest, ABitfileIsLoadedFromItsFirst0xFFWidenedToFourBytesPerByte) {
  EXPECT_EQ(readConfigBytesFromBitFile(writeFile("design.bit", {0x41, 0x42, 0xFF, 0x01})),
            (Bytes{0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(device.configure(writeFile("design.bit", {0x41, 0x42, 0xFF, 0x01})));

  const auto records = module->configurationRecords();
  ASSERT_EQ(records.size(), 1u);
  // The announcement is always compared at its full 4096 bytes, zeros included. Its byte 8 is
  // 0x08, equal to the widened length of two bytes times four.
  Bytes expected(4096, 0);
  const Bytes head = {0x3D, 0x7C, 0x09, 0xBE, 0, 0, 0, 0, 0x08, 0, 0, 0};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(records[0], expected);
  EXPECT_EQ(module->bitstream(), (Bytes{0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(module->configured());
}

TEST_F(OpalKellyDeviceTest, ADeviceMadeWithABitfileLoadsIt) {
  const auto other = bus().plug(std::make_shared<SimOpalKelly>("OKSIM02"));
  // Nothing calls configure here: the constructor alone has to load the file.
  const OpalKellyDevice loaded(openDevice(*other), writeFile("design.bit", {0x41, 0xFF, 0x01}));
  EXPECT_EQ(other->bitstream(), (Bytes{0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(other->configured());
}

// Each vendor request's setup packet: request type, request, value and an
// index that is always 0.
TEST_F(OpalKellyDeviceTest, EveryRequestCarriesItsSetupFromTheTable) {
  // The calls from here on run in the order of the expected table below, and a successful
  // configure comes first.
  ASSERT_TRUE(device.configure(writeFile("design.bit", {0xFF})));
  ASSERT_TRUE(device.updateWireIns());
  ASSERT_TRUE(device.updateWireOuts());
  ASSERT_TRUE(device.writeToBlockPipeIn(0x80, 1024, Bytes(1024, 0)));
  ASSERT_EQ(device.readFromBlockPipeOut(0xA0, 1024, 1024).size(), 1024u);
  std::vector<std::array<int, 5>> setups;
  for (const auto& transfer : module->transfers()) {
    // Endpoint 0 carries the control requests; the bulk transfers have no setup packet to compare.
    if (transfer.endpoint != 0) continue;
    const auto& setup = transfer.setup;
    setups.push_back({setup.requestType, setup.request, setup.value, setup.index, setup.length});
  }
  // The top bit of the request type gives the direction, so only the wire-out fetch, 0xC0, reads
  // from the module. Its 128 bytes are 32 wires of four bytes. The two pipe announcements share
  // request 0xC6 and differ in the value: 0 for a write, 1 for a read.
  EXPECT_EQ(setups, (std::vector<std::array<int, 5>>{{0x40, 0xC0, 1, 0, 4096},
                                                     {0x40, 0xC2, 0, 0, 128},
                                                     {0xC0, 0xC3, 0, 0, 128},
                                                     {0x40, 0xC6, 0, 0, 32},
                                                     {0x40, 0xC6, 1, 0, 32}}));
}

TEST_F(OpalKellyDeviceTest, AMissingBitfileOrOneWithoutBitstreamFailsToConfigure) {
  EXPECT_FALSE(device.configure(files.string() + "/missing.bit"));
  EXPECT_FALSE(device.configure(writeFile("header-only.bit", {0x41, 0x42})));
  EXPECT_TRUE(module->transfers().empty());
}

TEST_F(OpalKellyDeviceTest, ABitstreamChunkThatFailsFailsTheConfiguration) {
  // With 0xFF at the front nothing is skipped, so all 5000 bytes are widened to 20000, which takes
  // two chunks.
  Bytes bitfile(5000, 0x12);
  bitfile[0] = 0xFF;
  // Transfers count from 1: the announcement is the first, so this fails the first chunk. The
  // second is still recorded, hence two bulk transfers below.
  module->failTransfer(2);
  EXPECT_FALSE(device.configure(writeFile("design.bit", bitfile)));
  EXPECT_EQ(bulkTransfers(0x01).size(), 2u);
  // A chunk that failed is no sign of a module that has gone.
  EXPECT_FALSE(device.gone());
}

// A module unplugged before its load is found gone by the load, as it would
// be by any later transfer.
TEST_F(OpalKellyDeviceTest, AModuleUnpluggedBeforeItsLoadIsGoneAfterIt) {
  const std::string bitfile = writeFile("design.bit", {0x41, 0xFF, 0x01});
  // Shows that the device starts out as present, so the later answer comes from the load.
  EXPECT_FALSE(device.gone());
  bus().unplug(*module);
  EXPECT_FALSE(device.configure(bitfile));
  EXPECT_TRUE(device.gone());
}

TEST_F(OpalKellyDeviceTest, AModuleUnpluggedDuringItsBitstreamIsGoneAfterTheLoad) {
  Bytes bitfile(5000, 0x12);
  bitfile[0] = 0xFF;
  // The announcement, then the first of two chunks.
  module->unplugAtTransfer(2);
  EXPECT_FALSE(device.configure(writeFile("design.bit", bitfile)));
  EXPECT_TRUE(device.gone());
}

// Indices 0 and 31 are the ends of the range. Comparing all 32 wires also shows a stray 5 if 32 or
// -1 had landed on another wire.
TEST_F(OpalKellyDeviceTest, WireInsGoOutTogetherAndOutOfRangeIndicesAreIgnored) {
  device.wireInWrite(0, 1);
  device.wireInWrite(31, 0xDEADBEEF);
  device.wireInWrite(32, 5);
  device.wireInWrite(-1, 5);
  EXPECT_TRUE(device.updateWireIns());
  std::array<std::uint32_t, 32> expected{};
  expected[0] = 1;
  expected[31] = 0xDEADBEEF;
  EXPECT_EQ(module->wireIns(), expected);
}

TEST_F(OpalKellyDeviceTest, WireOutsAreReadFromTheLastUpdateOnly) {
  module->setWireOut(32, 0x01020304);
  module->setWireOut(63, 7);
  // The module already holds the value, but reads answer from the last fetched copy, which is zero
  // before the first update.
  EXPECT_EQ(device.wireOutRead(32), 0u);
  EXPECT_TRUE(device.updateWireOuts());
  EXPECT_EQ(device.wireOutRead(32), 0x01020304u);
  EXPECT_EQ(device.wireOutRead(63), 7u);
  // 31 and 64 lie just outside the wire-outs 32 to 63 and read as 0.
  EXPECT_EQ(device.wireOutRead(31), 0u);
  EXPECT_EQ(device.wireOutRead(64), 0u);

  module->setWireOut(32, 9);
  // A fetch that comes up short must leave the earlier copy whole: the wire now holds 9, yet the
  // read still gives 0x01020304.
  module->shortenInTransfers(64, 1);
  EXPECT_FALSE(device.updateWireOuts());
  EXPECT_EQ(device.wireOutRead(32), 0x01020304u);
}

TEST_F(OpalKellyDeviceTest, PacketsTravelThroughTheBlockPipesBothWays) {
  sim::usb::SimEchoModule echo;
  module->fpga().attach(3, echo);
  plexa::Plexa plexa;
  {
    // Declared after the queues it points to and in its own scope, so it is gone before they are.
    plexa::OkReaderWriter<OpalKellyDevice> readerWriter(&device, &plexa.outgoingQueue, &plexa.incomingQueue);
    readerWriter.start();
    for (int i = 0; i < 20; ++i) {
      auto packet = plexa::Plexa::getRawPacketBuffer(3, plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw);
      packet->push_back(static_cast<std::uint8_t>(i), 1);
      packet->prepToSend();
      plexa.sendPacket(std::move(packet));
    }
    std::vector<std::uint8_t> answers;
    // Drains the incoming queue on each poll and hands every buffer back. The assertion also
    // guards the indexing below, which needs 20 answers.
    ASSERT_TRUE(eventually([&] {
      while (auto packet = plexa.incomingQueue.dequeue()) {
        answers.push_back((*packet)->payload[0]);
        plexa::Plexa::putPacketBuffer(std::move(*packet));
      }
      return answers.size() >= 20;
    }));
    for (int i = 0; i < 20; ++i) {
      // The echo answers each byte plus one, so packet 0 returns 1 and packet 19 returns 20;
      // matching by position also proves that the order is kept.
      EXPECT_EQ(answers[static_cast<std::size_t>(i)], i + 1);
    }
    readerWriter.stop();
  }
  EXPECT_EQ(module->fpga().creditViolations(), 0u);
}

}  // namespace
}  // namespace opalkelly
