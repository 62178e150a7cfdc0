// Reused output batches: a batch comes back only once no one holds it, and a
// consumer on another thread always sees a batch as it was handed over.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "chipkit/BatchPool.h"
#include "vessa/Channel.h"

namespace {

using Pool = chipkit::BatchPool<int>;

TEST(BatchPool, ABatchLetGoComesBackEmptyWithItsMemory) {
  Pool pool;
  auto batch = pool.take();
  ASSERT_NE(batch, nullptr);
  EXPECT_TRUE(batch->empty());
  batch->assign({1, 2, 3, 4, 5});
  const auto* const first = batch.get();
  const std::size_t capacity = batch->capacity();
  batch.reset();
  const auto again = pool.take();
  EXPECT_EQ(again.get(), first);
  EXPECT_TRUE(again->empty());
  EXPECT_GE(again->capacity(), capacity);
}

// Of the batches no one holds, the one handed out last, whose memory is the
// likeliest still in the cache, comes back first, then the one before it.
TEST(BatchPool, TheFreeBatchHandedOutLastComesBackFirst) {
  Pool pool;
  auto a = pool.take();
  auto b = pool.take();
  auto c = pool.take();
  const auto* const first = a.get();
  const auto* const third = c.get();
  a.reset();
  c.reset();
  const auto again = pool.take();
  EXPECT_EQ(again.get(), third);
  const auto next = pool.take();
  EXPECT_EQ(next.get(), first);
  EXPECT_NE(pool.take().get(), b.get()) << "a held batch stays out";

  // A batch handed out again is the newest out: let go of together with one
  // that went out after its first time, it comes back first.
  Pool other;
  auto x = other.take();
  auto y = other.take();
  const auto z = other.take();
  const auto* const oldest = x.get();
  x.reset();
  x = other.take();
  ASSERT_EQ(x.get(), oldest);
  x.reset();
  y.reset();
  EXPECT_EQ(other.take().get(), oldest);
}

// However many batches go out and come back meanwhile, and whether the pool
// keeps them or makes new ones, a held batch is neither handed out nor
// changed.
TEST(BatchPool, AHeldBatchIsNeverHandedOutAgain) {
  for (const std::size_t alsoHeld : {std::size_t{0}, std::size_t{3}, Pool::MaxKept + 5}) {
    SCOPED_TRACE(alsoHeld);
    Pool pool;
    std::vector<Pool::Batch> held;
    for (std::size_t i = 0; i < alsoHeld; ++i) {
      held.push_back(pool.take());
      held.back()->push_back(static_cast<int>(i));
    }
    const auto kept = pool.take();
    kept->assign({7, 8, 9});
    std::set<const std::vector<int>*> distinct;
    for (const auto& batch : held) distinct.insert(batch.get());
    distinct.insert(kept.get());
    EXPECT_EQ(distinct.size(), alsoHeld + 1) << "every batch taken while others are held is another one";
    for (int round = 0; round < 3 * static_cast<int>(Pool::MaxKept); ++round) {
      const auto other = pool.take();
      EXPECT_EQ(distinct.count(other.get()), 0u);
      EXPECT_TRUE(other->empty());
      other->assign({round, round});
    }
    EXPECT_EQ(*kept, (std::vector<int>{7, 8, 9}));
    for (std::size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(*held[i], (std::vector<int>{static_cast<int>(i)}));
    }
  }
}

// A producer fills batches and hands them through a channel to a consumer
// that checks each and lets it go, now fast, now behind by many batches: a
// batch reused before its consumer let go would show another batch's values.
TEST(BatchPool, AConsumerOnAnotherThreadSeesEachBatchAsItWasFilled) {
  constexpr int Batches = 20'000;
  constexpr int Length = 64;
  Pool pool;
  vessa::Channel<Pool::Batch> channel;
  int checked = 0;
  int wrong = 0;
  std::thread consumer([&] {
    for (int n = 0; n < Batches; ++n) {
      auto batch = channel.receiveOrTimeout(std::chrono::seconds(10));
      if (!batch) return;
      if (n % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      bool intact = (*batch)->size() == Length;
      for (int k = 0; intact && k < Length; ++k) intact = (**batch)[k] == n * Length + k;
      if (!intact) ++wrong;
      ++checked;
    }
  });
  for (int n = 0; n < Batches; ++n) {
    auto batch = pool.take();
    for (int k = 0; k < Length; ++k) batch->push_back(n * Length + k);
    channel.send(std::move(batch));
  }
  consumer.join();
  EXPECT_EQ(checked, Batches);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
