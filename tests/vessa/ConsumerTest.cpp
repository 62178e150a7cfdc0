// A consumer thread that sleeps while it has nothing to do: what ends its
// sleep is an item, a wake(), the time its hook asked for, or stop(), and
// nothing else.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "vessa/Channel.h"
#include "vessa/Consumer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 10s;  // only a guard against hangs; nothing is timed

// Records every hook call; afterWait asks to be called again at the due time
// given, until that time has come.
class Recorder final : public vessa::Consumer<int> {
 public:
  explicit Recorder(vessa::Channel<int>& channel) : Consumer(channel) { start(); }
  ~Recorder() override { stop(); }

  using Consumer::stop;
  using Consumer::wake;

  // Waits until `done` holds for what was recorded.
  template <class Predicate>
  bool waitFor(Predicate done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return done(*this); });
  }

  void askToBeCalledAt(Clock::time_point due) {
    std::lock_guard lock(mutex_);
    due_ = due;
  }

  // From now on, a woken call asks to be called again this long after it.
  void askAgainAfterEachWake(Clock::duration after) {
    std::lock_guard lock(mutex_);
    againAfterWake_ = after;
  }

  std::vector<int> items;
  std::vector<int> failed;  // the items whose hook let an exception out
  int calls = 0;
  int wokenCalls = 0;
  std::vector<bool> wokenLog;  // `woken` of every call, in order
  Clock::time_point lastCall;

 private:
  void enqueuedItem(int&& item) override {
    if (item < 0) throw item;
    std::lock_guard lock(mutex_);
    items.push_back(item);
  }

  void unexpectedFailure(std::exception_ptr failure) noexcept override {
    std::lock_guard lock(mutex_);
    try {
      std::rethrow_exception(failure);
    } catch (int item) {
      failed.push_back(item);
    }
  }

  Clock::time_point afterWait(bool woken) noexcept override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (woken) ++wokenCalls;
    wokenLog.push_back(woken);
    lastCall = Clock::now();
    changed_.notify_all();
    if (lastCall >= due_) due_ = Clock::time_point::max();  // once it has come
    if (woken && againAfterWake_) due_ = lastCall + *againAfterWake_;
    return due_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point due_ = Clock::time_point::max();
  std::optional<Clock::duration> againAfterWake_;
};

TEST(Consumer, ItemsAreHandledInTheOrderTheyWerePut) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  for (int i = 0; i < 500; ++i) channel.send(i);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.items.size() == 500; }));
  std::vector<int> expected(500);
  for (int i = 0; i < 500; ++i) expected[i] = i;
  EXPECT_EQ(recorder.items, expected);
}

TEST(Consumer, AnItemPutWhileItSleepsWakesIt) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 3000));
    channel.send(round);
    ASSERT_TRUE(recorder.waitFor([&](const Recorder& r) { return r.items.size() == std::size_t(round + 1); }))
        << "round " << round;
  }
}

TEST(Consumer, IdleItDoesNotWakeOnItsOwn) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.calls >= 1; }));
  std::this_thread::sleep_for(300ms);
  // One look at the start; a thread that woke every millisecond would have
  // made hundreds of calls.
  EXPECT_TRUE(recorder.waitFor([](const Recorder& r) { return r.calls <= 2; }));
}

TEST(Consumer, WakeCallsTheHookWithoutAnItem) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.calls >= 1; }));
  recorder.wake();
  EXPECT_TRUE(recorder.waitFor([](const Recorder& r) { return r.wokenCalls >= 1; }));
  EXPECT_TRUE(recorder.waitFor([](const Recorder& r) { return r.items.empty(); }));
}

TEST(Consumer, TheHookIsCalledAgainWhenItsDueTimeComes) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.calls >= 1; }));
  const auto due = Clock::now() + 50ms;
  recorder.askToBeCalledAt(due);
  channel.send(1);  // the hook runs after the item and learns the due time
  EXPECT_TRUE(recorder.waitFor([&](const Recorder& r) { return r.lastCall >= due; }));
}

// A hook that does work announced by wake() and work due by time must tell
// the two apart: a call that only its due time brought is not woken.
TEST(Consumer, ACallThatOnlyItsDueTimeBroughtIsNotWoken) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.calls >= 1; }));
  recorder.askAgainAfterEachWake(20ms);
  recorder.wake();
  ASSERT_TRUE(recorder.waitFor(
      [](const Recorder& r) { return r.wokenLog.size() >= 2 && r.wokenLog[r.wokenLog.size() - 2]; }));
  EXPECT_EQ(recorder.wokenLog, (std::vector<bool>{false, true, false}))
      << "the first look, the wake, then the due time";
}

TEST(Consumer, WhatAHookLetsOutIsReportedAndTheNextItemHandled) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  channel.send(-7);
  channel.send(8);
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.items.size() == 1; }));
  EXPECT_EQ(recorder.items, std::vector<int>{8});
  EXPECT_EQ(recorder.failed, std::vector<int>{-7});
}

TEST(Consumer, StopEndsASleepWithoutEnd) {
  vessa::Channel<int> channel;
  auto recorder = std::make_unique<Recorder>(channel);
  ASSERT_TRUE(recorder->waitFor([](const Recorder& r) { return r.calls >= 1; }));
  auto stopped = std::async(std::launch::async, [&] { recorder->stop(); });
  EXPECT_EQ(stopped.wait_for(patience), std::future_status::ready);
  stopped.get();
  recorder.reset();  // a second stop, from the destructor, returns at once
}

TEST(Consumer, ManyProducersLoseNoItem) {
  vessa::Channel<int> channel;
  Recorder recorder(channel);
  constexpr int producers = 8;
  constexpr int each = 2000;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < each; ++i) {
        channel.send(p * each + i);
        if (i % 100 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(recorder.waitFor([](const Recorder& r) { return r.items.size() == producers * each; }));
}

}  // namespace
