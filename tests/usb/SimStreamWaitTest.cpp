// A read of a simulated board's stream that has nothing to carry waits, as on
// the board, until the FPGA has something for the host or the read ends in one
// of libusb's other ways: its time-out, a cancellation, an unplug. Event
// handling sleeps meanwhile. Driven through the libusb functions themselves.
#include <libusb-1.0/libusb.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"

namespace {

using sim::usb::SimFx3Board;

constexpr unsigned char StreamIn = 0x81;
constexpr int BlockBytes = 1024;

// One opened board with an event thread; a stream read's status and length
// are recorded by its callback.
class SimStreamWait : public sim::usb::SimBusTest {
 protected:
  SimStreamWait() : board(bus().plug(std::make_shared<SimFx3Board>(8))) {
    EXPECT_EQ(libusb_init(&context), 0);
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
      if (libusb_get_device_address(list[i]) == board->address()) {
        EXPECT_EQ(libusb_open(list[i], &handle), 0);
      }
    }
    libusb_free_device_list(list, 1);
    EXPECT_EQ(libusb_claim_interface(handle, 0), 0);
    events = std::thread([this] {
      while (handling) {
        timeval wait{1, 0};
        libusb_handle_events_timeout_completed(context, &wait, nullptr);
      }
    });
  }
  ~SimStreamWait() override {
    handling = false;
    libusb_interrupt_event_handler(context);
    events.join();
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(context);
  }

  struct Read {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(8 * BlockBytes, 0);
    std::atomic<bool> done{false};
    libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
    int length = -1;
  };

  static void finished(libusb_transfer* transfer) {
    auto* read = static_cast<Read*>(transfer->user_data);
    read->status = transfer->status;
    read->length = transfer->actual_length;
    read->done = true;
  }

  libusb_transfer* submit(Read& read, unsigned timeoutMs, unsigned char endpoint = StreamIn) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, handle, endpoint, read.buffer.data(),
                              static_cast<int>(read.buffer.size()), &SimStreamWait::finished, &read,
                              timeoutMs);
    EXPECT_EQ(libusb_submit_transfer(transfer), 0);
    return transfer;
  }

  // The first read of a session carries the FPGA's credit; after it the
  // stream has nothing to carry.
  void takeTheSessionsCredit() {
    Read first;
    libusb_transfer* transfer = submit(first, 2000);
    ASSERT_TRUE(eventually([&] { return first.done.load(); }));
    EXPECT_EQ(first.status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(first.length, BlockBytes);
    libusb_free_transfer(transfer);
  }

  std::shared_ptr<SimFx3Board> board;
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  std::atomic<bool> handling{true};
  std::thread events;
};

struct EndCase {
  const char* name;
  unsigned timeoutMs;
  // What ends the read; nothing for a time-out.
  std::function<void(SimFx3Board&, libusb_transfer*)> end;
  libusb_transfer_status status;
  bool carriesAPacket;
};

class SimStreamWaitEnds : public SimStreamWait, public testing::WithParamInterface<EndCase> {};

TEST_P(SimStreamWaitEnds, AReadWithNothingToCarryWaitsUntilItEndsInLibusbsWay) {
  const EndCase& end = GetParam();
  takeTheSessionsCredit();
  Read read;
  libusb_transfer* transfer = submit(read, end.timeoutMs);
  if (end.end) {
    // Pending until something ends it: the FPGA has no news.
    ASSERT_FALSE(board->fpga().hasNews());
    EXPECT_FALSE(read.done);
    end.end(*board, transfer);
  }
  ASSERT_TRUE(eventually([&] { return read.done.load(); }));
  EXPECT_EQ(read.status, end.status);
  if (end.carriesAPacket) {
    ASSERT_EQ(read.length, BlockBytes);
    // The packet's header (module 2, raw, 4 payload bytes) follows the credit.
    EXPECT_EQ(sim::usb::readLe32(&read.buffer[4]), 0x00000203u);
    EXPECT_EQ(sim::usb::readLe32(&read.buffer[8]), 0x44332211u);
  } else {
    EXPECT_EQ(read.length, 0);
  }
  libusb_free_transfer(transfer);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SimStreamWaitEnds,
    testing::Values(
        EndCase{"a packet from the FPGA", 0,
                [](SimFx3Board& board, libusb_transfer*) {
                  board.fpga().sendToHost(sim::SimPacket{2, sim::Raw, 0, {0x11, 0x22, 0x33, 0x44}});
                },
                LIBUSB_TRANSFER_COMPLETED, true},
        EndCase{"its time-out", 30, {}, LIBUSB_TRANSFER_TIMED_OUT, false},
        EndCase{
            "a cancellation", 0,
            [](SimFx3Board&, libusb_transfer* transfer) { EXPECT_EQ(libusb_cancel_transfer(transfer), 0); },
            LIBUSB_TRANSFER_CANCELLED, false},
        EndCase{"an unplug", 0,
                [](SimFx3Board& board, libusb_transfer*) { sim::usb::SimUsbBus::instance().unplug(board); },
                LIBUSB_TRANSFER_NO_DEVICE, false}),
    [](const testing::TestParamInfo<EndCase>& info) { return sim::usb::testNameOf(info.param.name); });

// A board whose host took room hears its credit again, so that a host that
// waits for room is not left waiting: the write is news.
TEST_F(SimStreamWait, ABlockWrittenToTheFpgaMakesTheNextReadReportTheCredit) {
  takeTheSessionsCredit();
  Read write;
  write.buffer.assign(BlockBytes, 0);
  write.buffer[0] = 0x03;
  write.buffer[1] = 0x02;  // module 2, raw, 4 payload bytes of zeros
  libusb_transfer* out = submit(write, 2000, 0x01);
  ASSERT_TRUE(eventually([&] { return write.done.load(); }));
  EXPECT_EQ(write.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(write.length, BlockBytes);
  libusb_free_transfer(out);
  Read read;
  libusb_transfer* transfer = submit(read, 0);
  ASSERT_TRUE(eventually([&] { return read.done.load(); }));
  EXPECT_EQ(read.status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(read.length, BlockBytes);
  EXPECT_EQ(sim::usb::readLe32(read.buffer.data()), 4096u) << "the credit of an FPGA that keeps up";
  libusb_free_transfer(transfer);
}

// Each board in a context of its own, as the device layer opens them: the
// traffic of one board must not wake the event handling of the other, whose
// pending read the bus would then ask about again at every wake.
TEST_F(SimStreamWait, TrafficInAnotherContextLeavesThisContextsPendingReadAlone) {
  takeTheSessionsCredit();
  Read pending;
  libusb_transfer* waiting = submit(pending, 0);
  ASSERT_TRUE(eventually([&] { return board->serviceCount() > 0; }));

  const auto other = bus().plug(std::make_shared<SimFx3Board>(8));
  libusb_context* otherContext = nullptr;
  ASSERT_EQ(libusb_init(&otherContext), 0);
  libusb_device_handle* otherHandle = nullptr;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(otherContext, &list);
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_device_address(list[i]) == other->address()) {
      EXPECT_EQ(libusb_open(list[i], &otherHandle), 0);
    }
  }
  libusb_free_device_list(list, 1);
  ASSERT_NE(otherHandle, nullptr);
  ASSERT_EQ(libusb_claim_interface(otherHandle, 0), 0);
  std::atomic<bool> otherHandling{true};
  std::thread otherEvents([&] {
    while (otherHandling) libusb_handle_events(otherContext);
  });
  // Reads of the other board, each ended by a packet of its FPGA: every one
  // is a submission and a device change in the other context.
  const std::size_t servicesBefore = board->serviceCount();
  for (int round = 0; round < 50; ++round) {
    Read read;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, otherHandle, StreamIn, read.buffer.data(),
                              static_cast<int>(read.buffer.size()), &SimStreamWait::finished, &read, 0);
    ASSERT_EQ(libusb_submit_transfer(transfer), 0);
    other->fpga().sendToHost(sim::SimPacket{2, sim::Raw, 0, {0x11, 0x22, 0x33, 0x44}});
    ASSERT_TRUE(eventually([&] { return read.done.load(); }));
    EXPECT_EQ(read.status, LIBUSB_TRANSFER_COMPLETED);
    libusb_free_transfer(transfer);
  }
  // The fixture's event handling returns once a second and asks about its
  // pending read as it starts again: a slow round may see one or two such.
  EXPECT_LE(board->serviceCount() - servicesBefore, 3u) << "the other context's traffic woke this one";

  board->fpga().sendToHost(sim::SimPacket{2, sim::Raw, 0, {0x11, 0x22, 0x33, 0x44}});
  ASSERT_TRUE(eventually([&] { return pending.done.load(); }));
  EXPECT_EQ(pending.status, LIBUSB_TRANSFER_COMPLETED);
  libusb_free_transfer(waiting);

  otherHandling = false;
  libusb_interrupt_event_handler(otherContext);
  otherEvents.join();
  libusb_release_interface(otherHandle, 0);
  libusb_close(otherHandle);
  libusb_exit(otherContext);
}

}  // namespace
