// A forked child takes the process-wide locks that a thread of its parent
// held at the fork: the fork waits for each lock and the child finds it free.
// Each case forks in a process of its own (a death test's, started afresh).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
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

// Puts the locks in use in the order given: the fork's list holds them
// newest first.
void enrolInTurn(std::initializer_list<vessa::ForkSafeMutex*> locks) {
  for (auto* lock : locks) std::lock_guard enrolling(*lock);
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

// A lock's first use may be a try: the fork takes it all the same.
TEST(ForkSafeMutex, AChildTakesALockWhoseFirstUseInItsParentWasATryThatHeldIt) {
  runAlone([] {
    static vessa::ForkSafeMutex tried("tried first");
    return testsupport::forkBesideHolder(
        [](testsupport::HeldFork& fork) {
          const bool taken = tried.try_lock();
          fork.holding();
          if (!taken) return fork.fail("a try of a free lock failed");
          fork.waitsFor({tried.native_handle()});
          tried.unlock();
        },
        [] { std::lock_guard taken(tried); });
  });
}

// Not the newest lock: the fork walks the whole list to reach it.
TEST(ForkSafeMutex, AChildTakesAnOlderLockThatAThreadOfItsParentHeld) {
  runAlone([] {
    static vessa::ForkSafeMutex older("older"), newer("newer");
    enrolInTurn({&older, &newer});
    return testsupport::forkWhileHeld(
        {older.native_handle()},
        [](const std::function<void()>& holding) {
          std::lock_guard held(older);
          holding();
        },
        [] { std::scoped_lock both(older, newer); });
  });
}

// The fork sleeps on the lock that is held, rather than taking and trying
// the free ones over and over until the holder lets go.
TEST(ForkSafeMutex, AForkThatWaitsForAnOlderLockSleeps) {
  runAlone([] {
    static vessa::ForkSafeMutex older("older"), newer("newer");
    enrolInTurn({&older, &newer});
    return testsupport::forkBesideHolder(
        [](testsupport::HeldFork& fork) {
          std::lock_guard held(older);
          fork.holding();
          if (fork.waitsFor({older.native_handle()})) {
            fork.forkSleeps();
          } else if (fork.returned()) {
            fork.fail("the fork returned while a thread held \"older\"");
          }
        },
        [] { std::scoped_lock both(older, newer); });
  });
}

// While the fork waits for the oldest lock, its holder takes the others: the
// fork holds none of them meanwhile, neither those it took before it found
// the oldest busy nor those it waits for in turn.
TEST(ForkSafeMutex, AHolderTakesTheOtherLocksWhileTheForkWaitsForTheOneItHolds) {
  runAlone([] {
    static vessa::ForkSafeMutex oldest("oldest"), middle("middle"), newest("newest");
    enrolInTurn({&oldest, &middle, &newest});
    return testsupport::forkBesideHolder(
        [](testsupport::HeldFork& fork) {
          std::unique_lock first(oldest);
          fork.holding();
          if (!fork.waitsFor({oldest.native_handle()})) return;
          if (!fork.lockWithin(middle.native_handle(), middle.name())) return;
          std::unique_lock second(middle, std::adopt_lock);
          if (!fork.lockWithin(newest.native_handle(), newest.name())) return;
          std::unique_lock third(newest, std::adopt_lock);
        },
        [] { std::scoped_lock all(oldest, middle, newest); });
  });
}

// A lock that joins the list while the fork waits, and that its holder keeps
// past the lock the fork waited for, is taken by the fork too: the fork's
// handlers must not let go of it behind its holder's back.
TEST(ForkSafeMutex, ALockFirstUsedWhileTheForkWaitsAndHeldOnIsTakenByTheForkToo) {
  runAlone([] {
    static vessa::ForkSafeMutex waited("waited for"), joined("joined meanwhile");
    { std::lock_guard enrolling(waited); }
    return testsupport::forkBesideHolder(
        [](testsupport::HeldFork& fork) {
          std::unique_lock first(waited);
          fork.holding();
          if (!fork.waitsFor({waited.native_handle()})) return;
          joined.lock();
          first.unlock();
          if (fork.waitsFor({joined.native_handle()}) || !fork.returned()) {
            joined.unlock();
          } else if (testsupport::holderOf(joined.native_handle()) != gettid()) {
            fork.fail(
                "the fork's handlers let go of \"joined meanwhile\" while a thread held it: another "
                "thread could take it at once");
          } else {
            fork.fail("the fork returned while a thread held \"joined meanwhile\"");
            joined.unlock();
          }
        },
        [] { std::scoped_lock both(waited, joined); });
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
