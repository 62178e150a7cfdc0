#pragma once

// Forks while a thread of this process holds a process-wide lock, and tells
// whether the child could then do what needs that lock.
//
// The holder takes the lock and lets it go only once the fork has returned
// here, or once a thread waits for the lock: the fork's own prepare handler,
// when the lock is one that the fork takes. A lock that the fork leaves alone
// is thus held across it every time, and the child inherits it held.
//
// Runs `inChild` in the child under an alarm: the child ends with status 0
// once it returns, or is ended by the alarm while it waits.
//
// Every wait of the holder is bounded, and so is the fork: a fork that spins,
// that waits for the holder while the holder waits for it, or that never
// returns ends as a failure that says so instead of a hang.

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ThreadSleeps.h"
#include "vessa/ForkSafeMutex.h"

namespace testsupport {

// glibc's lock word of a mutex: above 1 once a thread waits for it.
inline bool someoneWaitsFor(pthread_mutex_t* mutex) {
  return __atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE) > 1;
}

// The thread that glibc's mutex names as its holder (0 while it is free).
inline pid_t holderOf(pthread_mutex_t* mutex) {
  return __atomic_load_n(&mutex->__data.__owner, __ATOMIC_ACQUIRE);
}

// The fork as its holder sees it. Far more than a fork or a wake-up takes on
// a loaded machine: reached only by a fork that spins or waits for good.
class HeldFork {
 public:
  static constexpr std::chrono::seconds Patience{10};

  explicit HeldFork(pid_t forkingThread) : forkingThread_(forkingThread) {}

  // Tells the forking thread that the holder holds what it means to: it forks.
  void holding() {
    {
      std::lock_guard lock(mutex_);
      held_ = true;
    }
    handshake_.notify_all();
  }

  // Until the fork waits for one of `locks` (true) or has returned (false).
  // Neither within the patience is a fork that neither sleeps on the held
  // lock nor goes on without it: recorded as the test's problem (false).
  bool waitsFor(const std::vector<pthread_mutex_t*>& locks) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (;;) {
      if (returned()) return false;
      for (auto* lock : locks) {
        if (someoneWaitsFor(lock)) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        fail("the fork neither returned nor waited for the held lock within " +
             std::to_string(Patience.count()) + " s: it spins, or waits for something else");
        return false;
      }
      std::this_thread::yield();
    }
  }

  // Takes `lock` within the patience; false, with the problem recorded, when
  // the fork held it that long: it held one lock while it waited for another.
  bool lockWithin(pthread_mutex_t* lock, const std::string& name) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += Patience.count();
    if (pthread_mutex_timedlock(lock, &deadline) == 0) return true;
    fail("the holder waited " + std::to_string(Patience.count()) + " s in vain for \"" + name +
         "\" while the fork waited for the lock the holder held: the fork must wait for none while it "
         "holds another");
    return false;
  }

  // Until the forking thread sleeps in the kernel (true), or has returned
  // from the fork (false); neither within the patience is recorded.
  bool forkSleeps() {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (;;) {
      if (returned()) return false;
      if (sleepsInTheKernel(forkingThread_)) return true;
      if (std::chrono::steady_clock::now() > deadline) {
        fail("the forking thread did not sleep within " + std::to_string(Patience.count()) +
             " s while the fork waited: it costs a core");
        return false;
      }
      std::this_thread::yield();
    }
  }

  bool returned() const { return forked_.load(); }
  void fail(const std::string& problem) {
    std::lock_guard lock(mutex_);
    if (problem_.empty()) problem_ = problem;
  }

  // For the forking thread.
  void awaitHolding() {
    std::unique_lock lock(mutex_);
    handshake_.wait(lock, [&] { return held_; });
  }
  void forkReturned() { forked_ = true; }
  std::string problem() {
    std::lock_guard lock(mutex_);
    return problem_;
  }

 private:
  const pid_t forkingThread_;
  std::mutex mutex_;
  std::condition_variable handshake_;
  bool held_ = false;
  std::atomic<bool> forked_{false};
  std::string problem_;
};

// `hold(fork)` runs on a thread of its own: it takes what it holds, calls
// `fork.holding()`, follows the fork with the other calls of `fork` and lets
// go. Returns an empty text when the holder saw nothing wrong and the child
// did its work, and what went wrong otherwise.
inline std::string forkBesideHolder(const std::function<void(HeldFork& fork)>& hold,
                                    const std::function<void()>& inChild) {
  HeldFork fork(gettid());
  std::thread holder([&] { hold(fork); });
  // A fork that never returns, once its holder gave up, ends the process with
  // what the holder saw: from a thread, since ThreadSanitizer would run a
  // signal's handler only once the forking thread left its lock's wait.
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + 4 * HeldFork::Patience;
    while (!fork.returned()) {
      if (std::chrono::steady_clock::now() > deadline) {
        const std::string seen = fork.problem();
        std::fprintf(stderr, "the fork did not return: its prepare handler waits for good%s%s\n",
                     seen.empty() ? "" : "; the holder: ", seen.c_str());
        std::_Exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  fork.awaitHolding();
  const pid_t child = ::fork();
  if (child == 0) {
    alarm(10);
    inChild();
    std::_Exit(0);
  }
  fork.forkReturned();
  watchdog.join();
  holder.join();
  int status = 0;
  waitpid(child, &status, 0);
  if (std::string problem = fork.problem(); !problem.empty()) return problem;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return "the child waited for a lock its parent's thread held";
  return "the child failed";
}

// `hold(holding)` runs on a thread of its own: it takes what it holds, calls
// `holding()`, which returns once the holder may let go, and then lets go.
// `watched` are the locks held, any of which the fork would wait for.
inline std::string forkWhileHeld(const std::vector<pthread_mutex_t*>& watched,
                                 const std::function<void(const std::function<void()>& holding)>& hold,
                                 const std::function<void()>& inChild) {
  return forkBesideHolder(
      [&](HeldFork& fork) {
        hold([&] {
          fork.holding();
          fork.waitsFor(watched);
        });
      },
      inChild);
}

// Forks while a thread holds the fork-safe lock of that name, and has the
// child `use` what it guards. `use` runs once in this process first, since a
// lock is enrolled with the fork on its first use.
inline std::string forkWhileEnrolledLockHeld(const char* name, const std::function<void()>& use) {
  use();
  auto* lock = vessa::ForkSafeMutex::find(name);
  if (lock == nullptr) return std::string("no enrolled lock \"") + name + "\"";
  return forkWhileHeld(
      {lock->native_handle()},
      [&](const std::function<void()>& holding) {
        std::lock_guard held(*lock);
        holding();
      },
      use);
}

}  // namespace testsupport
