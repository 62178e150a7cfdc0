// The channel between graph nodes: order, growth past its first capacity,
// prompt wake-ups and time-outs, with one or several threads on each side. Run
// under ThreadSanitizer too (scripts/sanitize.sh thread).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "vessa/Channel.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An item tagged with its sender and its rank among that sender's items.
struct Tagged {
  int sender = 0;
  int rank = 0;
};

struct Traffic {
  int senders;
  int receivers;
  int itemsPerSender;
  bool inBulk;  // sent in runs of 7 with sendBulk
};

class ChannelTraffic : public ::testing::TestWithParam<Traffic> {};

// Every item arrives exactly once, and each receiver sees every sender's items
// in the order they were sent, however far the channel has grown.
TEST_P(ChannelTraffic, EveryItemArrivesOnceInEachSendersOrder) {
  const Traffic traffic = GetParam();
  vessa::Channel<Tagged> channel;
  const int total = traffic.senders * traffic.itemsPerSender;
  std::atomic<int> taken{0};
  std::vector<std::vector<int>> countsBySender(traffic.senders, std::vector<int>(traffic.itemsPerSender, 0));
  std::vector<std::thread> threads;
  // One flag per receiver, each in its own byte.
  std::vector<char> ordered(traffic.receivers, 1);
  std::vector<std::vector<Tagged>> receivedBy(traffic.receivers);
  for (int r = 0; r < traffic.receivers; ++r) {
    threads.emplace_back([&, r] {
      std::vector<int> lastRank(traffic.senders, -1);
      while (taken.load() < total) {
        auto item = r % 2 == 0 ? channel.receiveOrTimeout(1ms) : channel.tryReceive();
        if (!item) continue;
        taken.fetch_add(1);
        if (item->rank <= lastRank[item->sender]) ordered[r] = 0;
        lastRank[item->sender] = item->rank;
        receivedBy[r].push_back(*item);
      }
    });
  }
  for (int s = 0; s < traffic.senders; ++s) {
    threads.emplace_back([&, s] {
      std::vector<Tagged> run;
      for (int i = 0; i < traffic.itemsPerSender; ++i) {
        if (!traffic.inBulk) {
          channel.send(Tagged{s, i});
          continue;
        }
        run.push_back(Tagged{s, i});
        if (run.size() == 7 || i + 1 == traffic.itemsPerSender) {
          channel.sendBulk(std::move(run));
          run.clear();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int r = 0; r < traffic.receivers; ++r) {
    EXPECT_TRUE(ordered[r]) << "receiver " << r;
    for (const auto& item : receivedBy[r]) ++countsBySender[item.sender][item.rank];
  }
  for (int s = 0; s < traffic.senders; ++s) {
    for (int i = 0; i < traffic.itemsPerSender; ++i) {
      ASSERT_EQ(countsBySender[s][i], 1) << "sender " << s << " item " << i;
    }
  }
  EXPECT_FALSE(channel.tryReceive());
}

INSTANTIATE_TEST_SUITE_P(Channel, ChannelTraffic,
                         ::testing::Values(Traffic{1, 1, 200'000, false}, Traffic{1, 1, 100'000, true},
                                           Traffic{4, 1, 20'000, false}, Traffic{3, 1, 20'000, true},
                                           Traffic{1, 3, 50'000, false}, Traffic{4, 4, 10'000, false},
                                           Traffic{2, 2, 10'000, true}));

// With nobody receiving, the channel keeps growing; everything comes out in
// order afterwards, and what is still inside when it goes is destroyed once.
TEST(Channel, GrowsPastItsFirstCapacityAndKeepsOrder) {
  vessa::Channel<std::unique_ptr<int>> channel;
  for (int i = 0; i < 5000; ++i) channel.send(std::make_unique<int>(i));
  for (int i = 0; i < 5000; ++i) {
    auto item = channel.tryReceive();
    ASSERT_TRUE(item);
    ASSERT_EQ(**item, i);
  }
  EXPECT_FALSE(channel.tryReceive());
}

TEST(Channel, DestroysWhatItStillHoldsAndNothingTaken) {
  const auto marker = std::make_shared<int>(0);
  {
    vessa::Channel<std::shared_ptr<int>> channel;
    for (int i = 0; i < 700; ++i) channel.send(marker);  // far past the first capacity
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(channel.tryReceive());
    EXPECT_EQ(marker.use_count(), 401);
  }
  EXPECT_EQ(marker.use_count(), 1);
}

// A receiver that takes an item is its only holder: nothing stays behind in
// the channel.
TEST(Channel, ATakenItemKeepsNoCopyInside) {
  vessa::Channel<std::shared_ptr<int>> channel;
  channel.send(std::make_shared<int>(5));
  auto item = channel.tryReceive();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->use_count(), 1);
}

// A lone item reaches a receiver that has gone to sleep, at once rather than
// at the end of its time-out.
TEST(Channel, ALoneItemWakesASleepingReceiverPromptly) {
  vessa::Channel<int> channel;
  for (int round = 0; round < 20; ++round) {
    std::optional<int> received;
    Clock::duration waited{};
    std::thread receiver([&] {
      const auto start = Clock::now();
      received = channel.receiveOrTimeout(10s);
      waited = Clock::now() - start;
    });
    std::this_thread::sleep_for(20ms);  // long past any spinning
    channel.send(round);
    receiver.join();
    ASSERT_EQ(received, round);
    ASSERT_LT(waited, 2s) << "round " << round;
  }
}

// Several receivers asleep at once: each item sent wakes one of them.
TEST(Channel, EachItemWakesOneOfSeveralSleepingReceivers) {
  vessa::Channel<int> channel;
  constexpr int receivers = 3;
  std::atomic<int> sum{0};
  std::atomic<int> late{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < receivers; ++r) {
    threads.emplace_back([&] {
      const auto start = Clock::now();
      if (auto item = channel.receiveOrTimeout(10s)) sum.fetch_add(*item);
      if (Clock::now() - start > 5s) late.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(30ms);
  for (int i = 1; i <= receivers; ++i) channel.send(i);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sum.load(), 1 + 2 + 3);
  EXPECT_EQ(late.load(), 0);
}

// Items sent one at a time at irregular moments, each while the receiver may
// be spinning, falling asleep or asleep: none waits for the time-out.
TEST(Channel, NoWakeUpIsLostWhileTheReceiverFallsAsleep) {
  vessa::Channel<int> channel;
  constexpr int items = 800;
  std::atomic<int> acknowledged{-1};
  std::atomic<bool> lost{false};
  std::thread sender([&] {
    for (int i = 0; i < items && !lost.load(); ++i) {
      // Pauses from nothing to milliseconds put the send anywhere in the
      // receiver's spinning, falling asleep and sleep.
      const auto until = Clock::now() + std::chrono::microseconds((i * 7919) % 3000);
      while (Clock::now() < until) {
      }
      channel.send(i);
      while (acknowledged.load() < i && !lost.load()) std::this_thread::yield();
    }
  });
  int received = 0;
  for (; received < items; ++received) {
    const auto start = Clock::now();
    const auto item = channel.receiveOrTimeout(3s);
    if (!item || *item != received || Clock::now() - start > 1s) {
      lost.store(true);
      break;
    }
    acknowledged.store(received);
  }
  sender.join();
  EXPECT_EQ(received, items) << "an item was lost, out of order or late";
}

struct Wait {
  std::chrono::nanoseconds timeout;
  std::chrono::milliseconds atLeast;
};

class ChannelTimeout : public ::testing::TestWithParam<Wait> {};

// An empty channel gives nothing after waiting the time-out, counted in whole
// microseconds; less than one, negative included, does not wait at all.
TEST_P(ChannelTimeout, AnEmptyChannelWaitsTheTimeoutThenGivesNothing) {
  const Wait wait = GetParam();
  vessa::Channel<int> channel;
  const auto start = Clock::now();
  EXPECT_FALSE(channel.receiveOrTimeout(wait.timeout));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, wait.atLeast);
  EXPECT_LT(waited, wait.atLeast + 2s);
}

INSTANTIATE_TEST_SUITE_P(Channel, ChannelTimeout,
                         ::testing::Values(Wait{-5s, 0ms}, Wait{-1ms, 0ms}, Wait{0ns, 0ms}, Wait{999ns, 0ms},
                                           Wait{30ms, 30ms}, Wait{200ms, 200ms}));

}  // namespace
