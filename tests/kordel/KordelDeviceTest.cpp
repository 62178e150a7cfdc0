#include <functional>
#include <memory>
#include <stdexcept>

#include "kordel/KordelDevice.h"
#include "kordel/KordelPlexaEndpoint.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"

namespace kordel {
namespace {

using sim::usb::ConsoleCapture;
using sim::usb::SimFx3Board;
using Bytes = std::vector<std::uint8_t>;

class KordelDeviceTest : public sim::usb::SimBusTest {
 protected:
  KordelDeviceTest()
      : board(bus().plug(std::make_shared<SimFx3Board>(8))),
        device(std::make_unique<usb::LibUSBDevice>(board->busNumber(), board->address())) {}

  std::vector<std::size_t> chunkSizes(std::uint8_t request, std::uint16_t value) const {
    std::vector<std::size_t> sizes;
    for (const auto& transfer : board->controlTransfers(request)) {
      if (transfer.setup.value == value) {
        sizes.push_back(transfer.setup.length);
      }
    }
    return sizes;
  }

  Bytes setupData(std::uint8_t request) const {
    for (const auto& transfer : board->controlTransfers(request)) {
      if (transfer.setup.value == 1) {
        return transfer.dataOut;
      }
    }
    return {};
  }

  std::shared_ptr<SimFx3Board> board;
  KordelDevice device;
};

TEST_F(KordelDeviceTest, AFlashReadOf4100BytesTakesThreeChunksAndShowsItsProgress) {
  Bytes stored(4100);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<std::uint8_t>(i * 7);
  }
  board->preloadFlash(0x3FFFFB, stored);
  ConsoleCapture console;

  EXPECT_EQ(device.readSpiFlash(4100, 0x3FFFFB), stored);

  EXPECT_EQ(setupData(0xB2), (Bytes{0x04, 0x10, 0x00, 0x00, 0xFB, 0xFF, 0x3F, 0x00}));
  EXPECT_EQ(chunkSizes(0xB2, 0), (std::vector<std::size_t>{2048, 2048, 4}));
  EXPECT_EQ(console.text(),
            "\rReading from flash: 0%\rReading from flash: 49%\rReading from flash: 99%\rReading from flash: "
            "100%\n");
}

TEST_F(KordelDeviceTest, WritingNothingToTheFlashSendsOnlyTheSetup) {
  ConsoleCapture console;
  device.writeSpiFlash({}, 0x300000);
  EXPECT_EQ(setupData(0xB1), (Bytes{0, 0, 0, 0, 0x00, 0x00, 0x30, 0x00}));
  EXPECT_TRUE(chunkSizes(0xB1, 0).empty());
  EXPECT_EQ(console.text(), "\rWriting to flash: 100%\n");
}

TEST_F(KordelDeviceTest, WrittenFlashReadsBackAndARewriteWithoutEraseIsCaught) {
  ConsoleCapture console;
  const Bytes data{1, 2, 3, 4, 5};
  device.writeSpiFlash(data, 0x10000);
  EXPECT_EQ(device.readSpiFlash(5, 0x10000), data);
  EXPECT_EQ(board->flashWritesWithoutErase(), 0u);

  device.writeSpiFlash({0xFE}, 0x10000);
  EXPECT_EQ(board->flashWritesWithoutErase(), 1u);

  device.eraseSpiFlash(1);
  device.writeSpiFlash({0xFE}, 0x10000);
  EXPECT_EQ(board->flashWritesWithoutErase(), 1u);
  EXPECT_EQ(board->flashBytes(0x10000, 2), (Bytes{0xFE, 0xFF}));
}

TEST_F(KordelDeviceTest, AnFpgaBitstreamOf2049BytesGoesInTwoChunksAfterItsLengthTwice) {
  Bytes bitstream(2049, 0x5A);
  device.programFpgaPc(bitstream);
  EXPECT_EQ(setupData(0xC0), (Bytes{0x01, 0x08, 0, 0, 0x01, 0x08, 0, 0}));
  EXPECT_EQ(chunkSizes(0xC0, 0), (std::vector<std::size_t>{2048, 1}));
  EXPECT_EQ(board->fpgaBitstream(), bitstream);
}

TEST_F(KordelDeviceTest, ConfigurationFromFlashSendsTheSecondArgumentPlusFive) {
  device.configFpgaFromFlash(0x400100, 7);
  EXPECT_EQ(setupData(0xC1), (Bytes{0x00, 0x01, 0x40, 0x00, 12, 0, 0, 0}));
  EXPECT_EQ(board->controlTransfers(0xC2).size(), 1u);
}

TEST_F(KordelDeviceTest, TheBoardQueriesReturnTheBytesTheBoardSends) {
  EXPECT_EQ(device.getDaughterBoardChipSetId(), 8);
  board->setBusyPolls(2);
  device.eraseSpiFlash(0);
  EXPECT_EQ(device.requestFx3Status(), 1);
  EXPECT_EQ(device.requestFx3Status(), 1);
  EXPECT_EQ(device.requestFx3Status(), 0);
  device.resetFpgaFromPc();
  EXPECT_EQ(board->fpgaResets(), 1);
}

struct FailureCase {
  const char* operation;
  // Transfers of the operation that go through before the failing one.
  int failingTransfer;
  std::function<void(KordelDevice&)> run;
  const char* message;
};

class KordelRequestFailure : public KordelDeviceTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(KordelRequestFailure, ThrowsTheOperationsMessage) {
  const FailureCase& failure = GetParam();
  board->failTransfer(failure.failingTransfer);
  ConsoleCapture console;
  try {
    failure.run(device);
    FAIL() << failure.operation << " reported success";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), failure.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRequest, KordelRequestFailure,
    testing::Values(
        FailureCase{"flash write setup", 1, [](KordelDevice& d) { d.writeSpiFlash(Bytes(10), 0); },
                    "Program Flash failed 1 : impossibile to send write control transfer"},
        FailureCase{"flash write chunk", 3, [](KordelDevice& d) { d.writeSpiFlash(Bytes(5000), 0); },
                    "Program Flash failed 2: impossibile to send write control transfer"},
        FailureCase{"flash read setup", 1, [](KordelDevice& d) { d.readSpiFlash(10, 0); },
                    "Read Flash failed: impossibile to send write control transfer"},
        FailureCase{"flash read chunk", 2, [](KordelDevice& d) { d.readSpiFlash(10, 0); },
                    "Program Flash failed: impossibile to send read control transfer"},
        FailureCase{"sector erase", 1, [](KordelDevice& d) { d.eraseSpiFlash(4); },
                    "Erase Flash failed: impossible to send write control transfer"},
        FailureCase{"FPGA program setup", 1, [](KordelDevice& d) { d.programFpgaPc(Bytes(10)); },
                    "FPGA PROGRAM: impossible to send write control transfer"},
        FailureCase{"FPGA program chunk", 2, [](KordelDevice& d) { d.programFpgaPc(Bytes(10)); },
                    "Program FPGA failed: impossible to send write control transfer"},
        FailureCase{"FPGA configuration from flash", 1, [](KordelDevice& d) { d.configFpgaFromFlash(1, 2); },
                    "FPGA FLASH: impossible to send write control transfer"},
        FailureCase{"FPGA reset", 1, [](KordelDevice& d) { d.resetFpgaFromPc(); },
                    "Reset FPGA failed: impossible to send write control transfer"},
        FailureCase{"chip-set id", 1, [](KordelDevice& d) { d.getDaughterBoardChipSetId(); },
                    "Get daughter board chip set ID failed: impossible to send read control transfer"},
        FailureCase{"FX3 status", 1, [](KordelDevice& d) { d.requestFx3Status(); },
                    "Get fx3 status failed: impossible to send read control transfer"}),
    [](const testing::TestParamInfo<FailureCase>& info) {
      return sim::usb::testNameOf(info.param.operation);
    });

TEST_F(KordelDeviceTest, AShortFlashChunkIsAFailureNotZeroFilledData) {
  board->preloadFlash(0, Bytes(16, 0x11));
  board->shortenInTransfers(10, 1);
  ConsoleCapture console;
  EXPECT_THROW(device.readSpiFlash(16, 0), std::runtime_error);
}

TEST_F(KordelDeviceTest, AQueryThatGetsNoByteIsAFailureNotZero) {
  board->shortenInTransfers(0, 1);
  EXPECT_THROW(device.requestFx3Status(), std::runtime_error);
}

TEST_F(KordelDeviceTest, TheEndpointAsksFor8192BytesAndReturnsTheWholeBlocksThatCame) {
  boards::common::KordelPlexaEndpoint endpoint(device);
  const Bytes blocks = endpoint.readPlexaEndpoint(8);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.size() % 1024, 0u);
  const auto transfers = board->transfers();
  EXPECT_EQ(transfers.back().endpoint, 0x81);
  EXPECT_EQ(transfers.back().requested, 8192u);
}

TEST_F(KordelDeviceTest, OneFailedStreamTransferIsTriedAgainAndTheStreamGoesOn) {
  boards::common::KordelPlexaEndpoint endpoint(device);
  board->failTransfer(1);
  EXPECT_EQ(endpoint.readPlexaEndpoint(8).size() % 1024, 0u);
  EXPECT_EQ(board->transfers().size(), 2u);
  board->clearTransfers();
  board->failTransfer(1);
  endpoint.writePlexaEndpoint(Bytes(1024));
  const auto transfers = board->transfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[1].dataOut.size(), 1024u);
}

TEST_F(KordelDeviceTest, AFailedGpifTransferItselfIsAnErrorNotZeroBytes) {
  board->failTransfer(1);
  EXPECT_THROW(device.readGpif(1024), std::runtime_error);
  board->failTransfer(1);
  EXPECT_FALSE(device.writeGpif(Bytes(1024)));
}

TEST_F(KordelDeviceTest, AStreamOfABoardThatHasGoneFailsAtOnceAsGone) {
  boards::common::KordelPlexaEndpoint endpoint(device);
  bus().unplug(*board);
  EXPECT_THROW(endpoint.readPlexaEndpoint(8), usb::DeviceGone);
  EXPECT_THROW(endpoint.writePlexaEndpoint(Bytes(1024)), usb::DeviceGone);
}

// Only a transfer that finds the board gone marks it gone, a control request
// as well as the stream; a transfer that merely fails does not.
TEST_F(KordelDeviceTest, ATransferThatFindsTheBoardGoneMarksItGoneForGood) {
  board->failTransfer(1);
  EXPECT_THROW(device.resetFpgaFromPc(), std::runtime_error);
  EXPECT_FALSE(device.gone());
  bus().unplug(*board);
  EXPECT_FALSE(device.gone()) << "nothing asked the board yet";
  EXPECT_THROW(device.resetFpgaFromPc(), std::runtime_error);
  EXPECT_TRUE(device.gone());
}

TEST_F(KordelDeviceTest, AStreamTransferThatFindsTheBoardGoneMarksItGone) {
  bus().unplug(*board);
  EXPECT_THROW(device.readGpif(1024), usb::DeviceGone);
  EXPECT_TRUE(device.gone());
}

TEST_F(KordelDeviceTest, ABlockSplitOverTwoStreamTransfersComesOutWhole) {
  boards::common::KordelPlexaEndpoint endpoint(device);
  board->shortenInTransfers(1000, 1);
  EXPECT_TRUE(endpoint.readPlexaEndpoint(1).empty());
  const Bytes block = endpoint.readPlexaEndpoint(1);
  ASSERT_EQ(block.size(), 1024u);
  const auto transfers = board->transfers();
  EXPECT_EQ(transfers.back().requested, 24u);
}

// The reader/writer's buffer takes each transfer where it is, read after
// read, and a split block still comes out whole.
TEST_F(KordelDeviceTest, TheEndpointReadsIntoTheCallersMemoryReadAfterRead) {
  boards::common::KordelPlexaEndpoint endpoint(device);
  Bytes into;
  endpoint.readPlexaEndpointInto(8, into);
  ASSERT_FALSE(into.empty());
  EXPECT_EQ(into.size() % 1024, 0u);
  const auto* const memory = into.data();
  // A block to carry: a stream with nothing to carry waits out its time-out.
  board->fpga().sendToHost(sim::SimPacket{2, sim::Raw, 0, {1, 2, 3, 4}});
  board->shortenInTransfers(1000, 1);
  endpoint.readPlexaEndpointInto(1, into);
  EXPECT_TRUE(into.empty());
  endpoint.readPlexaEndpointInto(1, into);
  ASSERT_EQ(into.size(), 1024u);
  EXPECT_EQ(into.data(), memory);
  EXPECT_EQ(board->transfers().back().requested, 24u);
}

}  // namespace
}  // namespace kordel
