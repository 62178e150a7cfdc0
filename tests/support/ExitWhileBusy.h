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

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "vessa/ProcessEnd.h"

namespace testsupport {

namespace exitwhilebusy {

inline std::atomic<bool> armed{false};
inline std::atomic<std::uint64_t> turns{0};
inline std::atomic<int> threadsBefore{0};

// The threads of the process, read without anything that exit() destroys.
inline int processThreads() {
  const int file = ::open("/proc/self/status", O_RDONLY);
  if (file < 0) return -1;
  char text[4096];
  const ssize_t read = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (read <= 0) return -1;
  text[read] = '\0';
  const char* line = std::strstr(text, "\nThreads:");
  return line == nullptr ? -1 : std::atoi(line + std::strlen("\nThreads:"));
}

inline void pauseWhileBusy() {
  if (!armed.load()) return;
  if (processThreads() <= threadsBefore.load()) return;
  const std::uint64_t seen = turns.load();
  while (turns.load() < seen + 2) std::this_thread::yield();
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
        // ThreadSanitizer starts a thread of its own with the first other
        // thread: it is there before the count.
        std::thread([] {}).join();
        exitwhilebusy::threadsBefore = exitwhilebusy::processThreads();
        exitwhilebusy::armed = true;
        makeBusy();
        vessa::finishProcess();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace testsupport
