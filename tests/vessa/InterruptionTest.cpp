// Waiting for a lock that another thread holds, as the embedding sees it: a
// thread that has to wait gives up what it holds of the embedding for the
// wait and its critical section, and takes it back only after releasing the
// lock; a free lock changes nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vessa/Interruption.h"

namespace {

// What the embedding's hooks were asked to do, in order. The hooks stand for
// the interpreter lock: release gives it up, restore takes it back.
std::mutex journalMutex;
std::vector<std::string> journal;
std::mutex* watched = nullptr;
int token = 0;

void note(std::string entry) {
  std::lock_guard lock(journalMutex);
  journal.push_back(std::move(entry));
}

struct RecordingHooks : ::testing::Test {
  RecordingHooks() {
    vessa::installInterruptionHooks({[]() -> void* {
                                       note("release");
                                       return &token;
                                     },
                                     [](void*) {
                                       // The lock must be free again before the embedding
                                       // is taken back.
                                       const bool free = watched->try_lock();
                                       if (free) watched->unlock();
                                       note(free ? "restore after unlock" : "restore holding the lock");
                                     },
                                     nullptr});
  }
  ~RecordingHooks() override {
    vessa::installInterruptionHooks({});
    watched = nullptr;
    journal.clear();
  }
};

TEST_F(RecordingHooks, AFreeLockIsTakenWithoutGivingUpTheEmbedding) {
  std::mutex lock;
  watched = &lock;
  { vessa::LockOutsideEmbedding<std::mutex> held(lock); }
  EXPECT_TRUE(journal.empty());
}

TEST_F(RecordingHooks, AWaitAndItsCriticalSectionRunOutsideTheEmbedding) {
  std::mutex lock;
  watched = &lock;
  std::unique_lock holder(lock);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    vessa::LockOutsideEmbedding<std::mutex> held(lock);
    entered = true;
    note("critical section");
  });
  // The waiter has given up the embedding before it waits.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < giveUp) {
    std::lock_guard guard(journalMutex);
    if (!journal.empty()) break;
  }
  EXPECT_FALSE(entered);
  holder.unlock();
  waiter.join();
  EXPECT_EQ(journal, (std::vector<std::string>{"release", "critical section", "restore after unlock"}));
}

}  // namespace
