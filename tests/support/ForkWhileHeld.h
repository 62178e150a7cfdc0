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

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vessa/ForkSafeMutex.h"

namespace testsupport {

// glibc's lock word of a mutex: above 1 once a thread waits for it.
inline bool someoneWaitsFor(pthread_mutex_t* mutex) {
  return __atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE) > 1;
}

// `hold(holding)` runs on a thread of its own: it takes what it holds, calls
// `holding()`, which returns once the holder may let go, and then lets go.
// `watched` are the locks held, any of which the fork would wait for. Returns an empty text
// when the child did its work, and what went wrong otherwise.
inline std::string forkWhileHeld(const std::vector<pthread_mutex_t*>& watched,
                                 const std::function<void(const std::function<void()>& holding)>& hold,
                                 const std::function<void()>& inChild) {
  std::mutex handshakeMutex;
  std::condition_variable handshake;
  bool held = false;
  std::atomic<bool> forked{false};
  std::thread holder([&] {
    hold([&] {
      {
        std::lock_guard lock(handshakeMutex);
        held = true;
      }
      handshake.notify_all();
      const auto awaited = [&] {
        for (auto* lock : watched) {
          if (someoneWaitsFor(lock)) return true;
        }
        return false;
      };
      while (!forked.load() && !awaited()) std::this_thread::yield();
    });
  });
  {
    std::unique_lock lock(handshakeMutex);
    handshake.wait(lock, [&] { return held; });
  }
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    inChild();
    std::_Exit(0);
  }
  forked = true;
  holder.join();
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return "the child waited for a lock its parent's thread held";
  return "the child failed";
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
