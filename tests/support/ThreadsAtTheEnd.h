#pragma once

// Whether the process's end stops the threads that an object started, where
// the object is never destroyed (an interpreter that keeps it to its end).
// The end happens once per process, so each case runs in a process of its
// own: a death test's child, started afresh, that makes the object, leaves
// it, runs the end and counts its threads against those it had before.
// Threads of libraries that the end does not own (ZeroMQ's, named "ZMQbg/")
// are not counted.

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "vessa/ProcessEnd.h"

namespace testsupport {

inline int countedThreads() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
    if (name.rfind("ZMQbg/", 0) != 0) ++count;
  }
  closedir(tasks);
  return count;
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

}  // namespace testsupport
