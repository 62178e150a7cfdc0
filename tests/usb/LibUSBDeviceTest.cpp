// The blocking transfers over libusb's asynchronous ones, against a simulated
// FX3 board whose vendor requests serve as ordinary control transfers.
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace usb {
namespace {

using sim::usb::SimFx3Board;

// The fields are request type, request, value and index; the length follows from the range handed
// to the call. Type 0xC0 is a vendor request that reads from the device, 0x40 one that writes to
// it.
constexpr USBSetupPacket ChipSetIdRequest{0xC0, 0xA0, 1, 0};
constexpr USBSetupPacket EraseSector3{0x40, 0xB0, 1, 3};
// A flash read takes two transfers of the same request 0xB2: a write that says how much to read
// and from where, then a read that fetches the bytes.
constexpr USBSetupPacket FlashReadSetup{0x40, 0xB2, 1, 0};
constexpr USBSetupPacket FlashReadData{0xC0, 0xB2, 0, 0};
// Short, so that the cases that must run into a time-out stay quick.
constexpr int ShortTimeoutMs = 20;

// Gives each case one board, plugged but not yet opened, so that a case can set open errors or a
// kernel driver first. Opening logs no transfer, which is why cases can count transfers from zero.
class LibUSBDeviceTest : public sim::usb::SimBusTest {
 protected:
  LibUSBDeviceTest() : board(bus().plug(std::make_shared<SimFx3Board>(8))) {}

  // Finds the board by bus and address and throws std::runtime_error on failure. Each call makes a
  // separate device, so a second one fails while the first is alive.
  std::unique_ptr<LibUSBDevice> open() {
    return std::make_unique<LibUSBDevice>(board->busNumber(), board->address());
  }

  // Resets the answer to a single zero byte first, so that a value left by an earlier read cannot
  // pass for a new one. Success is therefore a count of 1, and the byte is the 8 the board was
  // built with.
  int readChipSetId(LibUSBDevice& device, std::vector<std::uint8_t>& answer, int timeoutMs = 2000) {
    answer.assign(1, 0);
    return device.controlRead(ChipSetIdRequest, answer.begin(), answer.end(), timeoutMs);
  }

  // A read of the FPGA stream that stays pending: the FPGA is silent.
  std::future<int> startPendingStreamRead(LibUSBDevice& device) {
    // Silence comes first: otherwise the read could complete at once with the FPGA's credit.
    board->fpga().setSilent(true);
    // The thread uses the device and `blocks` by reference. The device must outlive the future,
    // and `blocks` must be left alone until the read has ended.
    auto read = std::async(std::launch::async,
                           [&] { return device.bulkRead(0x81, blocks.begin(), blocks.end(), 2000); });
    // Returning only once the board has logged the transfer lets callers act on a read that is
    // truly submitted. An ASSERT cannot stand here, because it returns without a value.
    EXPECT_TRUE(eventually([&] { return !board->transfers().empty(); }));
    return read;
  }

  std::shared_ptr<SimFx3Board> board;
  // Room for eight blocks of 1024 bytes, while the FPGA's credit alone fills just one.
  std::vector<std::uint8_t> blocks = std::vector<std::uint8_t>(8192, 0);
};

TEST_F(LibUSBDeviceTest, OpeningAnAddressWithoutDeviceFailsWithDeviceNotFound) {
  try {
    // The fixture plugs a single board, so the next address is free.
    LibUSBDevice device(board->busNumber(), board->address() + 1);
    FAIL() << "opened a device that is not there";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Device not found");
  }
}

TEST_F(LibUSBDeviceTest, ADeviceThisProcessHoldsOpenFailsToClaimAndIsNotReady) {
  EXPECT_TRUE(IsLibUsbDeviceReadyToClaim(board->busNumber(), board->address()));
  {
    // The scope matters: leaving it destroys the device, which must release the interface for the
    // last check to find the board ready again.
    auto first = open();
    EXPECT_FALSE(IsLibUsbDeviceReadyToClaim(board->busNumber(), board->address()));
    try {
      open();
      FAIL() << "claimed an interface twice";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Error claiming interface");
    }
  }
  EXPECT_TRUE(IsLibUsbDeviceReadyToClaim(board->busNumber(), board->address()));
}

TEST_F(LibUSBDeviceTest, AnOpenErrorNamesLibusbsCode) {
  board->setOpenError(LIBUSB_ERROR_ACCESS);
  // The inner catch checks the text and throws again, so that the outer check still sees the type
  // and also fails if nothing was thrown. The -3 is the value of LIBUSB_ERROR_ACCESS.
  EXPECT_THROW(
      try { open(); } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "libusb_open returned error -3 opening device");
        throw;
      },
      std::runtime_error);
  EXPECT_FALSE(IsLibUsbDeviceReadyToClaim(board->busNumber(), board->address()));
}

TEST_F(LibUSBDeviceTest, OpeningDetachesAnActiveKernelDriver) {
  // An interface that a kernel driver holds cannot be claimed, so opening has to detach the driver
  // before it claims.
  board->setKernelDriverActive(true);
  auto device = open();
  EXPECT_FALSE(board->kernelDriverActive());
}

TEST_F(LibUSBDeviceTest, AControlWriteWithoutDataSendsASetupOfLengthZero) {
  auto device = open();
  const std::vector<std::uint8_t> none;
  // The 0 is a count of data bytes and means success here; failures are negative.
  EXPECT_EQ(device->controlWrite(EraseSector3, none.begin(), none.end(), 2000), 0);
  const auto erases = board->controlTransfers(0xB0);
  ASSERT_EQ(erases.size(), 1u);
  EXPECT_EQ(erases[0].setup.requestType, 0x40);
  EXPECT_EQ(erases[0].setup.value, 1);
  EXPECT_EQ(erases[0].setup.index, 3);
  EXPECT_EQ(erases[0].setup.length, 0);
  EXPECT_EQ(board->erasedSectors(), std::vector<std::size_t>{3});
}

TEST_F(LibUSBDeviceTest, AShortControlReadReturnsItsCountAndChangesOnlyThoseBytes) {
  board->preloadFlash(0x100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  auto device = open();
  // Two little-endian 32-bit words: the count 8, then the address 0x100, whose bytes are 00 01 00
  // 00.
  const std::vector<std::uint8_t> setup{8, 0, 0, 0, 0x00, 0x01, 0, 0};
  ASSERT_EQ(device->controlWrite(FlashReadSetup, setup.begin(), setup.end(), 2000), 8);
  // Set after the setup write, just before the read it is meant for, which then delivers three of
  // the eight bytes asked for.
  board->shortenInTransfers(3, 1);
  // 0xEE does not occur in the flash data, so a byte that still holds it was not written.
  std::vector<std::uint8_t> answer(8, 0xEE);
  EXPECT_EQ(device->controlRead(FlashReadData, answer.begin(), answer.end(), 2000), 3);
  EXPECT_EQ(answer, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(LibUSBDeviceTest, ATimedOutRequestIsSubmittedAgainAndReturnsTheLateAnswer) {
  auto device = open();
  // Two submissions run into their 20 ms and the third is answered, which makes the three logged
  // transfers expected below.
  board->leaveUnanswered(2);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer, ShortTimeoutMs), 1);
  EXPECT_EQ(answer[0], 8);
  EXPECT_EQ(board->controlTransfers(0xA0).size(), 3u);
}

TEST_F(LibUSBDeviceTest, ARequestThatNeverGetsAnAnswerFailsAfterItsLastSubmission) {
  auto device = open();
  // 1000 is meant to lie far above the limit on submissions, so that the limit ends the call and
  // not an answer.
  board->leaveUnanswered(1000);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer, ShortTimeoutMs), -1);
  EXPECT_EQ(board->controlTransfers(0xA0).size(),
            static_cast<std::size_t>(LibUSBDevice::MaxTimedOutSubmissions));
}

TEST_F(LibUSBDeviceTest, AStreamReadWithoutDataEndsAfterItsTimeOutWithNothing) {
  board->fpga().setSilent(true);
  auto device = open();
  std::vector<std::uint8_t> blocks(1024, 0xEE);
  // With OnTimeout::Return a time-out is a normal end: the call gives 0 bytes and not the -1 of a
  // control request that runs out of submissions.
  EXPECT_EQ(device->bulkRead(0x81, blocks.begin(), blocks.end(), ShortTimeoutMs, OnTimeout::Return), 0);
  EXPECT_EQ(blocks, std::vector<std::uint8_t>(1024, 0xEE));
}

TEST_F(LibUSBDeviceTest, AnUnknownRequestStalls) {
  auto device = open();
  std::vector<std::uint8_t> answer(4, 0);
  // The board serves no request 0x77. A stall comes back as -1 and is not thrown.
  EXPECT_EQ(device->controlRead({0xC0, 0x77, 0, 0}, answer.begin(), answer.end(), 2000), -1);
}

TEST_F(LibUSBDeviceTest, TheNthTransferFailsAndTheOthersGoThrough) {
  auto device = open();
  // Opening logs nothing, so transfer 2 is the second read below. Its -1 shows that a failed
  // transfer, unlike a timed-out one, is not submitted again, and the third read shows that the
  // failure does not stick to the device.
  board->failTransfer(2);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer), 1);
  EXPECT_EQ(readChipSetId(*device, answer), -1);
  EXPECT_EQ(readChipSetId(*device, answer), 1);
}

// A long run keeps only the latest transfers of the simulated device, so that
// what it measures is the host, but it still counts all of them.
TEST_F(LibUSBDeviceTest, TheSimulatedDeviceKeepsItsLatestTransfersAndCountsAll) {
  auto device = open();
  // 100 more than the log holds: the count must reach all of them while the log stays at its
  // limit.
  const std::size_t calls = SimFx3Board::MaxLoggedTransfers + 100;
  std::vector<std::uint8_t> answer;
  for (std::size_t call = 0; call < calls; ++call) {
    ASSERT_EQ(readChipSetId(*device, answer), 1);
  }
  EXPECT_EQ(board->transferCount(), calls);
  EXPECT_EQ(board->transfers().size(), SimFx3Board::MaxLoggedTransfers);
  EXPECT_EQ(board->controlTransfers(0xA0).size(), SimFx3Board::MaxLoggedTransfers);
  const std::vector<std::uint8_t> none;
  EXPECT_EQ(device->controlWrite(EraseSector3, none.begin(), none.end(), 2000), 0);
  // The log is full by now, so the erase at its end shows that the oldest entries make way and new
  // ones are not turned away.
  EXPECT_EQ(board->transfers().back().setup.request, 0xB0);
  board->clearTransfers();
  EXPECT_EQ(board->transferCount(), 0u);
  EXPECT_TRUE(board->transfers().empty());
}

TEST_F(LibUSBDeviceTest, UnplugDuringAPendingBulkReadEndsTheCallWithNoDevice) {
  auto device = open();
  auto read = startPendingStreamRead(*device);
  // The helper returned only after the submission, so this unplugs the board under a pending
  // transfer and not before it.
  bus().unplug(*board);
  EXPECT_EQ(read.get(), LibUSBDevice::NoDevice);
}

TEST_F(LibUSBDeviceTest, ADeviceUnpluggedAsATransferIsSubmittedEndsItAndRefusesTheNext) {
  auto device = open();
  // The second read is submitted and then ends, while the third is refused at its submission. Both
  // paths must give the same code.
  board->unplugAtTransfer(2);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer), 1);
  EXPECT_EQ(readChipSetId(*device, answer), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(readChipSetId(*device, answer), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_FALSE(IsLibUsbDeviceReadyToClaim(board->busNumber(), board->address()));
}

TEST_F(LibUSBDeviceTest, AControlRangeLongerThanASetupCanDescribeIsRefusedWithoutThrowing) {
  auto device = open();
  // The length field of a setup packet has 16 bits, so 65535 is the most it can describe; 65536
  // would wrap round to 0.
  const std::vector<std::uint8_t> tooLong(65536, 0);
  EXPECT_EQ(device->controlWrite({0x40, 0xB1, 0, 0}, tooLong.begin(), tooLong.end(), 2000),
            LIBUSB_ERROR_INVALID_PARAM);
  EXPECT_TRUE(board->transfers().empty());
}

TEST_F(LibUSBDeviceTest, ADeviceHasGoneOnceUnpluggedWhichAStatusRequestFindsOutWhenNoTransferDid) {
  auto device = open();
  // The number of transfers before the call is the baseline that shows hasGone() sent exactly one
  // request.
  const auto submitted = board->transfers().size();
  EXPECT_FALSE(device->hasGone());
  ASSERT_EQ(board->transfers().size(), submitted + 1) << "the attached device was asked";
  EXPECT_EQ(board->transfers().back().setup.requestType, 0x80) << "a standard request to the device";
  EXPECT_EQ(board->transfers().back().setup.request, 0x00) << "GET_STATUS";
  // Only a missing device counts as gone. The board's stall proves that something is still there
  // to answer.
  EXPECT_FALSE(device->hasGone()) << "a stalled status request is an answer";

  bus().unplug(*board);
  EXPECT_TRUE(device->hasGone()) << "nothing had noticed: the request found out";
  EXPECT_TRUE(device->hasGone());
}

TEST_F(LibUSBDeviceTest, ASubmissionToAnUnpluggedDeviceReturnsLibusbsCode) {
  auto device = open();
  bus().unplug(*board);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer), LIBUSB_ERROR_NO_DEVICE);
}

// The reads have no time-out: only a cancellation, or the FPGA's data, ends
// them.
TEST_F(LibUSBDeviceTest, CancellingEndsAPendingReadOnThatEndpointOnly) {
  auto device = open();
  board->fpga().setSilent(true);
  // Waits at most 10 seconds. A read without a time-out would otherwise block get() and the
  // future's destructor for good, so a late one is ended by unplugging the board and reported as
  // false.
  auto untilEnded = [&](std::future<int>& read) {
    const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended) bus().unplug(*board);  // so that the test can end
    return ended;
  };
  auto first =
      std::async(std::launch::async, [&] { return device->bulkRead(0x81, blocks.begin(), blocks.end(), 0); });
  ASSERT_TRUE(eventually([&] { return board->transfers().size() == 1; }));
  // 0x01 and 0x81 share the endpoint number and differ in the direction bit 0x80, so the
  // cancellation has to compare the whole address.
  device->cancelPendingTransfers(0x01);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer), 1);
  // With the silence over, the FPGA sends its credit, and that block of 1024 bytes completes the
  // read.
  board->fpga().setSilent(false);
  EXPECT_TRUE(untilEnded(first));
  EXPECT_EQ(first.get(), 1024) << "the read on the other endpoint waited for its data";

  board->fpga().setSilent(true);
  // The log already holds the first read and the chip id request, so the wait below looks for one
  // transfer more than this.
  const auto submitted = board->transfers().size();
  auto second =
      std::async(std::launch::async, [&] { return device->bulkRead(0x81, blocks.begin(), blocks.end(), 0); });
  ASSERT_TRUE(eventually([&] { return board->transfers().size() == submitted + 1; }));
  device->cancelPendingTransfers(0x81);
  EXPECT_TRUE(untilEnded(second)) << "the cancellation ended the read";
  // A cancelled read is a failure, -1, whereas an interrupted one returns the bytes it has.
  EXPECT_EQ(second.get(), -1);
}

// The read has no time-out: only the interrupt can end it.
TEST_F(LibUSBDeviceTest, AnInterruptedStreamReadEndsAtOnceWithWhatItHasAndNoFailure) {
  auto device = open();
  board->fpga().setSilent(true);
  // Filled with a value other than the initial zeros, so that any write into the range would show.
  std::fill(blocks.begin(), blocks.end(), 0xEE);
  std::atomic<bool> interrupt{false};
  auto read = std::async(std::launch::async, [&] {
    return device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 0, interrupt);
  });
  ASSERT_TRUE(eventually([&] { return !board->transfers().empty(); }));
  // The flag goes up before the pending reads are interrupted. In the other order, a read that
  // starts between the two steps would see no flag and would not yet be pending, and so would miss
  // both.
  interrupt = true;
  device->interruptPendingReads(0x81);
  const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) device->cancelPendingTransfers(0x81);  // so that the test can end
  EXPECT_TRUE(ended) << "the interrupt ended the read";
  EXPECT_EQ(read.get(), 0);
  EXPECT_EQ(blocks, std::vector<std::uint8_t>(8192, 0xEE)) << "nothing had arrived";
}

// An interrupt is for the reads of its endpoint alone: a read on another
// stays pending and completes with its data; nothing else is cancelled.
TEST_F(LibUSBDeviceTest, InterruptingOneEndpointLeavesTheReadsOfAnotherPending) {
  auto device = open();
  board->fpga().setSilent(true);
  // Stays false throughout, so only the interrupt call itself could end the read.
  const std::atomic<bool> interrupt{false};
  auto read = std::async(std::launch::async, [&] {
    return device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 0, interrupt);
  });
  ASSERT_TRUE(eventually([&] { return !board->transfers().empty(); }));
  device->interruptPendingReads(0x01);
  std::vector<std::uint8_t> answer;
  EXPECT_EQ(readChipSetId(*device, answer), 1) << "control transfers go on";
  EXPECT_EQ(answer[0], 8);
  board->fpga().setSilent(false);
  const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) device->cancelPendingTransfers(0x81);  // so that the test can end
  EXPECT_TRUE(ended);
  EXPECT_EQ(read.get(), 1024) << "the read waited for the FPGA and got its block";
  EXPECT_EQ(sim::usb::readLe32(blocks.data()), 4096u) << "the credit of an FPGA that keeps up";
}

// An interrupt that lands after the read is registered but before libusb has
// its transfer found nothing to cancel yet: it must still end the read.
TEST_F(LibUSBDeviceTest, AnInterruptAsTheReadIsSubmittedEndsIt) {
  auto device = open();
  board->fpga().setSilent(true);
  const std::atomic<bool> interrupt{false};
  // Installed before the read starts, and run as its transfer is being submitted. The flag stays
  // false, so the read has to remember the interrupt itself.
  board->beforeNextSubmission([&] { device->interruptPendingReads(0x81); });
  auto read = std::async(std::launch::async, [&] {
    return device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 0, interrupt);
  });
  const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) bus().unplug(*board);  // so that the test can end
  EXPECT_TRUE(ended) << "the interrupt ended the read";
  EXPECT_EQ(read.get(), 0);
}

// A transfer that libusb refused is forgotten: a later interrupt or
// cancellation of its endpoint finds nothing of it.
TEST_F(LibUSBDeviceTest, ARefusedReadLeavesNothingPendingToInterrupt) {
  auto device = open();
  bus().unplug(*board);
  const std::atomic<bool> interrupt{false};
  EXPECT_EQ(
      std::async(
          std::launch::async,
          [&] { return device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 0, interrupt); })
          .get(),
      LibUSBDevice::NoDevice);
  // A refused read that was still registered would be found by these two calls, although its
  // transfer is over.
  device->interruptPendingReads(0x81);
  device->cancelPendingTransfers(0x81);
  EXPECT_TRUE(device->hasGone());
}

TEST_F(LibUSBDeviceTest, AStreamReadWhoseInterruptCameBeforeItReturnsWithoutATransfer) {
  auto device = open();
  // Set from the start: the read must look at the flag before it submits, which gives 0 at once
  // and an empty log.
  const std::atomic<bool> interrupt{true};
  EXPECT_EQ(device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 2000, interrupt), 0);
  EXPECT_TRUE(board->transfers().empty());
}

TEST_F(LibUSBDeviceTest, AnInterruptibleReadIsAnOrdinaryReadWhenNothingInterruptsIt) {
  auto device = open();
  const std::atomic<bool> interrupt{false};
  // The session's first read carries the FPGA's credit.
  EXPECT_EQ(device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 2000, interrupt), 1024);
  EXPECT_EQ(device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), ShortTimeoutMs, interrupt), 0)
      << "nothing more to carry: the read waits out its time-out";
  // A packet with four bytes of payload still arrives as a full block, hence the 1024 below.
  board->fpga().sendToHost(sim::SimPacket{2, sim::Raw, 0, {1, 2, 3, 4}});
  EXPECT_EQ(device->interruptibleBulkRead(0x81, blocks.begin(), blocks.end(), 2000, interrupt), 1024);
}

TEST_F(LibUSBDeviceTest, ControlRequestsRunWhileABulkReadIsPending) {
  auto device = open();
  auto read = startPendingStreamRead(*device);
  std::vector<std::uint8_t> answer;
  // If transfers on one device waited for each other, the first of these requests would be stuck
  // behind the silent read.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(readChipSetId(*device, answer), 1);
  }
  board->fpga().setSilent(false);
  EXPECT_GE(read.get(), 1024);
}

}  // namespace
}  // namespace usb
