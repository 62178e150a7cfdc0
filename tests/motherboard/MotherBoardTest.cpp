// The mother board against a simulated FX3 board, with daughter boards that
// record how the board builds and destroys them.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "motherboard/MotherBoard.h"
#include "motherboard/detail/MotherBoardImpl.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"

namespace recording {

// What happened to the daughter boards, in order: "+0" built, "-0" destroyed.
inline std::vector<std::string> lifeEvents;
inline int failAtIndex = -1;

// A daughter board given the board's stream.
class StreamDaughterBoard {
 public:
  StreamDaughterBoard(std::uint8_t index, chipkit::Fx3Stream& stream) : index(index), stream(&stream) {
    if (index == failAtIndex) throw std::runtime_error("daughter board failed");
    lifeEvents.push_back("+" + std::to_string(index));
  }
  ~StreamDaughterBoard() {
    // The stream stopped before any daughter board goes.
    lifeEvents.push_back((stream->readerWriter().isRunning() ? "running-" : "-") + std::to_string(index));
  }
  std::uint8_t index;
  chipkit::Fx3Stream* stream;
};

// A daughter board given the reader/writer and the outgoing queue.
class QueueDaughterBoard {
 public:
  QueueDaughterBoard(std::uint8_t index, plexa::PlexaReaderWriter& readerWriter, plexa::PacketQueue&)
      : index(index) {
    readerWriter.start();
  }
  std::uint8_t index;
};

}  // namespace recording

template class motherBoard::MotherBoard<recording::StreamDaughterBoard>;
template class motherBoard::MotherBoard<recording::QueueDaughterBoard>;

namespace {

using motherBoard::MotherBoard;
using recording::QueueDaughterBoard;
using recording::StreamDaughterBoard;
using Bytes = std::vector<std::uint8_t>;

class MotherBoardTest : public sim::usb::SimBusTest {
 protected:
  MotherBoardTest() : simBoard(bus().plug(std::make_shared<sim::usb::SimFx3Board>(4, "MBSIM01", 0x5BC2))) {
    recording::lifeEvents.clear();
    recording::failAtIndex = -1;
  }

  device::DeviceInfo info(int daughterBoards) const {
    device::DeviceInfo description;
    description.usb_bus_number = simBoard->busNumber();
    description.usb_device_address = simBoard->address();
    description.device_type_name = "Tarsk2DevKit";
    description.daughter_board_num = daughterBoards;
    return description;
  }

  std::shared_ptr<sim::usb::SimFx3Board> simBoard;
};

TEST_F(MotherBoardTest, BuildsTheDaughterBoardsInIndexOrderAndDestroysThemAfterStoppingTheStream) {
  {
    MotherBoard<StreamDaughterBoard> board(info(3));
    board.startReaderWriter();
    EXPECT_EQ(board.getDaughterBoard(2).index, 2);
    EXPECT_EQ(board.getDaughterBoard(0).index, 0);
  }
  EXPECT_EQ(recording::lifeEvents, (std::vector<std::string>{"+0", "+1", "+2", "-0", "-1", "-2"}));
}

TEST_F(MotherBoardTest, ADaughterBoardThatFailsDestroysTheOnesBuiltAndPropagates) {
  recording::failAtIndex = 1;
  EXPECT_THROW(
      {
        try {
          MotherBoard<StreamDaughterBoard> board(info(2));
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "daughter board failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(recording::lifeEvents, (std::vector<std::string>{"+0", "-0"}));
}

TEST_F(MotherBoardTest, AnIndexBeyondTheDaughterBoardsIsRefused) {
  for (const int count : {0, 1}) {
    MotherBoard<QueueDaughterBoard> board(info(count));
    try {
      board.getDaughterBoard(static_cast<std::uint8_t>(count));
      FAIL() << "index " << count << " of " << count << " boards accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Daughter board id exceeds the limit.");
    }
  }
}

TEST_F(MotherBoardTest, ADaughterBoardOfTheQueueFormIsStoppedWithTheBoard) {
  MotherBoard<QueueDaughterBoard> board(info(1));
  EXPECT_EQ(board.getDaughterBoard(0).index, 0);
  // The stream runs; stopping it twice and starting it again works.
  board.stopReaderWriter();
  board.stopReaderWriter();
  board.startReaderWriter();
  board.stopReaderWriter();
  board.readWrite();
}

TEST_F(MotherBoardTest, TheFx3OperationsReachTheBoard) {
  MotherBoard<QueueDaughterBoard> board(info(0));
  sim::usb::ConsoleCapture console;
  const Bytes bitstream{1, 2, 3, 4, 5};
  board.programFpga(bitstream);
  EXPECT_EQ(simBoard->fpgaBitstream(), bitstream);
  board.resetFpga();
  EXPECT_EQ(simBoard->fpgaResets(), 1);
  board.eraseFlash(1);
  EXPECT_EQ(simBoard->erasedSectors(), (std::vector<std::size_t>{1}));
  board.writeFlash({0xAB, 0xCD}, 0x10000);
  EXPECT_EQ(board.readFlash(3, 0x10000), (Bytes{0xAB, 0xCD, 0xFF}));
  board.programFpgaFromFlash(0x400100, 7);
  ASSERT_TRUE(simBoard->flashConfiguration().has_value());
}

TEST_F(MotherBoardTest, TheRawStreamReadsWholeBlocksAndRefusesANegativeCount) {
  MotherBoard<QueueDaughterBoard> board(info(0));
  EXPECT_EQ(board.readPlexaEndpoint(1).size(), 1024u);
  try {
    board.readPlexaEndpoint(-1);
    FAIL() << "a negative block count was read";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "cannot create std::vector larger than max_size()");
  }
}

TEST_F(MotherBoardTest, ARawWriteTheBoardDoesNotTakeRaises) {
  MotherBoard<QueueDaughterBoard> board(info(0));
  simBoard->failTransfer(1);
  EXPECT_THROW(board.writePlexaEndpoint(Bytes(1024, 0)), std::runtime_error);
}

TEST(MotherBoardNames, TheRegisteredNameAppendsTheDaughterBoardsSnakeCasedName) {
  EXPECT_EQ(ruvex::registeredName<MotherBoard<StreamDaughterBoard>>(),
            "motherBoard::MotherBoard_recording_stream_daughter_board");
}

TEST(MotherBoardNames, TheMethodsAreReflectedInTheirWireOrder) {
  std::vector<std::string> names;
  std::apply([&](const auto&... entry) { (names.push_back(entry.name), ...); },
             ruvex::MetaFunctionHolder<MotherBoard<StreamDaughterBoard>>::memberFuncs);
  EXPECT_EQ(names, (std::vector<std::string>{"program_fpga", "reset_fpga", "write_flash", "read_flash",
                                             "erase_flash", "read_plexa_endpoint", "write_plexa_endpoint",
                                             "program_fpga_from_flash", "start_reader_writer",
                                             "stop_reader_writer", "read_write", "get_daughter_board"}));
}

}  // namespace
