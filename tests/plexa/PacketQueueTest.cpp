#include "plexa/PacketQueue.h"

#include <gtest/gtest.h>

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
    ASSERT_NE(queue.peekUnsafe(), nullptr);
    EXPECT_EQ(queue.peekUnsafe()->payload[0], action);
    auto packet = queue.dequeue();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)->payload[0], action);
    Plexa::putPacketBuffer(std::move(*packet));
  }
}

TEST(PlexaPacketQueue, DestroyingAQueueReturnsItsPacketsToThePool) {
  std::uint32_t before = 0;
  {
    PacketQueue queue;
    for (int i = 0; i < 3; ++i) {
      queue.enqueue(Plexa::getEmptyPacketBuffer());
    }
    before = idleBuffers();
  }
  EXPECT_EQ(idleBuffers(), before + 3);
}

}  // namespace
}  // namespace plexa
