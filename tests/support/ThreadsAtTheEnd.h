#pragma once

// Whether the process's end stops the threads that an object started, where
// the object is never destroyed (an interpreter that keeps it to its end).
// The end happens once per process, so each case runs in a process of its
// own: a death test's child, started afresh, that makes the object, leaves
// it, runs the end and looks for its threads among those it had before.
// Threads of libraries that the end does not own (ZeroMQ's, named "ZMQbg/")
// are not counted.
//
// The same holds the two other ends of an owner's enlistment: an owner that
// is destroyed before the end must not be stopped by it (the end would call
// into freed memory, which AddressSanitizer reports), and an owner started
// after the end must leave no thread running (its refused enlistment has it
// stop what it started).
//
// A joined thread is still listed for a moment: a join returns once the
// kernel has cleared the thread's id, a step before the kernel takes the
// thread off the process's list. So the cases compare threads by id, never
// by count, and where a thread must be gone they wait for it to leave the
// list, up to a deadline that a thread that still runs fails.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "vessa/ProcessEnd.h"

namespace testsupport {

using ThreadIds = std::set<pid_t>;

// The threads that /proc/self/task lists now, those of ZeroMQ (`zeroMq`) or
// all others. A thread that has just ended may still be listed, and its name
// may no longer be there to read.
inline ThreadIds threadsOf(bool zeroMq) {
  ThreadIds listed;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return listed;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
    if ((name.rfind("ZMQbg/", 0) == 0) == zeroMq) listed.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  closedir(tasks);
  return listed;
}

inline ThreadIds countedThreads() { return threadsOf(false); }

// The counted threads listed now that `known` does not hold.
inline ThreadIds threadsBeyond(const ThreadIds& known) {
  ThreadIds beyond;
  const ThreadIds now = countedThreads();
  std::set_difference(now.begin(), now.end(), known.begin(), known.end(),
                      std::inserter(beyond, beyond.end()));
  return beyond;
}

// As long as a stop may take, like the tests' other waits.
inline constexpr std::chrono::seconds threadsLeaveWithin{10};

// Waits until no counted thread beyond `known` is listed, or the deadline;
// answers those still listed then.
inline ThreadIds awaitNoThreadBeyond(const ThreadIds& known) {
  const auto deadline = std::chrono::steady_clock::now() + threadsLeaveWithin;
  ThreadIds beyond = threadsBeyond(known);
  while (!beyond.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    beyond = threadsBeyond(known);
  }
  return beyond;
}

// ThreadSanitizer starts a thread of its own with the first other thread:
// one thread started and joined makes it, so that it is there before the
// cases look. The joined one is then waited for until it has left the list
// (whose name can no longer be read, so it is among the counted ones).
inline void startTheSanitizersThread() {
  std::atomic<pid_t> joined{0};
  std::thread([&joined] { joined = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
  const auto deadline = std::chrono::steady_clock::now() + threadsLeaveWithin;
  while (countedThreads().count(joined) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ZeroMQ's threads name themselves once they first run: until then they
// bear the program's name and count as the object's. A case whose object
// makes a ZeroMQ context waits for the context's threads to be named (a
// context starts `count`: its I/O thread and its reaper).
inline void awaitZeroMqThreads(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threadsOf(true).size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

// `leave()` makes an object that starts threads and leaves it alive (it
// allocates what it makes and drops the pointer).
template <class Leave>
void expectTheEndStopsTheThreadsOf(const Leave& leave) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startTheSanitizersThread();
        const ThreadIds before = countedThreads();
        leave();
        const std::size_t started = threadsBeyond(before).size();
        if (started == 0) {
          std::fprintf(stderr, "the object started no thread\n");
          std::_Exit(2);
        }
        vessa::finishProcess();
        const std::size_t left = awaitNoThreadBeyond(before).size();
        if (left != 0) {
          std::fprintf(stderr, "%zu of the %zu threads it started still run after the end\n", left, started);
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// `makeAndDestroy()` makes an object, starts its threads and destroys it (on
// the heap, so that a stop called on it afterwards reads freed memory); the
// end that follows must leave it alone.
template <class MakeAndDestroy>
void expectTheEndLeavesADestroyedOwnerAlone(const MakeAndDestroy& makeAndDestroy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        makeAndDestroy();
        vessa::finishProcess();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// `before()` makes what `afterTheEnd()` needs (and may start threads, which
// the end then stops); `afterTheEnd()` starts or restarts an object's
// threads once the end has come, which must leave none running. It returns
// an empty text, or what went wrong otherwise. A thread that the end joined
// may still be listed at the end, and one that the refused restart started
// and joined again may be listed after it: a thread that runs after the end
// is one beyond those at the end that stays listed.
template <class Before, class AfterTheEnd>
void expectNothingStartsAfterTheEnd(const Before& before, const AfterTheEnd& afterTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startTheSanitizersThread();
        before();
        vessa::finishProcess();
        const ThreadIds atTheEnd = countedThreads();
        const std::string problem = afterTheEnd();
        if (!problem.empty()) {
          std::fprintf(stderr, "%s\n", problem.c_str());
          std::_Exit(1);
        }
        const std::size_t running = awaitNoThreadBeyond(atTheEnd).size();
        if (running != 0) {
          std::fprintf(stderr, "%zu threads started after the end still run\n", running);
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace testsupport
