/*
 * Checks the process-wide buffer pool: creation when it is empty, last-in first-out reuse, its
 * size limit, the per-thread cache and the addressing of buffers handed out. Tests compare
 * circulation counts with readings taken during the same test, because the pool is shared by the
 * whole process. The fixture empties the pool first, so the first plain request in a test has to
 * create a buffer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

using test::payloadOf;

struct PoolStats {
  std::uint32_t inCirculation = 0;
  std::uint32_t inPool = 0;
};

PoolStats poolStats() {
  PoolStats stats;
  Plexa::getBufferPoolStats(stats.inCirculation, stats.inPool);
  return stats;
}

// Takes every idle buffer out of the (process-wide) pool and gives them back at
// the end, so a test sees an empty pool whatever ran before it.
class PlexaPool : public testing::Test {
 protected:
  void SetUp() override {
    // The count is read once, before the loop. Each request lowers it, so reading it again in the
    // loop condition would stop about halfway.
    const std::uint32_t idle = poolStats().inPool;
    for (std::uint32_t i = 0; i < idle; ++i) {
      held.push_back(Plexa::getEmptyPacketBuffer());
    }
  }
  void TearDown() override {
    // Leave the pool as it was found: what a test left idle is dropped.
    const std::uint32_t idle = poolStats().inPool;
    for (std::uint32_t i = 0; i < idle; ++i) {
      Plexa::getEmptyPacketBuffer().reset();
    }
    for (auto& buffer : held) {
      Plexa::putPacketBuffer(std::move(buffer));
    }
  }
  std::vector<std::unique_ptr<PacketBuffer>> held;
};

TEST_F(PlexaPool, AnEmptyPoolCreatesAZeroFilledBuffer) {
  const PoolStats before = poolStats();
  auto buffer = Plexa::getEmptyPacketBuffer();
  const PoolStats after = poolStats();
  EXPECT_EQ(after.inCirculation, before.inCirculation + 1);
  EXPECT_EQ(after.inPool, 0u);
  EXPECT_EQ(buffer->size, 0u);
  EXPECT_EQ(buffer->header, 0u);
  for (std::uint8_t byte : buffer->payload) {
    ASSERT_EQ(byte, 0);
  }
  Plexa::putPacketBuffer(std::move(buffer));
}

TEST_F(PlexaPool, ReturnedBuffersComeBackLastInFirstOutWithSizeReset) {
  auto first = Plexa::getEmptyPacketBuffer();
  auto second = Plexa::getEmptyPacketBuffer();
  // Kept as a bare address for comparison only; ownership moves to the pool below.
  const PacketBuffer* secondAddress = second.get();
  second->push_back(0xAA, 1);
  Plexa::putPacketBuffer(std::move(first));
  Plexa::putPacketBuffer(std::move(second));
  const PoolStats stats = poolStats();

  auto reused = Plexa::getEmptyPacketBuffer();
  EXPECT_EQ(reused.get(), secondAddress);
  EXPECT_EQ(reused->size, 0u);
  EXPECT_EQ(reused->payload[0], 0xAA) << "returning a buffer does not clear its payload";
  // Reuse moves a buffer from idle to in use, which leaves the circulation count alone.
  EXPECT_EQ(poolStats().inCirculation, stats.inCirculation);
  Plexa::putPacketBuffer(std::move(reused));
}

TEST_F(PlexaPool, AFullPoolDiscardsTheReturnedBuffer) {
  std::vector<std::unique_ptr<PacketBuffer>> buffers;
  // Takes 61681 buffers, one more than the limit of 61680. Returning the first 61679 leaves one
  // free place, which buffer 61679 fills; buffer 61680 is then discarded and circulation falls by
  // one. The numbers below are literal and must change along with MaxIdleBuffers.
  for (std::size_t i = 0; i < Plexa::MaxIdleBuffers + 1; ++i) {
    buffers.push_back(Plexa::getEmptyPacketBuffer());
  }
  for (std::size_t i = 0; i < Plexa::MaxIdleBuffers - 1; ++i) {
    Plexa::putPacketBuffer(std::move(buffers[i]));
  }
  PoolStats stats = poolStats();
  ASSERT_EQ(stats.inPool, 61679u);
  Plexa::putPacketBuffer(std::move(buffers[61679]));
  EXPECT_EQ(poolStats().inPool, 61680u);
  EXPECT_EQ(poolStats().inCirculation, stats.inCirculation);

  Plexa::putPacketBuffer(std::move(buffers[61680]));
  EXPECT_EQ(poolStats().inPool, 61680u);
  EXPECT_EQ(poolStats().inCirculation, stats.inCirculation - 1);
}

TEST_F(PlexaPool, AThreadCacheKeepsReturnsLocalUntilItEnds) {
  auto first = Plexa::getEmptyPacketBuffer();
  auto second = Plexa::getEmptyPacketBuffer();
  const PacketBuffer* secondAddress = second.get();
  const PoolStats before = poolStats();
  {
    // While this object lives, buffers returned on this thread stay in its own stock. The end of
    // the block moves them to the shared pool, where the counts after it find both.
    const Plexa::ThreadBufferCache cache;
    Plexa::putPacketBuffer(std::move(first));
    Plexa::putPacketBuffer(std::move(second));
    EXPECT_EQ(poolStats().inPool, before.inPool) << "returns stay in the thread's stock";
    auto reused = Plexa::getEmptyPacketBuffer();
    EXPECT_EQ(reused.get(), secondAddress) << "the stock is last in, first out";
    Plexa::putPacketBuffer(std::move(reused));
  }
  EXPECT_EQ(poolStats().inPool, before.inPool + 2);
  EXPECT_EQ(poolStats().inCirculation, before.inCirculation);
  EXPECT_EQ(Plexa::getEmptyPacketBuffer().get(), secondAddress) << "the stock goes back in its order";
}

TEST_F(PlexaPool, ThreadCachesAndPlainCallsShareThePoolSafely) {
  const auto cycle = [](bool cached) {
    for (int read = 0; read < 50; ++read) {
      // Made anew in each round, so a cached thread hands its stock to the shared pool 50 times
      // while the others use it. It is declared before the buffers and outlives their return.
      std::optional<Plexa::ThreadBufferCache> cache;
      if (cached) {
        cache.emplace();
      }
      std::vector<std::unique_ptr<PacketBuffer>> taken;
      for (int i = 0; i < 40; ++i) {
        taken.push_back(Plexa::getEmptyPacketBuffer());
      }
      for (auto& buffer : taken) {
        Plexa::putPacketBuffer(std::move(buffer));
      }
    }
  };
  const PoolStats before = poolStats();
  std::thread cachedReader(cycle, true);
  std::thread otherCachedReader(cycle, true);
  cycle(false);
  // Both threads must have ended before the counts are read, so that no buffer is still in use or
  // in a thread's stock.
  cachedReader.join();
  otherCachedReader.join();
  const PoolStats after = poolStats();
  // The pool starts empty and buffers may be created along the way, so the absolute numbers depend
  // on timing. What must hold is that idle buffers grew by as many as circulation did.
  EXPECT_EQ(after.inPool - before.inPool, after.inCirculation - before.inCirculation)
      << "every buffer made during the test is idle again";
}

TEST_F(PlexaPool, AddressedBuffersCheckTheTargetId) {
  auto highest = Plexa::getRawPacketBuffer(63, HdrExtFmt::Plain, PktFmt::Raw);
  EXPECT_EQ(highest->header, 0x00003F00u);
  const PoolStats before = poolStats();
  try {
    // The id has six bits in the header and setHeader drops higher ones, so without this check 64
    // would silently address module 0.
    Plexa::getRawPacketBuffer(64, HdrExtFmt::Plain, PktFmt::Raw);
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Bad target ID");
  }
  EXPECT_THROW(Plexa::getActionPacketBuffer(64, 1), std::out_of_range);
  // The pool is empty here, so a buffer taken before the check would have had to be created and
  // would show in this count.
  EXPECT_EQ(poolStats().inCirculation, before.inCirculation) << "no buffer is taken for a bad target";
  Plexa::putPacketBuffer(std::move(highest));
}

TEST_F(PlexaPool, ActionPacketIsReadyToQueue) {
  auto packet = Plexa::getActionPacketBuffer(2, 1);
  // Two payload bytes give a length of 1, in the low byte and again in bits 16 to 23; 0x42 is Ev32
  // for module 2. No further prepToSend is needed.
  EXPECT_EQ(packet->header, 0x00014201u);
  EXPECT_EQ(payloadOf(*packet), (std::vector<std::uint8_t>{0x01, 0x00}));
  EXPECT_EQ(packet->payload[2], 0);
  EXPECT_EQ(packet->payload[3], 0);
  Plexa::putPacketBuffer(std::move(packet));
}

TEST_F(PlexaPool, ReusedBufferIsReaddressedCompletely) {
  auto packet = Plexa::getActionPacketBuffer(5, 0x2000);
  Plexa::putPacketBuffer(std::move(packet));
  // The last returned buffer comes out again, still carrying the action packet's header. The new
  // header must replace it whole: no trace of module 5 or the old length may remain, and Link is
  // ignored because the format is Raw.
  auto raw = Plexa::getRawPacketBuffer(2, HdrExtFmt::Link, PktFmt::Raw);
  EXPECT_EQ(raw->header, 0x00000200u);
  Plexa::putPacketBuffer(std::move(raw));
}

}  // namespace
}  // namespace plexa
