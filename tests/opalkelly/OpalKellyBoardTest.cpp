// The bring-up and gone-board checks that every Opal Kelly board shares,
// against a simulated module on the simulated USB bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "opalkelly/OpalKellyBoard.h"
#include "plexa/Plexa.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimOpalKelly.h"
#include "support/CapturedLog.h"

namespace opalkelly {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t SendWireIns = 0xC2;
constexpr std::uint8_t FetchWireOuts = 0xC3;

// A module that stalls every control request with one code while asked to:
// one that stopped answering its wire-ins, or its wire-outs.
class StallingModule : public sim::usb::SimOpalKelly {
 public:
  std::atomic<int> stalledRequest{-1};

 protected:
  sim::usb::TransferAnswer control(const sim::usb::ControlSetup& setup, const std::uint8_t* dataOut,
                                   std::uint8_t* dataIn) override {
    if (setup.request == stalledRequest) return sim::usb::TransferAnswer::stall();
    return SimOpalKelly::control(setup, dataOut, dataIn);
  }
};

// The base with its protected operations opened to the test.
class Board : public OpalKellyBoard {
 public:
  Board(std::unique_ptr<OpalKellyDevice> device, const BringUp& bringUp)
      : OpalKellyBoard("Test Board", std::make_unique<plexa::Plexa>(), std::move(device), bringUp) {}

  using OpalKellyBoard::assertAlive;
  using OpalKellyBoard::assertAnswering;
  using OpalKellyBoard::assertConfigured;
  using OpalKellyBoard::bringUpFpga;
  using OpalKellyBoard::pulseReset;
  bool streaming() const { return readerWriter.isRunning(); }
};

constexpr OpalKellyBoard::BringUp Quick{microseconds(0), microseconds(0), 3, microseconds(2000)};
const char* const Gone = "Board Test Board does not answer: it has gone";
const char* const NotConfigured = "Board Test Board is not configured: its FPGA load failed";

// The lines the board base logs, as "priority message", while it lives.
struct BoardLog : testsupport::CapturedLog {
  BoardLog() : CapturedLog("opalkelly::OpalKellyBoard") {}
};

class OpalKellyBoardTest : public sim::usb::SimBusTest {
 protected:
  explicit OpalKellyBoardTest(const OpalKellyBoard::BringUp& bringUp = Quick)
      : module(bus().plug(std::make_shared<StallingModule>())),
        board(std::make_unique<OpalKellyDevice>(
                  std::make_unique<usb::LibUSBDevice>(module->busNumber(), module->address()), ""),
              bringUp) {}

  std::string design() { return writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02}); }

  // The values of wire-in 0 the module was sent, in order.
  std::vector<std::uint8_t> wireInZeroSends() const {
    std::vector<std::uint8_t> values;
    for (const auto& transfer : module->controlTransfers(SendWireIns))
      values.push_back(transfer.dataOut.at(0));
    return values;
  }

  std::shared_ptr<StallingModule> module;
  Board board;
};

class OpalKellyBoardStartTest : public OpalKellyBoardTest, public testing::WithParamInterface<bool> {};

TEST_P(OpalKellyBoardStartTest, ABringUpLoadsTheDesignPulsesTheResetOnceAndStartsTheStreamIfAsked) {
  EXPECT_TRUE(board.bringUpFpga(design(), GetParam()));
  EXPECT_TRUE(module->configured());
  EXPECT_EQ(module->bitstream(), (Bytes{0, 0xFF, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0}));
  EXPECT_EQ(wireInZeroSends(), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(board.streaming(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(StartOrNot, OpalKellyBoardStartTest, testing::Bool());

TEST_F(OpalKellyBoardTest, ABitfileThatDoesNotLoadLeavesTheWireInsAndTheStreamAlone) {
  EXPECT_FALSE(board.bringUpFpga(writeFile("empty.bit", {0x41}), true));
  EXPECT_TRUE(wireInZeroSends().empty());
  EXPECT_FALSE(board.streaming());
  EXPECT_NO_THROW(board.assertAlive());
}

TEST_F(OpalKellyBoardTest, APulseWhoseSendFailedIsGivenAgain) {
  // The announcement and the one chunk go first; the third transfer is the
  // pulse's low send.
  module->failTransfer(3);
  EXPECT_TRUE(board.bringUpFpga(design(), true));
  EXPECT_EQ(wireInZeroSends(), (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_TRUE(board.streaming());
}

class SlowRetryBoardTest : public OpalKellyBoardTest {
 protected:
  SlowRetryBoardTest() : OpalKellyBoardTest({microseconds(0), microseconds(0), 3, milliseconds(700)}) {}
};

TEST_F(SlowRetryBoardTest, AModuleThatStopsAnsweringItsWireInsIsPulsedTheBoundedNumberOfTimes) {
  module->stalledRequest = SendWireIns;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(board.bringUpFpga(design(), true));
  // The load's own second, then three pulses, each ending at its low send,
  // with a pause of 700 ms before each but the first.
  EXPECT_EQ(wireInZeroSends(), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(2400));
  EXPECT_FALSE(board.streaming());
}

class PatientBoardTest : public OpalKellyBoardTest {
 protected:
  PatientBoardTest() : OpalKellyBoardTest({microseconds(0), microseconds(0), 5, std::chrono::seconds(3)}) {}
};

TEST_F(PatientBoardTest, AModuleThatGoesAfterItsLoadIsNotPulsedAgain) {
  // Gone at the first pulse's low send: the pauses of 3 s before the next
  // pulses are not kept, only the load's own second.
  module->unplugAtTransfer(3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(board.bringUpFpga(design(), true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2900));
  EXPECT_THAT([&] { board.assertAlive(); }, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
}

// Writes to a board unplugged before its stream ever ran would wait for a
// stream that cannot start: the failed load marks it gone, and every check
// raises the error that names the board.
TEST_F(OpalKellyBoardTest, ABoardUnpluggedBeforeItsLoadIsGoneForEveryCheck) {
  const std::string bitfile = design();
  bus().unplug(*module);
  EXPECT_FALSE(board.bringUpFpga(bitfile, true));
  EXPECT_FALSE(board.streaming());
  EXPECT_THAT([&] { board.assertAlive(); }, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
  EXPECT_THAT([&] { board.assertAnswering(); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
}

TEST_F(OpalKellyBoardTest, OnlyTheCheckThatAsksFindsABoardUnpluggedBeforeAnyTransfer) {
  bus().unplug(*module);
  EXPECT_NO_THROW(board.assertAlive());
  EXPECT_THAT([&] { board.assertAnswering(); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
  // Known gone now, for the check that asks nothing too.
  EXPECT_THAT([&] { board.assertAlive(); }, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
}

// A wire-out fetch that fails while the module is there says nothing of a
// board that has gone: the stream goes on and no call is refused.
TEST_F(OpalKellyBoardTest, AWireOutFetchThatFailsNeitherEndsTheStreamNorRaises) {
  ASSERT_TRUE(board.bringUpFpga(design(), true));
  module->stalledRequest = FetchWireOuts;
  EXPECT_NO_THROW(board.assertAnswering());
  EXPECT_NO_THROW(board.assertAnswering());
  EXPECT_TRUE(board.streaming());
  module->stalledRequest = -1;
  EXPECT_NO_THROW(board.assertAnswering());
}

TEST_F(OpalKellyBoardTest, AStreamThatEndsOnAnUnplugNamesTheBoardAndWhy) {
  ASSERT_TRUE(board.bringUpFpga(design(), true));
  bus().unplug(*module);
  std::string failure;
  ASSERT_TRUE(eventually([&] {
    try {
      board.assertAlive();
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    return !failure.empty();
  }));
  EXPECT_EQ(failure, "Board Test Board stopped: Block pipe read failed: the board has gone");
  // The stream keeps its reason before its thread ends, so the end may come
  // a moment after the reason can be read.
  EXPECT_TRUE(eventually([&] { return !board.streaming(); }));
}

// A bring-up that fails says why in an error line naming the board and the
// file, and the board is not configured until one succeeds.
struct LoadFailure {
  const char* what;
  std::vector<std::uint8_t> bytes;  // empty: no file is written
  bool unplug;
  const char* reason;
  bool directory = false;  // the path names a directory
};

class OpalKellyBoardLoadFailureTest : public OpalKellyBoardTest,
                                      public testing::WithParamInterface<LoadFailure> {};

TEST_P(OpalKellyBoardLoadFailureTest, AFailedLoadLogsTheBoardTheFileAndWhyAndLeavesTheBoardNotConfigured) {
  const LoadFailure& failure = GetParam();
  std::string path = failure.bytes.empty() ? writeFile("present.bit", {0x41}) + ".missing"
                                           : writeFile("design.bit", failure.bytes);
  if (failure.directory) path = std::filesystem::path(path).parent_path().string();
  if (failure.unplug) bus().unplug(*module);
  BoardLog log;
  EXPECT_FALSE(board.bringUpFpga(path, true));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Board Test Board: loading the FPGA from " + path +
                                                   " failed: " + failure.reason}));
  EXPECT_THAT([&] { board.assertConfigured(); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq(NotConfigured)));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, OpalKellyBoardLoadFailureTest,
    testing::Values(LoadFailure{"Missing", {}, false, "the file cannot be read"},
                    LoadFailure{"Directory", {0x41}, false, "the file cannot be read", true},
                    LoadFailure{"NoBitstream", {0x41}, false, "the file holds no bitstream"},
                    LoadFailure{"Gone", {0x41, 0xFF, 0x01}, true, "the board does not answer: it has gone"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(OpalKellyBoardTest, ABoardIsConfiguredBeforeItsFirstBringUpAndAgainAfterOneThatSucceeds) {
  EXPECT_NO_THROW(board.assertConfigured());
  EXPECT_FALSE(board.bringUpFpga(writeFile("empty.bit", {0x41}), true));
  EXPECT_THROW(board.assertConfigured(), std::runtime_error);
  EXPECT_TRUE(board.bringUpFpga(design(), true));
  EXPECT_NO_THROW(board.assertConfigured());
}

TEST_F(OpalKellyBoardTest, AResetPulseThatFailsEveryTimeIsLoggedNamingTheBoardAndTheFile) {
  module->stalledRequest = SendWireIns;
  const std::string path = design();
  BoardLog log;
  EXPECT_FALSE(board.bringUpFpga(path, true));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Board Test Board: the reset pulse after loading " +
                                                   path + " failed 3 times"}));
  EXPECT_THROW(board.assertConfigured(), std::runtime_error);
}

// A pulse asked for on a board that has gone names it instead of answering
// false as for a pulse the board did not take.
TEST_F(OpalKellyBoardTest, AResetPulseOnABoardThatHasGoneNamesTheBoard) {
  ASSERT_TRUE(board.bringUpFpga(design(), false));
  module->stalledRequest = SendWireIns;
  EXPECT_FALSE(board.pulseReset());
  module->stalledRequest = -1;
  EXPECT_TRUE(board.pulseReset());
  bus().unplug(*module);
  EXPECT_THAT([&] { board.pulseReset(); }, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(Gone)));
}

TEST(OpalKellyBoardWithoutModuleTest, LoadsAndPulsesNothingAndRaisesNothing) {
  Board board(nullptr, Quick);
  EXPECT_FALSE(board.bringUpFpga("design.bit", true));
  EXPECT_FALSE(board.pulseReset());
  EXPECT_FALSE(board.streaming());
  EXPECT_NO_THROW(board.assertAnswering());
}

}  // namespace
}  // namespace opalkelly
