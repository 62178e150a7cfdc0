// The mother board against a simulated FX3 board, with daughter boards that
// record how the board builds and destroys them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "motherboard/MotherBoard.h"
#include "motherboard/detail/MotherBoardImpl.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"

namespace recording {

// What happened to the daughter boards, in order: "+0" built, "-0" destroyed.
inline std::vector<std::string> lifeEvents;
// Compared with an unsigned index, so -1 lets every daughter board be built.
inline int failAtIndex = -1;

// A daughter board given the board's stream.
class StreamDaughterBoard {
 public:
  StreamDaughterBoard(std::uint8_t index, chipkit::Fx3Stream& stream) : index(index), stream(&stream) {
    // Throws before the entry is recorded. A constructor that throws gets no destructor call, so
    // the failed board leaves neither a "+" nor a "-".
    if (index == failAtIndex) throw std::runtime_error("daughter board failed");
    lifeEvents.push_back("+" + std::to_string(index));
  }
  ~StreamDaughterBoard() {
    // The stream stopped before any daughter board goes.
    lifeEvents.push_back((stream->readerWriter().isRunning() ? "running-" : "-") + std::to_string(index));
  }
  std::uint8_t index;
  // Not owned. The destructor reads it, so the stream must outlive the daughter boards.
  chipkit::Fx3Stream* stream;
};

// A daughter board given the reader/writer and the outgoing queue.
class QueueDaughterBoard {
 public:
  QueueDaughterBoard(std::uint8_t index, plexa::PlexaReaderWriter& readerWriter, plexa::PacketQueue&)
      : index(index) {
    // Starting here means that a mother board with at least one such daughter board streams as
    // soon as it is built, while one with none stays stopped. The tests below choose their board
    // count by this.
    readerWriter.start();
  }
  std::uint8_t index;
};

}  // namespace recording

// Instantiates the class in full for both constructor forms, so members that no test calls are
// compiled as well.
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
    // The record and the failure index are globals shared by all tests, so each test starts by
    // resetting them.
    recording::lifeEvents.clear();
    recording::failAtIndex = -1;
  }

  // The count decides how many daughter boards get built, and the type name returns in the error
  // messages checked below.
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
    // The inner scope destroys the board before the record is read.
    MotherBoard<StreamDaughterBoard> board(info(3));
    // This daughter board does not start the stream itself. With it running, a plain "-0" proves
    // that the mother board stopped it first; otherwise the entry would read "running-0".
    board.startReaderWriter();
    EXPECT_EQ(board.getDaughterBoard(2).index, 2);
    EXPECT_EQ(board.getDaughterBoard(0).index, 0);
  }
  // Destruction goes in index order too, not in reverse.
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
          // Rethrown so that the outer check sees the exception after its text has been compared.
          throw;
        }
      },
      std::runtime_error);
  // Board 0 was complete when board 1 failed, so it alone is recorded, both built and destroyed.
  EXPECT_EQ(recording::lifeEvents, (std::vector<std::string>{"+0", "-0"}));
}

TEST_F(MotherBoardTest, AnIndexBeyondTheDaughterBoardsIsRefused) {
  // The count is itself the first index out of range. With no boards, even index 0 is refused.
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
  // Called after the thread has been stopped. None of these calls needs an assertion, as an
  // exception would fail the test.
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
  // Three bytes are read where two were written; the untouched third reads as 0xFF.
  EXPECT_EQ(board.readFlash(3, 0x10000), (Bytes{0xAB, 0xCD, 0xFF}));
  board.programFpgaFromFlash(0x400100, 7);
  ASSERT_TRUE(simBoard->flashConfiguration().has_value());
}

TEST_F(MotherBoardTest, TheRawStreamReadsWholeBlocksAndRefusesANegativeCount) {
  MotherBoard<QueueDaughterBoard> board(info(0));
  // Without daughter boards nothing has started the stream, so the raw read is allowed. One block
  // is 1024 bytes.
  EXPECT_EQ(board.readPlexaEndpoint(1).size(), 1024u);
  try {
    board.readPlexaEndpoint(-1);
    FAIL() << "a negative block count was read";
  } catch (const std::length_error& error) {
    // The text is the one libstdc++ gives for an oversized vector, and callers get it unchanged.
    EXPECT_STREQ(error.what(), "cannot create std::vector larger than max_size()");
  }
}

TEST_F(MotherBoardTest, ARawWriteTheBoardDoesNotTakeRaises) {
  MotherBoard<QueueDaughterBoard> board(info(0));
  simBoard->failTransfer(1);
  EXPECT_THROW(board.writePlexaEndpoint(Bytes(1024, 0)), std::runtime_error);
}

// The raw stream would take the reader/writer's blocks and share its endpoint
// with the reader/writer thread.
TEST_F(MotherBoardTest, TheRawStreamIsRefusedWhileTheReaderWriterRunsAndServedWhenStopped) {
  // The one daughter board has started the stream, so both raw calls must be refused until it is
  // stopped below. The refusal is a std::logic_error, which sets it apart from a failure of the
  // board.
  MotherBoard<QueueDaughterBoard> board(info(1));
  try {
    board.readPlexaEndpoint(1);
    ADD_FAILURE() << "a read beside the stream was served";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "readPlexaEndpoint needs the reader/writer thread to be stopped.");
  }
  try {
    board.writePlexaEndpoint(Bytes(1024, 0));
    ADD_FAILURE() << "a write beside the stream was served";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "writePlexaEndpoint needs the reader/writer thread to be stopped.");
  }
  board.stopReaderWriter();
  // A block to carry: a stream with nothing to carry waits out its time-out.
  simBoard->fpga().sendToHost(sim::SimPacket{63, sim::Raw, 0, {1, 2, 3, 4}});
  EXPECT_EQ(board.readPlexaEndpoint(1).size(), 1024u);
  EXPECT_NO_THROW(board.writePlexaEndpoint(Bytes(1024, 0)));
}

// How the stream is left before the board goes (stopped by the caller, or
// running until it finds the board gone), and what a raw write then says.
struct GoneBoardCase {
  const char* name;
  bool streaming;
  // Only the raw write depends on the case; both reads report the same failure either way.
  const char* writeFailure;
};

class MotherBoardGoneTest : public MotherBoardTest, public testing::WithParamInterface<GoneBoardCase> {
 protected:
  // Builds the whole message around a failure. At bus 1, address 2, it begins "Board Bus 1 Device
  // 2 Tarsk2DevKit stopped: ".
  std::string named(const std::string& failure) const {
    return "Board Bus " + std::to_string(simBoard->busNumber()) + " Device " +
           std::to_string(simBoard->address()) + " Tarsk2DevKit stopped: " + failure;
  }
};

TEST_P(MotherBoardGoneTest, RawCallsOnAnUnpluggedBoardNameIt) {
  MotherBoard<QueueDaughterBoard> board(info(1));
  if (!GetParam().streaming) board.stopReaderWriter();
  bus().unplug(*simBoard);
  std::string failure;
  // A running stream refuses the raw read with a std::logic_error until it has found the board
  // gone, so that error only means another try. The first std::runtime_error ends the wait and its
  // text is kept.
  ASSERT_TRUE(eventually([&] {
    try {
      board.readPlexaEndpoint(1);
    } catch (const std::logic_error&) {
      // Refused while the stream has yet to find the board gone.
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    return !failure.empty();
  }));
  EXPECT_EQ(failure, named("GPIF read failed: the board has gone"));
  // Made after the first failure was seen, so they show that the board goes on naming itself in
  // later calls and does not report the loss just once.
  const std::vector<std::tuple<const char*, std::function<void()>, std::string>> calls{
      {"readPlexaEndpoint", [&] { board.readPlexaEndpoint(1); }, "GPIF read failed: the board has gone"},
      {"writePlexaEndpoint", [&] { board.writePlexaEndpoint(Bytes(1024, 0)); }, GetParam().writeFailure},
      {"readWrite", [&] { board.readWrite(); }, "GPIF read failed: the board has gone"},
  };
  for (const auto& [name, call, expected] : calls) {
    EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(named(expected)))) << name;
  }
}

// A stream that found the board gone reports its own read; a raw write of a
// stopped stream finds the board gone itself.
INSTANTIATE_TEST_SUITE_P(
    Streams, MotherBoardGoneTest,
    testing::Values(GoneBoardCase{"StoppedByTheCaller", false, "GPIF write failed: the board has gone"},
                    GoneBoardCase{"RunningWhenItWent", true, "GPIF read failed: the board has gone"}),
    [](const testing::TestParamInfo<GoneBoardCase>& info) { return info.param.name; });

// The argument's namespace stays in the name, with its "::" turned into an underscore, so equally
// named daughter boards of different namespaces remain distinct.
TEST(MotherBoardNames, TheRegisteredNameAppendsTheDaughterBoardsSnakeCasedName) {
  EXPECT_EQ(ruvex::registeredName<MotherBoard<StreamDaughterBoard>>(),
            "motherBoard::MotherBoard_recording_stream_daughter_board");
}

TEST(MotherBoardNames, TheMethodsAreReflectedInTheirWireOrder) {
  std::vector<std::string> names;
  // The fold visits the tuple from first to last, so the list shows the registered order. It needs
  // no board, as the table belongs to the type.
  std::apply([&](const auto&... entry) { (names.push_back(entry.name), ...); },
             ruvex::MetaFunctionHolder<MotherBoard<StreamDaughterBoard>>::memberFuncs);
  EXPECT_EQ(names, (std::vector<std::string>{"program_fpga", "reset_fpga", "write_flash", "read_flash",
                                             "erase_flash", "read_plexa_endpoint", "write_plexa_endpoint",
                                             "program_fpga_from_flash", "start_reader_writer",
                                             "stop_reader_writer", "read_write", "get_daughter_board"}));
}

}  // namespace
