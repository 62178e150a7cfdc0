// A forked child takes the process-wide locks that a thread of its parent
// held at the fork: the fork waits for each lock and the child finds it free.
// Each case forks in a process of its own (a death test's, started afresh).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <mutex>
#include <string>
#include <thread>

#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"
#include "vessa/ForkSafeMutex.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace {

using testsupport::runAlone;

vessa::ForkSafeMutex& enrolled(const char* name) {
  auto* lock = vessa::ForkSafeMutex::find(name);
  if (lock == nullptr) {
    std::fprintf(stderr, "no enrolled lock \"%s\"\n", name);
    std::_Exit(2);
  }
  return *lock;
}

void noWork() noexcept {}

TEST(ForkSafeMutex, AChildAddsWorkToTheEndWhileAThreadOfItsParentHeldTheList) {
  runAlone([] {
    vessa::atProcessEnd(&noWork);  // the list's lock is in use, so enrolled
    auto& lock = enrolled("process end's work");
    return testsupport::forkWhileHeld(
        {lock.native_handle()},
        [&](const std::function<void()>& holding) {
          std::lock_guard held(lock);
          holding();
        },
        [] { vessa::atProcessEnd(&noWork); });
  });
}

// A thread may nest the locks in any order; the fork takes them all whichever
// it is.
TEST(ForkSafeMutex, AChildTakesEveryLockThatAThreadOfItsParentHeldNested) {
  runAlone([] {
    static vessa::ForkSafeMutex first("first"), second("second"), third("third");
    { std::scoped_lock enrolling(first, second, third); }
    return testsupport::forkWhileHeld(
        {first.native_handle(), second.native_handle(), third.native_handle()},
        [](const std::function<void()>& holding) {
          std::lock_guard inner(third);
          std::lock_guard middle(second);
          std::lock_guard outer(first);
          holding();
        },
        [] { std::scoped_lock all(first, second, third); });
  });
}

// The fork waits for a held lock while its holder uses another lock for the
// first time: the holder must not wait for the fork meanwhile.
TEST(ForkSafeMutex, AHolderUsesAnotherLockForTheFirstTimeWhileTheForkWaitsForItsLock) {
  runAlone([] {
    alarm(30);  // a fork and its holder waiting for each other would never end
    static vessa::ForkSafeMutex held("held"), fresh("fresh");
    { std::lock_guard enrolling(held); }
    return testsupport::forkWhileHeld(
        {held.native_handle()},
        [](const std::function<void()>& holding) {
          std::lock_guard outer(held);
          holding();
          std::lock_guard inner(fresh);
        },
        [] { std::scoped_lock both(held, fresh); });
  });
}

// An appender that stops the chosen thread inside the logging library, with
// the library's own locks held, until it may go on.
class StoppingAppender final : public log4cpp::AppenderSkeleton {
 public:
  StoppingAppender() : AppenderSkeleton("stopping") {}
  std::atomic<std::thread::id> chosen{};
  std::function<void()> inside;

  void close() override {}
  bool requiresLayout() const override { return false; }
  void setLayout(log4cpp::Layout*) override {}

 protected:
  void _append(const log4cpp::LoggingEvent&) override {
    if (chosen.load() == std::this_thread::get_id()) inside();
  }
};

TEST(ForkSafeMutex, AChildLogsWhileAThreadOfItsParentWasWritingALine) {
  runAlone([] {
    static constinit const vessa::Logger logger{"vessa::ForkSafeMutexTest"};
    auto* appender = new StoppingAppender;
    vessa::insideLoggingGate(
        [&] { log4cpp::Category::getInstance("vessa::ForkSafeMutexTest").addAppender(appender); });
    logger.error("a first line, which puts the gate in use");
    return testsupport::forkWhileHeld(
        {enrolled("logging").native_handle()},
        [&](const std::function<void()>& holding) {
          appender->inside = holding;
          appender->chosen = std::this_thread::get_id();
          logger.error("a line written at the fork");
        },
        [] { logger.error("the child's first line"); });
  });
}

}  // namespace
