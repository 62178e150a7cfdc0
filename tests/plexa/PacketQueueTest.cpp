/*
 * Checks the packet queue as its producers and consumers use it: arrival order, draining with a
 * source check, the count of packets taken, and the return of leftover buffers to the pool.
 * Packets come from Plexa's pool and are moved into the queue, which owns them until they are
 * dequeued. A test that dequeues a packet itself gives it back to the pool.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "plexa/PacketBuilder.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

std::uint32_t idleBuffers() {
  std::uint32_t inCirculation = 0;
  std::uint32_t inPool = 0;
  Plexa::getBufferPoolStats(inCirculation, inPool);
  return inPool;
}

TEST(PlexaPacketQueue, EmptyQueueHasNothingToDequeueOrPeek) {
  PacketQueue queue;
  EXPECT_FALSE(queue.dequeue().has_value());
  EXPECT_EQ(queue.peekUnsafe(), nullptr);
}

TEST(PlexaPacketQueue, PacketsLeaveInArrivalOrder) {
  PacketQueue queue;
  for (std::uint16_t action : {1, 2, 3}) {
    queue.enqueue(Plexa::getActionPacketBuffer(2, action));
  }
  for (std::uint8_t action : {1, 2, 3}) {
    // Peeking must leave the packet in place: the dequeue that follows has to yield the same
    // action. The action's low byte is the first payload byte.
    ASSERT_NE(queue.peekUnsafe(), nullptr);
    EXPECT_EQ(queue.peekUnsafe()->payload[0], action);
    auto packet = queue.dequeue();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)->payload[0], action);
    Plexa::putPacketBuffer(std::move(*packet));
  }
}

// A drain hands over what the queue holds, unchecked; only a drain that finds
// nothing runs the source check, whose error then leaves it.
TEST(PlexaPacketQueue, ADrainThatFindsNothingRunsTheSourceCheck) {
  PacketQueue queue;
  int checks = 0;
  queue.setSourceCheck([&checks] {
    ++checks;
    throw std::runtime_error("Board B stopped: gone");
  });
  queue.enqueue(Plexa::getActionPacketBuffer(2, 7));
  int drained = 0;
  drainQueue(queue, [&drained](const PacketBuffer&) { ++drained; });
  EXPECT_EQ(drained, 1);
  // The first drain ends on an empty queue too, but it had handed over a packet, so the check
  // stays unused.
  EXPECT_EQ(checks, 0);
  // The inner catch compares the message and rethrows, so that the outer macro can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          drainQueue(queue, [&drained](const PacketBuffer&) { ++drained; });
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Board B stopped: gone");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(checks, 1);
}

TEST(PlexaPacketQueue, ADrainOfAQueueWithoutASourceCheckFindsNothingQuietly) {
  PacketQueue queue;
  int drained = 0;
  drainQueue(queue, [&drained](const PacketBuffer&) { ++drained; });
  EXPECT_EQ(drained, 0);
}

// A close follows its consumer's progress by this count: a packet taken out
// alone or with all the others counts, a cleared one was never sent.
TEST(PlexaPacketQueue, TakenCountsEveryPacketDequeuedAloneOrAllAtOnceButNoneCleared) {
  PacketQueue queue;
  for (int i = 0; i < 5; ++i) queue.enqueue(Plexa::getEmptyPacketBuffer());
  // One packet alone, then four together, make five. The empty dequeues and the two cleared
  // packets below must not move that count.
  Plexa::putPacketBuffer(std::move(*queue.dequeue()));
  EXPECT_EQ(queue.taken(), 1u);
  auto rest = queue.dequeueAll();
  EXPECT_EQ(rest.size(), 4u);
  for (auto& packet : rest) Plexa::putPacketBuffer(std::move(packet));
  EXPECT_EQ(queue.taken(), 5u);
  EXPECT_TRUE(queue.dequeueAll().empty());
  EXPECT_FALSE(queue.dequeue().has_value());
  for (int i = 0; i < 2; ++i) queue.enqueue(Plexa::getEmptyPacketBuffer());
  queue.clear();
  EXPECT_EQ(queue.taken(), 5u);
}

TEST(PlexaPacketQueue, DestroyingAQueueReturnsItsPacketsToThePool) {
  std::uint32_t before = 0;
  {
    PacketQueue queue;
    for (int i = 0; i < 3; ++i) {
      queue.enqueue(Plexa::getEmptyPacketBuffer());
    }
    // Read after the three buffers were taken, since taking them may itself lower the idle count.
    // Only the queue's destruction then lies between the two readings.
    before = idleBuffers();
  }
  EXPECT_EQ(idleBuffers(), before + 3);
}

}  // namespace
}  // namespace plexa
