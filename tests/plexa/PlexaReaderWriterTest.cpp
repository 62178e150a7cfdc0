#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "plexa/BlockTestSupport.h"
#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/ReaderWriterThread.h"
#include "sim/SimFpga.h"
#include "sim/SimModules.h"
#include "sim/SimPlexaEndpoint.h"
#include "support/CapturedLog.h"
#include "support/RunAlone.h"
#include "support/ThreadSleeps.h"
#include "support/ThreadsAtTheEnd.h"
#include "vessa/Interruption.h"
#include "vessa/ProcessBound.h"
#include "vessa/ProcessEnd.h"

namespace plexa {
namespace {

using test::block;
using test::concat;
using test::payloadOf;
using test::ScriptedEndpoint;

struct Received {
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
  std::uint32_t creditAtDispatch;
};

// A reader/writer over a scripted endpoint whose module 2 packets are recorded.
struct ScriptedBoard {
  explicit ScriptedBoard(std::deque<std::vector<std::uint8_t>> reads) : endpoint(std::move(reads)) {
    auto record = [this](std::unique_ptr<PacketBuffer> packet) {
      received.push_back({packet->header, payloadOf(*packet), readerWriter.getCredit()});
      Plexa::putPacketBuffer(std::move(packet));
    };
    readerWriter.getPacketDispatcher()->setDispatchEntryEv32(2, record);
    readerWriter.getPacketDispatcher()->setDispatchEntryRaw(2, record);
  }
  ScriptedEndpoint endpoint;
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter{endpoint, outgoing, incoming};
  std::vector<Received> received;
};

TEST(PlexaReaderWriter, ABlockWithoutPacketsOnlyUpdatesTheCredit) {
  ScriptedBoard board({block(300, {{2, 0x00000203}})});
  board.readerWriter.singleShotReadWrite();
  EXPECT_EQ(board.readerWriter.getCredit(), 300u);
  EXPECT_TRUE(board.received.empty()) << "a zero header word ends the block's packets";
  EXPECT_EQ(board.endpoint.requestedBlocks, std::vector<int>{8});
}

TEST(PlexaReaderWriter, APacketInOneBlockIsDispatchedWhole) {
  ScriptedBoard board({block(0, {{1, 0x00000209}, {2, 0x04030201}, {3, 0x08070605}, {4, 0x00000A09}})});
  board.readerWriter.singleShotReadWrite();
  ASSERT_EQ(board.received.size(), 1u);
  EXPECT_EQ(board.received[0].header, 0x00000209u);
  EXPECT_EQ(board.received[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A 16-byte packet (5 words) whose header sits at word 253: three words in the
// first block, the last two at words 1 and 2 of the next, followed by a second
// packet in that block. Words 1 to 252 hold packets for module 5 (three of 256
// payload bytes, one of 224), whose payload words are 0.
const std::vector<std::uint8_t> FirstHalf = block(100, {{1, 0x000005FF},
                                                        {66, 0x000005FF},
                                                        {131, 0x000005FF},
                                                        {196, 0x000005DF},
                                                        {253, 0x000F420F},
                                                        {254, 0x44332211},
                                                        {255, 0x88776655}});
const std::vector<std::uint8_t> SecondHalf =
    block(77, {{1, 0xCCBBAA99}, {2, 0x00FFEEDD}, {3, 0x00000200}, {4, 0x0000005A}});

struct SplitCase {
  const char* name;
  std::deque<std::vector<std::uint8_t>> reads;
};

class PlexaReaderWriterSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(PlexaReaderWriterSplit, APacketAcrossBlocksIsDispatchedOnceAndWhole) {
  ScriptedBoard board(GetParam().reads);
  board.readerWriter.singleShotReadWrite();
  board.readerWriter.singleShotReadWrite();
  ASSERT_EQ(board.received.size(), 2u);
  EXPECT_EQ(board.received[0].header, 0x000F420Fu);
  EXPECT_EQ(board.received[0].payload,
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                                       0xDD, 0xEE, 0xFF, 0x00}));
  EXPECT_EQ(board.received[0].creditAtDispatch, 77u) << "the credit comes from the block that completes it";
  EXPECT_EQ(board.received[1].payload, std::vector<std::uint8_t>{0x5A});
}

INSTANTIATE_TEST_SUITE_P(Reads, PlexaReaderWriterSplit,
                         testing::Values(SplitCase{"WithinOneRead", {concat({FirstHalf, SecondHalf})}},
                                         SplitCase{"AcrossTwoReads", {FirstHalf, SecondHalf}}),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// The same board with module 2 behind a batch handler: what each call got.
struct BatchBoard {
  explicit BatchBoard(std::deque<std::vector<std::uint8_t>> reads) : endpoint(std::move(reads)) {
    readerWriter.getPacketDispatcher()->setBatchEntry(2, [this](std::span<const PacketView> views) {
      std::vector<Received> call;
      for (const auto& view : views) {
        call.push_back({view.header, std::vector<std::uint8_t>(view.payload, view.payload + view.size()),
                        readerWriter.getCredit()});
      }
      calls.push_back(std::move(call));
    });
  }
  ScriptedEndpoint endpoint;
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter{endpoint, outgoing, incoming};
  std::vector<std::vector<Received>> calls;
};

class PlexaReaderWriterSplitViews : public testing::TestWithParam<SplitCase> {};

TEST_P(PlexaReaderWriterSplitViews, APacketAcrossBlocksReachesTheBatchHandlerOnceAndWhole) {
  BatchBoard board(GetParam().reads);
  board.readerWriter.singleShotReadWrite();
  board.readerWriter.singleShotReadWrite();
  std::vector<Received> received;
  for (const auto& call : board.calls) received.insert(received.end(), call.begin(), call.end());
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(board.calls.size(), 1u) << "one call per read that holds packets of the module";
  EXPECT_EQ(received[0].header, 0x000F420Fu);
  EXPECT_EQ(received[0].payload, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}));
  EXPECT_EQ(received[1].header, 0x00000200u);
  EXPECT_EQ(received[1].payload, std::vector<std::uint8_t>{0x5A});
}

INSTANTIATE_TEST_SUITE_P(Reads, PlexaReaderWriterSplitViews,
                         testing::Values(SplitCase{"WithinOneRead", {concat({FirstHalf, SecondHalf})}},
                                         SplitCase{"AcrossTwoReads", {FirstHalf, SecondHalf}}),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(PlexaReaderWriter, ABatchHandlerTakesItsModulesPacketsOfAReadInOneCallBesidePerPacketHandlers) {
  // Module 2 raw, module 3 raw, module 2 32-bit event, module 2 route, module 3 raw.
  BatchBoard board({block(9, {{1, 0x00000201},
                              {2, 0x0000BBAA},
                              {3, 0x00000300},
                              {4, 0x00000031},
                              {5, 0x07034203},
                              {6, 0x44332211},
                              {7, 0x00008200},
                              {8, 0x00000077},
                              {9, 0x00000300},
                              {10, 0x00000032}})});
  std::vector<std::vector<std::uint8_t>> moduleThree;
  board.readerWriter.getPacketDispatcher()->setDispatchEntryEv32(
      3, [&](std::unique_ptr<PacketBuffer> packet) {
        EXPECT_TRUE(board.calls.empty()) << "per-packet handlers run as the read is parsed, batches after it";
        moduleThree.push_back(payloadOf(*packet));
        Plexa::putPacketBuffer(std::move(packet));
      });
  board.readerWriter.singleShotReadWrite();
  ASSERT_EQ(board.calls.size(), 1u);
  ASSERT_EQ(board.calls[0].size(), 2u) << "the route packet is not the handler's";
  EXPECT_EQ(board.calls[0][0].header, 0x00000201u);
  EXPECT_EQ(board.calls[0][0].payload, (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(board.calls[0][1].header, 0x07034203u);
  EXPECT_EQ(board.calls[0][1].payload, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(moduleThree, (std::vector<std::vector<std::uint8_t>>{{0x31}, {0x32}}));
}

// Blocks whose packets are all of module 1, or of module 3, beside a batch
// handler of module 2: none of them reaches it.
TEST(PlexaReaderWriter, PacketsOfModulesBesideABatchModuleKeepTheirPerPacketHandlers) {
  BatchBoard board(
      {concat({block(0, {{1, 0x00000100}, {2, 0x00000011}}), block(0, {{1, 0x00000300}, {2, 0x00000033}})})});
  std::vector<std::uint32_t> headers;
  for (const std::uint8_t moduleId : {1, 3}) {
    board.readerWriter.getPacketDispatcher()->setDispatchEntryEv32(
        moduleId, [&](std::unique_ptr<PacketBuffer> packet) {
          headers.push_back(packet->header);
          Plexa::putPacketBuffer(std::move(packet));
        });
  }
  board.readerWriter.singleShotReadWrite();
  EXPECT_EQ(headers, (std::vector<std::uint32_t>{0x00000100, 0x00000300}));
  EXPECT_TRUE(board.calls.empty());
}

TEST(PlexaReaderWriter, RemovingTheBatchHandlerGivesThePacketsBackToThePerPacketHandlers) {
  ScriptedBoard board(
      {block(0, {{1, 0x00000200}, {2, 0x00000041}}), block(0, {{1, 0x00000200}, {2, 0x00000042}})});
  int batches = 0;
  const auto dispatcher = board.readerWriter.getPacketDispatcher();
  dispatcher->setBatchEntry(2, [&](std::span<const PacketView>) { ++batches; });
  board.readerWriter.singleShotReadWrite();
  dispatcher->setBatchEntry(2, {});
  board.readerWriter.singleShotReadWrite();
  EXPECT_EQ(batches, 1);
  ASSERT_EQ(board.received.size(), 1u);
  EXPECT_EQ(board.received[0].payload, std::vector<std::uint8_t>{0x42});
}

TEST(PacketDispatcher, ASinglePacketForABatchModuleIsHandedOverAsOneViewAndReturnedToThePool) {
  PacketDispatcher dispatcher;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> seen;
  dispatcher.setBatchEntry(7, [&](std::span<const PacketView> views) {
    for (const auto& view : views) {
      seen.emplace_back(view.header, std::vector<std::uint8_t>(view.payload, view.payload + view.size()));
    }
    throw std::runtime_error("the buffer still goes back");
  });
  auto packet = Plexa::getEmptyPacketBuffer();
  std::uint32_t circulating = 0;
  std::uint32_t idle = 0;
  Plexa::getBufferPoolStats(circulating, idle);
  packet->header = 0x00000702;
  packet->size = 3;
  packet->payload[0] = 1;
  packet->payload[1] = 2;
  packet->payload[2] = 3;
  EXPECT_THROW(dispatcher.dispatch(std::move(packet)), std::runtime_error);
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>{{0x00000702, {1, 2, 3}}}));
  std::uint32_t circulatingAfter = 0;
  std::uint32_t idleAfter = 0;
  Plexa::getBufferPoolStats(circulatingAfter, idleAfter);
  EXPECT_EQ(idleAfter, idle + 1) << "the buffer is back in the pool";
}

// Packets of every length, split wherever the blocks cut them, as the
// simulated FPGA sends them: the batch handler sees each once, whole, in order.
TEST(PlexaReaderWriter, ABatchHandlerSeesEveryPacketOfAStreamWholeAndInOrder) {
  sim::SimFpga fpga;
  sim::SimPlexaEndpoint endpoint(fpga);
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  std::vector<std::vector<std::uint8_t>> seen;
  readerWriter.getPacketDispatcher()->setBatchEntry(4, [&](std::span<const PacketView> views) {
    for (const auto& view : views) seen.emplace_back(view.payload, view.payload + view.size());
  });
  std::vector<std::vector<std::uint8_t>> sent;
  for (int length = 1; length <= 256; ++length) {
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
      payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length * 7 + i);
    fpga.sendToHost({4, static_cast<std::uint8_t>(length % 2 == 0 ? sim::Raw : sim::Ev32), 0, payload});
    sent.push_back(std::move(payload));
  }
  for (int read = 0; read < 100 && seen.size() < sent.size(); ++read) readerWriter.singleShotReadWrite();
  EXPECT_EQ(seen, sent);
}

TEST(PlexaReaderWriter, ATrailingPartialBlockIsIgnored) {
  std::vector<std::uint8_t> read = block(5, {{1, 0x00000200}, {2, 0x00000001}});
  read.resize(1024 + 10, 0xFF);
  ScriptedBoard board({read});
  board.readerWriter.singleShotReadWrite();
  EXPECT_EQ(board.received.size(), 1u);
  EXPECT_EQ(board.readerWriter.getCredit(), 5u);
}

std::unique_ptr<PacketBuffer> rawPacket(std::uint8_t moduleId, std::size_t payloadBytes, std::uint8_t fill) {
  auto packet = Plexa::getRawPacketBuffer(moduleId, HdrExtFmt::Plain, PktFmt::Raw);
  for (std::size_t i = 0; i < payloadBytes; ++i) {
    packet->push_back(static_cast<std::uint8_t>(fill + i), 1);
  }
  packet->prepToSend();
  return packet;
}

TEST(PlexaReaderWriter, WritesPacketsFromWordZeroAndZeroFillsTheBlock) {
  ScriptedBoard board({block(2)});
  board.outgoing.enqueue(rawPacket(2, 4, 0xA1));
  board.readerWriter.singleShotReadWrite();
  ASSERT_EQ(board.endpoint.writes.size(), 1u);
  const std::vector<std::uint8_t>& transfer = board.endpoint.writes[0];
  ASSERT_EQ(transfer.size(), 1024u);
  EXPECT_EQ(test::wordOf(transfer, 0), 0x00000203u);
  EXPECT_EQ(test::wordOf(transfer, 1), 0xA4A3A2A1u);
  for (std::size_t i = 2; i < 256; ++i) {
    ASSERT_EQ(test::wordOf(transfer, i), 0u) << "word " << i;
  }
  EXPECT_EQ(board.readerWriter.getCredit(), 0u);
}

TEST(PlexaReaderWriter, AHugeCreditWordIsBoundedBeforeBlockArithmetic) {
  ScriptedBoard board({block(0xFFFFFFFF)});
  for (int i = 0; i < 70; ++i) {
    board.outgoing.enqueue(rawPacket(2, 256, 0));
  }
  board.readerWriter.singleShotReadWrite();
  ASSERT_EQ(board.endpoint.writes.size(), 1u);
  EXPECT_EQ(board.endpoint.writes[0].size(), 16u * 1024u);
}

TEST(PlexaReaderWriter, NothingIsWrittenBeforeTheFirstCredit) {
  ScriptedBoard board({});
  board.outgoing.enqueue(rawPacket(2, 4, 0));
  board.readerWriter.singleShotReadWrite();
  EXPECT_TRUE(board.endpoint.writes.empty());
  EXPECT_NE(board.outgoing.peekUnsafe(), nullptr);
}

struct CreditCase {
  const char* name;
  std::uint32_t credit;
  int packets;
  std::size_t payloadBytes;
  std::vector<std::size_t> blocksPerCycle;  // one write per cycle at most
  std::vector<std::size_t> packetsPerCycle;
};

class PlexaReaderWriterCredit : public testing::TestWithParam<CreditCase> {};

TEST_P(PlexaReaderWriterCredit, WritesAsFarAsTheCreditAndSixteenBlocksAllow) {
  const CreditCase& c = GetParam();
  sim::SimFpga fpga(c.credit);
  sim::RecordingModule module;
  fpga.attach(2, module);
  sim::SimPlexaEndpoint endpoint(fpga);
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  for (int i = 0; i < c.packets; ++i) {
    outgoing.enqueue(rawPacket(2, c.payloadBytes, static_cast<std::uint8_t>(i)));
  }
  for (std::size_t cycle = 0; cycle < c.blocksPerCycle.size() + 1; ++cycle) {
    readerWriter.singleShotReadWrite();
  }
  EXPECT_EQ(fpga.transferBlockCounts(), c.blocksPerCycle);
  EXPECT_EQ(fpga.transferPacketCounts(), c.packetsPerCycle);
  EXPECT_EQ(fpga.creditViolations(), 0u);
  EXPECT_EQ(fpga.protocolErrors(), 0u);
  // Whatever went out went in queue order.
  const auto packets = fpga.receivedPackets();
  for (std::size_t i = 0; i < packets.size(); ++i) {
    ASSERT_EQ(packets[i].payload.at(0), static_cast<std::uint8_t>(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Credits, PlexaReaderWriterCredit,
    testing::Values(CreditCase{"CreditOneHoldsATwoWordPacket", 1, 1, 4, {}, {}},
                    CreditCase{"CreditTwoSendsIt", 2, 1, 4, {1}, {1}},
                    CreditCase{"SecondPacketWaitsForCredit", 3, 2, 4, {1, 1}, {1, 1}},
                    CreditCase{"TwentyFullPacketsInSixBlocks", 5000, 20, 256, {6}, {20}},
                    CreditCase{"SeventyFullPacketsNeedTwoWrites", 5000, 70, 256, {16, 2}, {63, 7}}),
    [](const testing::TestParamInfo<CreditCase>& info) { return info.param.name; });

// A board around the simulated FPGA with the reader/writer on its thread.
struct SimBoard {
  SimBoard() {
    readerWriter.getPacketDispatcher()->setDispatchEntryEv32(2, [this](std::unique_ptr<PacketBuffer> packet) {
      if (packet->payload[0] == 0xEE) {
        throw std::runtime_error("handler failure");
      }
      ++handled;
      Plexa::putPacketBuffer(std::move(packet));
    });
  }
  ~SimBoard() { readerWriter.stop(); }
  sim::SimFpga fpga;
  sim::SimPlexaEndpoint endpoint{fpga};
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter{endpoint, outgoing, incoming};
  std::atomic<int> handled{0};
};

// An endpoint whose reads, after the scripted ones, wait for the FPGA without
// any time-out, as a board's stream does when it has nothing to carry: only an
// interrupt ends them. A reader/writer that relied on its reads coming back
// would never write nor stop. As on a board, an interrupt that no read took
// yet ends the next read at once, with nothing.
class WaitingEndpoint : public PlexaEndpoint {
 public:
  explicit WaitingEndpoint(std::deque<std::vector<std::uint8_t>> reads) : reads(std::move(reads)) {}

  std::vector<std::uint8_t> readPlexaEndpoint(int) override {
    std::unique_lock lock(mutex);
    ++readCount;
    if (interrupted) {
      interrupted = false;
      return {};
    }
    if (!reads.empty()) {
      auto next = std::move(reads.front());
      reads.pop_front();
      return next;
    }
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [this] { return interrupted; });
    --waiting;
    interrupted = false;
    return {};
  }
  void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) override {
    std::unique_lock lock(mutex);
    writes.push_back(bytes);
    changed.notify_all();
    holdUntilInterrupted(lock, holdNextWrite);
  }
  void interruptRead() override {
    std::lock_guard lock(mutex);
    ++interrupts;
    interrupted = true;
    changed.notify_all();
  }
  void clearReadInterrupt() override {
    std::unique_lock lock(mutex);
    holdUntilInterrupted(lock, holdNextClear);
    interrupted = false;
  }

  // Waits until a read waits or a write has come; the wait is bounded only
  // so that a broken reader/writer fails the test instead of hanging it.
  bool awaitWaitingRead() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return waiting > 0; });
  }
  bool awaitWrites(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return writes.size() >= count; });
  }
  void holdTheNextWrite() {
    std::lock_guard lock(mutex);
    holdNextWrite = true;
  }
  // Waits until a call that `holdNextWrite` or `holdNextClear` holds has come.
  bool awaitHeld() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return holding; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<std::vector<std::uint8_t>> writes;
  int waiting = 0;
  int readCount = 0;
  int interrupts = 0;
  bool interrupted = false;
  // The next write, or the next forgetting of an interrupt, returns only once
  // an interrupt has come, which it leaves for a read to take.
  bool holdNextWrite = false;
  bool holdNextClear = false;
  bool holding = false;

 private:
  void holdUntilInterrupted(std::unique_lock<std::mutex>& lock, bool& hold) {
    if (!hold) return;
    hold = false;
    holding = true;
    changed.notify_all();
    changed.wait(lock, [this] { return interrupted; });
    holding = false;
  }
};

TEST(PlexaReaderWriterThread, AThreadAsleepInItsReadWakesForEachPacketToWriteAndForStop) {
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.start();
  for (std::uint8_t round = 1; round <= 3; ++round) {
    ASSERT_TRUE(endpoint.awaitWaitingRead());
    outgoing.enqueue(rawPacket(2, 4, static_cast<std::uint8_t>(16 * round)));
    ASSERT_TRUE(endpoint.awaitWrites(round)) << "the packet waited for a read that never ends";
    std::lock_guard lock(endpoint.mutex);
    EXPECT_EQ(test::wordOf(endpoint.writes.back(), 0), 0x00000203u);
    EXPECT_EQ(endpoint.writes.back()[4], 16 * round) << "the packet's payload follows its header";
  }
  ASSERT_TRUE(endpoint.awaitWaitingRead());
  readerWriter.stop();
  EXPECT_FALSE(readerWriter.isRunning());
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.writes.size(), 3u);
}

TEST(PlexaReaderWriterThread, BeforeTheFirstCreditAQueuedPacketDoesNotCutTheReadShort) {
  WaitingEndpoint endpoint({});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  outgoing.enqueue(rawPacket(2, 4, 1));
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitWaitingRead()) << "the read waits for the FPGA's credit";
  {
    std::lock_guard lock(endpoint.mutex);
    EXPECT_EQ(endpoint.readCount, 1);
  }
  readerWriter.stop();
  std::lock_guard lock(endpoint.mutex);
  EXPECT_TRUE(endpoint.writes.empty());
}

// A packet queued before the first credit has interrupted a read that never
// came: the exchange made by hand still reads the credit and writes it.
TEST(PlexaReaderWriter, APacketQueuedBeforeTheFirstCreditGoesOutWithTheExchangeThatReadsIt) {
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  outgoing.enqueue(rawPacket(2, 4, 0x31));
  readerWriter.singleShotReadWrite();
  EXPECT_EQ(readerWriter.getCredit(), 498u);
  ASSERT_EQ(endpoint.writes.size(), 1u);
  EXPECT_EQ(endpoint.writes[0][4], 0x31);
}

// The stop's wake, which no read took while the thread wrote, must not end
// the next exchange made by hand before it has read anything.
TEST(PlexaReaderWriterThread, AfterAStopDuringAWriteTheNextExchangeReadsItsBlock) {
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  std::vector<std::uint8_t> seen;
  readerWriter.getPacketDispatcher()->setDispatchEntryEv32(2, [&](std::unique_ptr<PacketBuffer> packet) {
    seen = payloadOf(*packet);
    Plexa::putPacketBuffer(std::move(packet));
  });
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitWaitingRead());
  endpoint.holdTheNextWrite();
  outgoing.enqueue(rawPacket(2, 4, 1));
  ASSERT_TRUE(endpoint.awaitHeld()) << "the thread writes";
  readerWriter.stop();
  {
    std::lock_guard lock(endpoint.mutex);
    endpoint.reads.push_back(block(400, {{1, 0x00000200}, {2, 0x00000077}}));
  }
  readerWriter.singleShotReadWrite();
  EXPECT_EQ(seen, std::vector<std::uint8_t>{0x77});
  EXPECT_EQ(readerWriter.getCredit(), 400u);
}

// Before the first credit the thread forgets old interrupts; a stop whose
// wake lands just then is still seen, and the thread does not go on to a
// read that nothing ends.
TEST(PlexaReaderWriterThread, AStopWhileTheThreadForgetsAnOldInterruptEndsIt) {
  WaitingEndpoint endpoint({});
  endpoint.holdNextClear = true;
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitHeld());
  auto stopped = std::async(std::launch::async, [&] { readerWriter.stop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) endpoint.interruptRead();  // lets the thread go, so that the test can end
  stopped.get();
  EXPECT_TRUE(ended) << "stop() returned";
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.readCount, 0);
}

TEST(PlexaReaderWriterThread, AnExchangeByHandIsRefusedWhileTheThreadRuns) {
  WaitingEndpoint endpoint({});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitWaitingRead());
  try {
    readerWriter.singleShotReadWrite();
    ADD_FAILURE() << "an exchange beside the thread's";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "singleShotReadWrite needs the reader/writer thread to be stopped.");
  }
  readerWriter.stop();
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.readCount, 1) << "only the thread read";
}

// The outgoing queue belongs to the board and outlives the reader/writer:
// once that is gone, a packet queued there calls nothing of it.
TEST(PlexaReaderWriter, OnceDestroyedItHearsNothingOfTheQueue) {
  WaitingEndpoint endpoint({});
  PacketQueue outgoing;
  PacketQueue incoming;
  auto readerWriter = std::make_unique<PlexaReaderWriter>(endpoint, outgoing, incoming);
  outgoing.enqueue(rawPacket(2, 4, 1));
  {
    std::lock_guard lock(endpoint.mutex);
    EXPECT_EQ(endpoint.interrupts, 1) << "a queued packet interrupts the read";
  }
  readerWriter.reset();
  outgoing.enqueue(rawPacket(2, 4, 2));
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.interrupts, 1);
}

TEST(PlexaReaderWriterThread, AFailingHandlerLosesItsPacketNotTheStream) {
  SimBoard board;
  board.readerWriter.start();
  board.fpga.sendToHost({2, sim::Raw, 0, {0x01}});
  board.fpga.sendToHost({2, sim::Raw, 0, {0xEE}});
  board.fpga.sendToHost({2, sim::Raw, 0, {0x02, 0x03, 0x04, 0x05, 0x06}});
  EXPECT_TRUE(test::eventually([&] { return board.handled == 2; }));
  EXPECT_TRUE(board.readerWriter.isRunning());
}

TEST(PlexaReaderWriterThread, AFailingEndpointStopsTheThreadCleanlyAndItCanRestart) {
  SimBoard board;
  board.endpoint.setFailReads(true);
  board.readerWriter.start();
  EXPECT_TRUE(test::eventually([&] { return !board.readerWriter.isRunning(); }));

  board.endpoint.setFailReads(false);
  board.readerWriter.start();
  board.fpga.sendToHost({2, sim::Raw, 0, {0x01}});
  EXPECT_TRUE(test::eventually([&] { return board.handled == 1; }));
}

TEST(PlexaReaderWriterThread, TheDispatcherIsReplacedOnlyWhileStopped) {
  SimBoard board;
  auto replacement = std::make_shared<PacketDispatcher>();
  board.readerWriter.start();
  EXPECT_FALSE(board.readerWriter.setPacketDispatcher(replacement));
  board.readerWriter.stop();
  EXPECT_TRUE(board.readerWriter.setPacketDispatcher(replacement));
  EXPECT_EQ(board.readerWriter.getPacketDispatcher(), replacement);
  EXPECT_THROW(board.readerWriter.setPacketDispatcher(nullptr), std::invalid_argument);
}

TEST(PlexaReaderWriterThread, TheHostNeverExceedsTheCreditOfABusyFpga) {
  SimBoard board;
  board.fpga.setProcessingPaused(true);  // the credit only shrinks
  for (int i = 0; i < 100; ++i) {
    board.outgoing.enqueue(rawPacket(2, 256, 0));
  }
  board.readerWriter.start();
  EXPECT_TRUE(test::eventually([&] { return board.fpga.receivedPacketCount() == 63; }))
      << "the FPGA's 4096 free words hold 63 packets of 65 words";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(board.fpga.creditViolations(), 0u);
  board.fpga.setProcessingPaused(false);
  EXPECT_TRUE(test::eventually([&] { return board.fpga.receivedPacketCount() == 100; }));
  EXPECT_EQ(board.fpga.creditViolations(), 0u);
}

// The error lines the reader/writer logs while it lives, as "ERROR message".
class ReaderWriterLog {
 public:
  std::vector<std::string> errors() {
    std::vector<std::string> taken;
    for (auto& line : log.lines()) {
      if (line.starts_with("ERROR")) taken.push_back(std::move(line));
    }
    return taken;
  }

 private:
  testsupport::CapturedLog log{"plexa::PlexaReaderWriter"};
};

// 2,000 packets of 65 words: some thirty writes of the FPGA's 4,096 words.
constexpr int LongQueue = 2000;

void queueLong(PacketQueue& queue) {
  for (int i = 0; i < LongQueue; ++i) queue.enqueue(rawPacket(2, 256, static_cast<std::uint8_t>(i)));
}

TEST(PlexaReaderWriterClose, SendsEveryQueuedPacketInOrderBeforeTheThreadStops) {
  ReaderWriterLog log;
  SimBoard board;
  queueLong(board.outgoing);
  board.readerWriter.start();
  EXPECT_EQ(board.readerWriter.sendQueued(), 0u);
  board.readerWriter.stop();
  EXPECT_EQ(board.fpga.receivedPacketCount(), static_cast<std::uint64_t>(LongQueue));
  const auto kept = board.fpga.receivedPackets();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().payload.at(0), static_cast<std::uint8_t>(LongQueue - 1))
      << "the last queued comes last";
  EXPECT_EQ(board.fpga.creditViolations(), 0u);
  EXPECT_TRUE(log.errors().empty());
}

TEST(PlexaReaderWriterClose, GivesUpOnceTheBoardTakesNothingForItsPatienceAndLogsWhatItLeft) {
  ReaderWriterLog log;
  SimBoard board;
  board.readerWriter.nameBoard("SIM-7");
  board.fpga.setProcessingPaused(true);  // the credit only shrinks
  for (int i = 0; i < 100; ++i) board.outgoing.enqueue(rawPacket(2, 256, 0));
  board.readerWriter.start();
  EXPECT_EQ(board.readerWriter.sendQueued(std::chrono::milliseconds(50)), 37u)
      << "the FPGA's 4096 free words hold 63 packets of 65 words";
  EXPECT_EQ(log.errors(),
            std::vector<std::string>{"ERROR Board SIM-7 closed with 37 queued packets unsent: it "
                                     "took none for 0.05 s"});
  // The board's owner closes its stream, and the stream's owner again.
  board.readerWriter.stop();
  EXPECT_EQ(board.readerWriter.sendQueued(std::chrono::milliseconds(50)), 37u);
  EXPECT_TRUE(log.errors().empty()) << "the packets left are reported once";
}

TEST(PlexaReaderWriterClose, OfAStreamThatEndedOnItsOwnGoesOnAtOnceAndSaysWhy) {
  ReaderWriterLog log;
  SimBoard board;
  board.readerWriter.nameBoard("SIM-8");
  board.endpoint.setFailReads(true);
  board.readerWriter.start();
  ASSERT_TRUE(test::eventually([&] { return !board.readerWriter.isRunning(); }));
  board.outgoing.enqueue(rawPacket(2, 4, 1));
  board.outgoing.enqueue(rawPacket(2, 4, 2));
  auto close =
      std::async(std::launch::async, [&] { return board.readerWriter.sendQueued(std::chrono::hours(1)); });
  ASSERT_EQ(close.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the close waited";
  EXPECT_EQ(close.get(), 2u);
  EXPECT_EQ(board.readerWriter.sendQueued(std::chrono::hours(1)), 2u);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"ERROR Board SIM-8 closed with 2 queued packets unsent: "
                                                   "simulated endpoint read failure"})
      << "the packets left are reported once";
}

// A board that takes packets slowly, in steps closer together than the
// close's patience, keeps the close waiting for as long as it takes them.
TEST(PlexaReaderWriterClose, WaitsPastItsPatienceWhileTheBoardKeepsTakingPackets) {
  constexpr int Packets = 20;
  WaitingEndpoint endpoint({});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  for (int i = 0; i < Packets; ++i) outgoing.enqueue(rawPacket(2, 4, static_cast<std::uint8_t>(i)));
  readerWriter.start();
  std::atomic<bool> closed{false};
  // Every 20 ms the FPGA reports room for one packet of two words: the 20
  // packets take some 400 ms, twice the close's patience.
  std::thread board([&] {
    while (!closed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::lock_guard lock(endpoint.mutex);
        endpoint.reads.push_back(block(2, {}));
      }
      endpoint.interruptRead();
    }
  });
  const std::size_t left = readerWriter.sendQueued(std::chrono::milliseconds(200));
  closed = true;
  board.join();
  readerWriter.stop();
  EXPECT_EQ(left, 0u);
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.writes.size(), static_cast<std::size_t>(Packets));
}

// Runs `body` in a forked child, which ends with its result as exit status
// and never returns into the test program; the status, or -1 for a child that
// ended by a signal or did not end within 20 s (then killed).
int statusOfChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A forked child's copy of a running reader/writer has no thread: its close
// neither waits for it nor reports the parent's queue.
TEST(PlexaReaderWriterClose, InAForkedChildTheParentsStreamIsNotWaitedFor) {
  SimBoard board;
  board.fpga.setProcessingPaused(true);
  for (int i = 0; i < 100; ++i) board.outgoing.enqueue(rawPacket(2, 256, 0));
  board.readerWriter.start();
  ASSERT_TRUE(test::eventually([&] { return board.fpga.receivedPacketCount() == 63; }));
  const int status = statusOfChild([&] {
    const std::size_t left = board.readerWriter.sendQueued(std::chrono::hours(1));
    sendEveryQueue();
    return left == 0 ? 0 : 1;
  });
  ASSERT_NE(status, -1) << "the child waited for a thread that only the parent has, or was killed";
  EXPECT_EQ(status, 0);
}

// The board that the hook below resumes: the hooks are plain functions.
sim::SimFpga* boardResumedByTheClose = nullptr;

// A stream that a forked child starts is the child's own, not an inherited
// one: its close sends the whole queue before the stop. The board takes the
// rest of the queue only once the close waits for it (the close lets the
// embedding go, here a hook that resumes the board), so a close that returned
// at once would leave the 37 packets that the stalled board had no room for.
TEST(PlexaReaderWriterClose, InAForkedChildItsOwnStreamSendsTheWholeQueue) {
  // Forks are counted only once something has asked for the count: asked
  // here, before the fork, so that in the child the count differs from what
  // it was before, whichever code asks first. Forked while this process runs
  // no thread of its own, since the child starts one.
  (void)vessa::forkGeneration();
  // The child's exit status: the packets that the board had when the close
  // returned, or 255 when the stalled board did not take its first 63.
  const int status = statusOfChild([] {
    SimBoard board;
    board.fpga.setProcessingPaused(true);
    for (int i = 0; i < 100; ++i) board.outgoing.enqueue(rawPacket(2, 256, 0));
    board.readerWriter.start();
    if (!test::eventually([&] { return board.fpga.receivedPacketCount() == 63; })) return 255;
    boardResumedByTheClose = &board.fpga;
    vessa::installInterruptionHooks({.release = []() -> void* {
      boardResumedByTheClose->setProcessingPaused(false);
      return nullptr;
    }});
    board.readerWriter.sendQueued(std::chrono::seconds(10));
    return static_cast<int>(board.fpga.receivedPacketCount());
  });
  ASSERT_NE(status, -1) << "the child did not end, or was killed";
  ASSERT_NE(status, 255) << "the stalled board did not take its first 63 packets";
  EXPECT_EQ(status, 100) << "packets on the board when the close returned";
}

// The queue empties as the thread packs its last packets, before they are
// written: the close waits for that write too, since its stop would cut it.
TEST(PlexaReaderWriterClose, WaitsForTheWriteOfTheLastPacketsAfterTheQueueIsEmpty) {
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitWaitingRead());
  endpoint.holdTheNextWrite();
  outgoing.enqueue(rawPacket(2, 4, 1));
  ASSERT_TRUE(endpoint.awaitHeld()) << "the thread writes";
  ASSERT_TRUE(outgoing.empty());
  auto close = std::async(std::launch::async, [&] { return readerWriter.sendQueued(std::chrono::hours(1)); });
  EXPECT_EQ(close.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the close took the packet on its way for a sent one";
  endpoint.interruptRead();  // the write returns
  ASSERT_EQ(close.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(close.get(), 0u);
  readerWriter.stop();
}

// A write that hangs holds packets that the queue no longer has: a close that
// gives up on it counts them among what it left, and says so.
TEST(PlexaReaderWriterClose, CountsThePacketsOfAWriteThatHangsAmongWhatItLeft) {
  ReaderWriterLog log;
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  // Queued before the reader/writer exists, so that no enqueue's wake lets
  // the held write go.
  for (std::uint8_t i = 0; i < 3; ++i) outgoing.enqueue(rawPacket(2, 4, i));
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.nameBoard("SIM-12");
  endpoint.holdTheNextWrite();
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitHeld()) << "the thread writes";
  ASSERT_TRUE(outgoing.empty()) << "one write took the three";
  EXPECT_EQ(readerWriter.sendQueued(std::chrono::milliseconds(50)), 3u);
  EXPECT_EQ(log.errors(),
            std::vector<std::string>{"ERROR Board SIM-12 closed with 3 queued packets unsent: it "
                                     "took none for 0.05 s"});
  endpoint.interruptRead();  // the write returns
  readerWriter.stop();
}

// The packets that a write holds are counted from that write's own start: a
// write of two went out before the one that hangs, which holds one.
TEST(PlexaReaderWriterClose, CountsOnlyThePacketsOfTheWriteThatHangsNotThoseOfTheWritesBefore) {
  ReaderWriterLog log;
  WaitingEndpoint endpoint({block(500, {})});
  PacketQueue outgoing;
  PacketQueue incoming;
  for (std::uint8_t i = 0; i < 2; ++i) outgoing.enqueue(rawPacket(2, 4, i));
  PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  readerWriter.nameBoard("SIM-13");
  readerWriter.start();
  ASSERT_TRUE(endpoint.awaitWaitingRead()) << "the thread wrote the two and reads again";
  endpoint.holdTheNextWrite();
  outgoing.enqueue(rawPacket(2, 4, 2));  // its wake ends the read; the write of it hangs
  ASSERT_TRUE(endpoint.awaitHeld()) << "the thread writes";
  ASSERT_TRUE(outgoing.empty());
  EXPECT_EQ(readerWriter.sendQueued(std::chrono::milliseconds(50)), 1u);
  EXPECT_EQ(log.errors(),
            std::vector<std::string>{"ERROR Board SIM-13 closed with 1 queued packets unsent: it "
                                     "took none for 0.05 s"});
  endpoint.interruptRead();  // the write returns
  readerWriter.stop();
  std::lock_guard lock(endpoint.mutex);
  EXPECT_EQ(endpoint.writes.size(), 2u) << "one write of the two, then one of the third";
}

// A write that finished holds nothing: the close of a stream stopped after it
// counts only what is queued.
TEST(PlexaReaderWriterClose, OfAStoppedStreamCountsNoneOfItsLastFinishedWrite) {
  ReaderWriterLog log;
  SimBoard board;
  board.readerWriter.nameBoard("SIM-14");
  for (std::uint8_t i = 0; i < 5; ++i) board.outgoing.enqueue(rawPacket(2, 4, i));
  board.readerWriter.start();
  ASSERT_EQ(board.readerWriter.sendQueued(std::chrono::hours(1)), 0u);
  board.readerWriter.stop();
  ASSERT_EQ(board.fpga.receivedPacketCount(), 5u);
  board.outgoing.enqueue(rawPacket(2, 4, 5));
  EXPECT_EQ(board.readerWriter.sendQueued(std::chrono::hours(1)), 1u);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"ERROR Board SIM-14 closed with 1 queued packets unsent: "
                                                   "its stream was stopped"});
}

TEST(PlexaReaderWriterClose, AStoppedStreamIsNotWaitedFor) {
  ReaderWriterLog log;
  SimBoard board;
  board.readerWriter.nameBoard("SIM-9");
  board.outgoing.enqueue(rawPacket(2, 4, 1));
  auto close =
      std::async(std::launch::async, [&] { return board.readerWriter.sendQueued(std::chrono::hours(1)); });
  ASSERT_EQ(close.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the close waited";
  EXPECT_EQ(close.get(), 1u);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"ERROR Board SIM-9 closed with 1 queued packets unsent: "
                                                   "its stream was stopped"});
  EXPECT_EQ(board.fpga.receivedPacketCount(), 0u);
}

// The failure of an earlier run would pass for one of the restarted stream,
// and its close would give it as the reason for what it left.
TEST(PlexaReaderWriterThread, AStreamStartedAgainAfterAFailureReportsNoneOfItsEarlierRun) {
  ReaderWriterLog log;
  SimBoard board;
  board.readerWriter.nameBoard("SIM-10");
  board.endpoint.setFailReads(true);
  board.readerWriter.start();
  ASSERT_TRUE(test::eventually([&] { return !board.readerWriter.isRunning(); }));
  ASSERT_EQ(board.readerWriter.getFailure(), "simulated endpoint read failure");
  board.endpoint.setFailReads(false);
  board.readerWriter.start();
  ASSERT_TRUE(board.readerWriter.isRunning());
  EXPECT_EQ(board.readerWriter.getFailure(), "") << "while it runs";
  board.readerWriter.stop();
  board.outgoing.enqueue(rawPacket(2, 4, 1));
  EXPECT_EQ(board.readerWriter.sendQueued(std::chrono::hours(1)), 1u);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"ERROR Board SIM-10 closed with 1 queued packets unsent: "
                                                   "its stream was stopped"});
}

std::chrono::nanoseconds threadCpuTime() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// A close that waits for a board that takes nothing sleeps between its looks
// at the queue instead of spinning a core for its whole patience. The bound
// holds on any machine: a sleeping close costs only its wake-ups, at most one
// per 2 ms of its 400 ms, that is 201, and a wake-up (two locks, two clock
// reads, one sleep) costs tens of microseconds even under a sanitizer (some
// 60 measured), against the 500 us each that the bound allows; a loaded
// machine makes the close wait longer, not work more. A spinning close costs
// its 400 ms of wall time times its share of a core: more than the bound
// unless it got less than a quarter of one.
TEST(PlexaReaderWriterClose, SleepsWhileItWaitsForAStalledBoard) {
  constexpr std::chrono::milliseconds Patience{400};
  SimBoard board;
  board.fpga.setProcessingPaused(true);  // the credit only shrinks
  for (int i = 0; i < 100; ++i) board.outgoing.enqueue(rawPacket(2, 256, 0));
  board.readerWriter.start();
  ASSERT_TRUE(test::eventually([&] { return board.fpga.receivedPacketCount() == 63; }));
  const auto before = threadCpuTime();
  EXPECT_EQ(board.readerWriter.sendQueued(Patience), 37u) << "the board took none";
  const auto spent = threadCpuTime() - before;
  EXPECT_LT(spent, Patience / 4) << "CPU time of the close: "
                                 << std::chrono::duration_cast<std::chrono::microseconds>(spent).count()
                                 << " us";
}

// At the process's end the owners of the boards may never be destroyed:
// every running stream sends its queue and goes on running.
TEST(PlexaReaderWriterClose, TheProcessEndSendsTheQueueOfEveryRunningStream) {
  SimBoard first;
  SimBoard second;
  SimBoard stopped;
  queueLong(first.outgoing);
  queueLong(second.outgoing);
  first.readerWriter.start();
  second.readerWriter.start();
  stopped.readerWriter.start();
  stopped.readerWriter.stop();
  stopped.outgoing.enqueue(rawPacket(2, 4, 1));
  sendEveryQueue();
  EXPECT_EQ(first.fpga.receivedPacketCount(), static_cast<std::uint64_t>(LongQueue));
  EXPECT_EQ(second.fpga.receivedPacketCount(), static_cast<std::uint64_t>(LongQueue));
  EXPECT_TRUE(first.readerWriter.isRunning());
  EXPECT_EQ(stopped.outgoing.size(), 1u) << "a stopped stream is left as it is";
}

using testsupport::runAlone;

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// An embedding whose boards are never destroyed ends with finishProcess,
// which closes every running stream as its owner would: the close waits for
// the stalled board, then says what it left.
TEST(PlexaReaderWriterClose, TheProcessEndClosesEveryRunningStream) {
  runAlone([] {
    ReaderWriterLog log;
    auto* board = new SimBoard;  // never destroyed, as the embedding's
    board->readerWriter.nameBoard("SIM-11");
    board->fpga.setProcessingPaused(true);  // the credit only shrinks
    for (int i = 0; i < 100; ++i) board->outgoing.enqueue(rawPacket(2, 256, 0));
    board->readerWriter.start();
    if (!test::eventually([&] { return board->fpga.receivedPacketCount() == 63; }))
      return std::string("the stalled board did not take its first 63 packets");
    vessa::finishProcess();
    const std::vector<std::string> expected{
        "ERROR Board SIM-11 closed with 37 queued packets unsent: it took none for 1 s"};
    if (log.errors() != expected) return "logged:\n" + joinedLines(log.errors());
    return board->readerWriter.isRunning() ? std::string("the stream still runs") : std::string();
  });
}

// A stream that was stopped is the process end's no more, nor one whose
// reader/writer is gone, which the process end must not touch: its stop
// would run on freed memory.
TEST(PlexaReaderWriterClose, TheProcessEndLeavesStoppedAndDestroyedStreamsAlone) {
  runAlone([] {
    ReaderWriterLog log;
    SimBoard stopped;
    stopped.readerWriter.start();
    stopped.readerWriter.stop();
    stopped.outgoing.enqueue(rawPacket(2, 4, 1));
    auto destroyed = std::make_unique<SimBoard>();
    destroyed->readerWriter.start();
    destroyed.reset();
    vessa::finishProcess();
    if (!log.errors().empty())
      return "the process end closed a stopped stream:\n" + joinedLines(log.errors());
    if (stopped.outgoing.size() != 1) return std::string("the process end sent a stopped stream's queue");
    return stopped.readerWriter.isRunning() ? std::string("the stopped stream runs") : std::string();
  });
}

std::atomic<std::thread::id> theEndsThread{};
std::atomic<bool> theEndWaitsForTheBoard{false};
std::atomic<bool> theForkReturned{false};

void theForkWaitedForTheEnd(int) {
  constexpr char text[] = "the end never waited for the stalled board, or the fork waited for the end\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
  ::_exit(1);
}

// The process end waits for a stalled board with the embedding given up, and
// takes the embedding back afterwards; the thread that holds it meanwhile may
// fork, as os.fork does with the interpreter lock held. The fork must not
// wait for the end: the end's restore waits here until the fork has returned.
// The child's own stream then stops.
TEST(PlexaReaderWriterClose, AForkWhileTheProcessEndWaitsForAStalledBoardReturns) {
  runAlone([] {
    ReaderWriterLog log;
    auto* board = new SimBoard;  // never destroyed, as the embedding's
    board->fpga.setProcessingPaused(true);
    for (int i = 0; i < 100; ++i) board->outgoing.enqueue(rawPacket(2, 256, 0));
    board->readerWriter.start();
    if (!test::eventually([&] { return board->fpga.receivedPacketCount() == 63; }))
      return std::string("the stalled board did not take its first 63 packets");
    vessa::installInterruptionHooks({.release = []() -> void* {
                                       if (std::this_thread::get_id() != theEndsThread.load()) return nullptr;
                                       theEndWaitsForTheBoard = true;
                                       return &theEndWaitsForTheBoard;
                                     },
                                     .restore =
                                         [](void*) {
                                           while (!theForkReturned.load()) std::this_thread::yield();
                                         }});
    std::thread end([] {
      theEndsThread = std::this_thread::get_id();
      sendEveryQueue();
    });
    ::signal(SIGALRM, &theForkWaitedForTheEnd);
    ::alarm(20);
    while (!theEndWaitsForTheBoard.load()) std::this_thread::yield();
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGALRM, SIG_DFL);
      ::alarm(10);
      {
        // A stream of the child's own is discharged at its stop, which
        // waits while an end of this process sends: none does here.
        PacketQueue queue;
        ReaderWriterThread own("plexa::PlexaReaderWriterTest", queue);
      }
      ::_exit(0);
    }
    theForkReturned = true;
    ::alarm(0);
    end.join();
    int status = -1;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string("the child's own stream did not stop");
    return std::string();
  });
}

// What the process end below waits for at each of its stalled boards.
PlexaReaderWriter* theFirstStream = nullptr;
sim::SimFpga* theStalledBoards[2] = {};
std::atomic<int> theEndsWaits{0};
std::atomic<pid_t> theStopper{0};
std::atomic<bool> theStopBegun{false};
std::atomic<bool> theStopReturned{false};
std::atomic<const char*> theEndsProblem{""};

// At its first wait, the end waits until the first stream's stop, on the
// thread of that stream's owner, has returned, or waits itself while the
// stream still runs; then that board takes its queue. At its second, the
// second board does. Far more than a stop takes on a loaded machine is
// reached only by a stop that neither returns nor waits.
void* theEndWaitsForAStalledBoard() {
  if (std::this_thread::get_id() != theEndsThread.load()) return nullptr;
  const int wait = ++theEndsWaits;
  if (wait == 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!theStopBegun.load() ||
           !(theStopReturned.load() ||
             (theFirstStream->isRunning() && testsupport::sleepsInTheKernel(theStopper.load())))) {
      if (std::chrono::steady_clock::now() > deadline) {
        theEndsProblem = "the first stream's stop neither returned nor waited";
        break;
      }
      std::this_thread::yield();
    }
  }
  if (wait <= 2) theStalledBoards[wait - 1]->resumeProcessing();
  return nullptr;
}

// A stream whose owner stops it while the process end waits for its board is
// discharged once the end has sent every queue: the streams after it are
// still sent.
TEST(PlexaReaderWriterClose, AStreamStoppedWhileTheProcessEndWaitsForItLeavesTheNextStreamToBeSent) {
  runAlone([] {
    ReaderWriterLog log;
    SimBoard first;
    SimBoard second;
    theFirstStream = &first.readerWriter;
    theStalledBoards[0] = &first.fpga;
    theStalledBoards[1] = &second.fpga;
    for (SimBoard* board : {&first, &second}) {
      board->fpga.setProcessingPaused(true);  // the credit only shrinks
      for (int i = 0; i < 100; ++i) board->outgoing.enqueue(rawPacket(2, 256, 0));
      board->readerWriter.start();
      if (!test::eventually([&] { return board->fpga.receivedPacketCount() == 63; }))
        return std::string("a stalled board did not take its first 63 packets");
    }
    vessa::installInterruptionHooks({.release = &theEndWaitsForAStalledBoard});
    std::thread end([] {
      theEndsThread = std::this_thread::get_id();
      sendEveryQueue();
    });
    while (theEndsWaits.load() == 0) std::this_thread::yield();
    theStopper = gettid();
    theStopBegun = true;
    first.readerWriter.stop();
    theStopReturned = true;
    end.join();
    if (*theEndsProblem.load() != '\0') return std::string(theEndsProblem.load());
    const auto sent = second.fpga.receivedPacketCount();
    if (sent != 100)
      return "the process end left the second stream with " + std::to_string(100 - sent) + " packets unsent";
    return std::string();
  });
}

TEST(PlexaReaderWriterThread, AStreamStartedAfterTheProcessEndStartsNoThread) {
  static SimBoard* board = nullptr;
  testsupport::expectNothingStartsAfterTheEnd(
      [] { board = new SimBoard; },
      [] {
        board->readerWriter.start();
        return board->readerWriter.isRunning() ? std::string("the stream runs after the end") : std::string();
      });
}

struct EscapeCase {
  const char* name;
  void (*cycle)();
  const char* logLine;
  const char* failure;
};

class ReaderWriterThreadEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(ReaderWriterThreadEscape, WhatEscapesACycleIsLoggedAtFatalLevelAndEndsTheThreadWithItsReason) {
  testsupport::CapturedLog log("plexa::EscapeTest");
  PacketQueue outgoing;
  ReaderWriterThread thread("plexa::EscapeTest", outgoing);
  thread.start(GetParam().cycle);
  ASSERT_TRUE(test::eventually([&] { return !thread.isRunning(); }));
  EXPECT_EQ(thread.failure(), GetParam().failure);
  EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().logLine});
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, ReaderWriterThreadEscape,
    testing::Values(EscapeCase{"AStandardException", [] { throw std::runtime_error("board B has gone"); },
                               "FATAL Reader/writer thread stopped: board B has gone", "board B has gone"},
                    EscapeCase{"AnythingElse", [] { throw 7; },
                               "FATAL Reader/writer thread stopped by an unknown exception",
                               "unknown exception"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace plexa
