#pragma once

// Whether the process's end stops the threads that an object started, where
// the object is never destroyed (an interpreter that keeps it to its end).
// The end happens once per process, so each case runs in a process of its
// own: a death test's child, started afresh, that makes the object, leaves
// it, runs the end and counts its threads against those it had before.
// Threads of libraries that the end does not own (ZeroMQ's, named "ZMQbg/")
// are not counted.
//
// The same holds the two other ends of an owner's enlistment: an owner that
// is destroyed before the end must not be stopped by it (the end would call
// into freed memory, which AddressSanitizer reports), and an owner started
// after the end must start no thread.

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "vessa/ProcessEnd.h"

namespace testsupport {

// The threads of this process, those of ZeroMQ (`zeroMq`) or all others.
inline int threadsOf(bool zeroMq) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
    if ((name.rfind("ZMQbg/", 0) == 0) == zeroMq) ++count;
  }
  closedir(tasks);
  return count;
}

inline int countedThreads() { return threadsOf(false); }

// ZeroMQ's threads name themselves once they first run: until then they
// bear the program's name and count as the object's. A case whose object
// makes a ZeroMQ context waits for the context's threads to be named (a
// context starts `count`: its I/O thread and its reaper).
inline void awaitZeroMqThreads(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threadsOf(true) < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// `leave()` makes an object that starts threads and leaves it alive (it
// allocates what it makes and drops the pointer).
template <class Leave>
void expectTheEndStopsTheThreadsOf(const Leave& leave) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // ThreadSanitizer starts a thread of its own with the first other
        // thread: it is there before the count.
        std::thread([] {}).join();
        const int before = countedThreads();
        leave();
        const int started = countedThreads() - before;
        if (started <= 0) {
          std::fprintf(stderr, "the object started no thread\n");
          std::_Exit(2);
        }
        vessa::finishProcess();
        const int left = countedThreads() - before;
        if (left != 0) {
          std::fprintf(stderr, "%d of the %d threads it started still run after the end\n", left, started);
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
// threads once the end has come, which must start none. It returns an empty
// text, or what went wrong otherwise.
template <class Before, class AfterTheEnd>
void expectNothingStartsAfterTheEnd(const Before& before, const AfterTheEnd& afterTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {}).join();
        before();
        vessa::finishProcess();
        const int atTheEnd = countedThreads();
        const std::string problem = afterTheEnd();
        const int started = countedThreads() - atTheEnd;
        if (!problem.empty()) {
          std::fprintf(stderr, "%s\n", problem.c_str());
          std::_Exit(1);
        }
        if (started != 0) {
          std::fprintf(stderr, "%d threads started after the end\n", started);
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace testsupport
