// An FX3 board from listing to unplugging: opened through the simulated bus,
// its reader/writer exchanging packets with the simulated FPGA, then pulled
// out while streaming, and everything shut down in the order a board uses.
#include <memory>

#include "kordel/KordelDevice.h"
#include "kordel/KordelPlexaEndpoint.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "sim/SimFpga.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimEchoModule.h"
#include "sim/usb/SimFx3Board.h"
#include "usb/Enumerator.h"

namespace kordel {
namespace {

constexpr std::uint8_t EchoModuleId = 2;

std::unique_ptr<plexa::PacketBuffer> packetWith(std::uint8_t first, std::size_t bytes) {
  auto packet = plexa::Plexa::getRawPacketBuffer(EchoModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw);
  for (std::size_t i = 0; i < bytes; ++i) {
    packet->push_back(static_cast<std::uint8_t>(first + i), 1);
  }
  packet->prepToSend();
  return packet;
}

// The members of an FX3 board in the order a board declares them.
struct Board {
  explicit Board(const device::DeviceInfo& info)
      : kordel(std::make_unique<usb::LibUSBDevice>(info.usb_bus_number, info.usb_device_address)),
        endpoint(kordel),
        readerWriter(endpoint, plexa.outgoingQueue, plexa.incomingQueue) {
    auto route = [this](std::unique_ptr<plexa::PacketBuffer> packet) { answers.enqueue(std::move(packet)); };
    readerWriter.getPacketDispatcher()->setDispatchEntryRaw(EchoModuleId, route);
    readerWriter.getPacketDispatcher()->setDispatchEntryEv32(EchoModuleId, route);
  }
  ~Board() {
    endpoint.stopTransfers();
    readerWriter.stop();
  }

  plexa::Plexa plexa;
  plexa::PacketQueue answers;
  KordelDevice kordel;
  boards::common::KordelPlexaEndpoint endpoint;
  plexa::PlexaReaderWriter readerWriter;
};

class KordelEndToEndTest : public sim::usb::SimBusTest {
 protected:
  KordelEndToEndTest() : simBoard(bus().plug(std::make_shared<sim::usb::SimFx3Board>(8, "E2E"))) {
    simBoard->fpga().attach(EchoModuleId, echo);
  }

  std::shared_ptr<sim::usb::SimFx3Board> simBoard;
  sim::usb::SimEchoModule echo;
};

TEST_F(KordelEndToEndTest, ListOpenExchangePacketsUnplugAndShutDown) {
  const auto listed = usb::getDevicesWithVidPid({0x04B4}, {0x5BC1});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].serial_number, "E2E");

  auto board = std::make_unique<Board>(listed[0]);
  EXPECT_EQ(board->kordel.getDaughterBoardChipSetId(), 8);
  EXPECT_FALSE(usb::IsLibUsbDeviceReadyToClaim(listed[0].usb_bus_number, listed[0].usb_device_address));
  board->readerWriter.start();

  constexpr int Packets = 200;
  for (int i = 0; i < Packets; ++i) {
    board->plexa.sendPacket(packetWith(static_cast<std::uint8_t>(i), 1 + i % 40));
    if (i == Packets / 2) {
      // Control requests share the device with the running stream.
      EXPECT_EQ(board->kordel.getDaughterBoardChipSetId(), 8);
    }
  }
  std::vector<std::unique_ptr<plexa::PacketBuffer>> received;
  ASSERT_TRUE(eventually([&] {
    while (auto packet = board->answers.dequeue()) {
      received.push_back(std::move(*packet));
    }
    return received.size() >= Packets;
  }));
  ASSERT_EQ(received.size(), static_cast<std::size_t>(Packets));
  for (int i = 0; i < Packets; ++i) {
    const plexa::PacketBuffer& answer = *received[static_cast<std::size_t>(i)];
    ASSERT_EQ(answer.size, static_cast<std::uint64_t>(1 + i % 40)) << "packet " << i;
    EXPECT_EQ(answer.moduleId(), EchoModuleId);
    EXPECT_EQ(answer.payload[0], static_cast<std::uint8_t>(i + 1)) << "packet " << i;
  }
  EXPECT_EQ(simBoard->fpga().creditViolations(), 0u);
  EXPECT_EQ(simBoard->fpga().protocolErrors(), 0u);

  bus().unplug(*simBoard);
  // The stream's next transfer finds the board gone and ends the reader/writer
  // thread, which keeps the reason for the board to report.
  EXPECT_TRUE(eventually([&] { return !board->readerWriter.isRunning(); }));
  EXPECT_EQ(board->readerWriter.getFailure(), "GPIF read failed: the board has gone");
  EXPECT_THROW(board->kordel.getDaughterBoardChipSetId(), std::runtime_error);
  board.reset();
  EXPECT_TRUE(usb::getDevicesWithVidPid({0x04B4}, {0x5BC1}).empty());
}

TEST_F(KordelEndToEndTest, OneFailedTransferOnTheStreamLosesNoPacket) {
  const auto listed = usb::getDevicesWithVidPid({0x04B4}, {0x5BC1});
  ASSERT_EQ(listed.size(), 1u);
  Board board(listed[0]);
  board.readerWriter.start();
  constexpr int Packets = 40;
  for (int i = 0; i < Packets; ++i) {
    if (i == Packets / 2) {
      // The next stream transfer (read or write, whichever comes first) fails.
      simBoard->failTransfer(1);
    }
    board.plexa.sendPacket(packetWith(static_cast<std::uint8_t>(i), 8));
  }
  std::vector<std::unique_ptr<plexa::PacketBuffer>> received;
  ASSERT_TRUE(eventually([&] {
    while (auto packet = board.answers.dequeue()) {
      received.push_back(std::move(*packet));
    }
    return received.size() >= Packets;
  }));
  ASSERT_EQ(received.size(), static_cast<std::size_t>(Packets));
  for (int i = 0; i < Packets; ++i) {
    EXPECT_EQ(received[static_cast<std::size_t>(i)]->payload[0], static_cast<std::uint8_t>(i + 1))
        << "packet " << i;
  }
  EXPECT_TRUE(board.readerWriter.isRunning());
  EXPECT_TRUE(board.readerWriter.getFailure().empty());
  EXPECT_EQ(simBoard->fpga().protocolErrors(), 0u);
}

TEST_F(KordelEndToEndTest, StoppingOnASilentBoardCancelsThePendingRead) {
  simBoard->fpga().setSilent(true);
  const auto listed = usb::getDevicesWithVidPid({0x04B4}, {0x5BC1});
  ASSERT_EQ(listed.size(), 1u);
  Board board(listed[0]);
  board.readerWriter.start();
  ASSERT_TRUE(
      eventually([&] { return !simBoard->controlTransfers(0).empty() || !simBoard->transfers().empty(); }));
  board.endpoint.stopTransfers();
  board.readerWriter.stop();
  EXPECT_FALSE(board.readerWriter.isRunning());
  const auto transfers = simBoard->transfers();
  EXPECT_EQ(transfers.back().endpoint, 0x81);
}

}  // namespace
}  // namespace kordel
