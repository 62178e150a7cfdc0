#pragma once

// A program that exits while one of its threads is busy: whether what such a
// thread uses (an object of the process that is never destroyed) is still
// there while exit() destroys the static objects, and whether what the end
// stops is stopped before. Each case is a program of its own (a death test's
// child, started afresh) that exits with status 3.
//
// An exit hook, registered before any static object of the program is made,
// runs once exit() has destroyed them all. While a thread of the program
// still runs then, the hook waits until it has taken two more turns (it
// counts each after its use of the object): a thread that uses an object
// exit() destroyed meets freed memory there, and AddressSanitizer ends the
// program, every time, with a status of its own. Where no thread of the
// program runs any more, there is nothing to wait for.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "support/ThreadsAtTheEnd.h"
#include "vessa/ProcessEnd.h"

namespace testsupport {

namespace exitwhilebusy {

inline std::atomic<bool> armed{false};
inline std::atomic<std::uint64_t> turns{0};

// The threads of the process by id, read without anything that exit()
// destroys (no stream, no allocation): at most `capacity` into `ids`;
// answers how many, or -1.
inline int listedThreads(pid_t* ids, int capacity) {
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return -1;
  int count = 0;
  alignas(8) char entries[4096];
  for (long read; (read = ::syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < read;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      if (entry->d_name[0] != '.' && count < capacity)
        ids[count++] = static_cast<pid_t>(std::atoi(entry->d_name));
      at += entry->d_reclen;
    }
  }
  ::close(tasks);
  return count;
}

// The threads there were before the case began. A joined thread is still
// listed for a moment after its join, so they are compared by id: a thread
// that the end has stopped leaves the list at once and is not waited for.
inline constexpr int mostThreads = 256;
inline pid_t threadsBefore[mostThreads];
inline int threadsBeforeCount = 0;

inline bool aThreadBeyondThoseBeforeIsListed() {
  pid_t now[mostThreads];
  const int count = listedThreads(now, mostThreads);
  for (int at = 0; at < count; ++at) {
    if (std::find(threadsBefore, threadsBefore + threadsBeforeCount, now[at]) ==
        threadsBefore + threadsBeforeCount)
      return true;
  }
  return false;
}

inline void pauseWhileBusy() {
  if (!armed.load()) return;
  const std::uint64_t seen = turns.load();
  while (turns.load() < seen + 2) {
    if (!aThreadBeyondThoseBeforeIsListed()) return;
    std::this_thread::yield();
  }
}

// The threads before the case, once ThreadSanitizer's own thread is among
// them.
inline void listTheThreadsBefore() {
  startTheSanitizersThread();
  threadsBeforeCount = std::max(0, listedThreads(threadsBefore, mostThreads));
}

struct HookRegistration {
  HookRegistration() { std::atexit(&pauseWhileBusy); }
};

// Of the highest priority a program may give: made before every static
// object of the program, so its hook runs after every one of them is gone.
[[maybe_unused]] static const HookRegistration hookRegistration __attribute__((init_priority(101)));

}  // namespace exitwhilebusy

// Counted by the busy thread after each use of the object.
inline void countTurn() { ++exitwhilebusy::turns; }

// `makeBusy()` starts what keeps a thread busy and returns once it is; then
// the end runs, as an embedding's does, and the program exits with status 3.
template <class MakeBusy>
void exitWhileBusy(const MakeBusy& makeBusy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        exitwhilebusy::listTheThreadsBefore();
        exitwhilebusy::armed = true;
        makeBusy();
        vessa::finishProcess();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace testsupport
