// A child forked while a thread of its parent builds a decoder's table of bit
// moves must not wait for that thread, which it does not have. The program
// holds such a build open on purpose: it stands in for the C++ runtime's
// guard of one-time statics, so that the thread picked by the test stops
// inside the real guard, once it holds it, until the test lets it go. A table
// built before any thread runs is never built in the thread, and the child
// decodes; a table left to the first decode is, and the child's first decode
// waits for good (its alarm ends it).
//
// ThreadSanitizer intercepts the guard itself, so this program is left out of
// its tree.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "morvic/event/Events.h"
#include "tarsk/event/Events.h"
#include "tarsk2/event/OutputDecoding.h"
#include "tarsk2b/event/OutputDecoding.h"

namespace {

using GuardAcquire = int (*)(std::int64_t*);

// The thread whose first one-time build is held, and the hand-shake with it.
std::atomic<bool> armed{false};
std::atomic<std::thread::id> chosen{};
std::mutex handshakeMutex;
std::condition_variable handshake;
bool holding = false;
bool released = false;

void holdOpen() {
  std::unique_lock lock(handshakeMutex);
  holding = true;
  handshake.notify_all();
  handshake.wait(lock, [] { return released; });
}

}  // namespace

extern "C" int __cxa_guard_acquire(std::int64_t* guard) {
  // Looked up without a static of its own, which would come back here.
  static_assert(sizeof(GuardAcquire) == sizeof(void*));
  auto* const real = reinterpret_cast<GuardAcquire>(dlsym(RTLD_NEXT, "__cxa_guard_acquire"));
  const int mustBuild = real(guard);
  if (mustBuild != 0 && armed.load() && chosen.load() == std::this_thread::get_id()) {
    armed = false;
    holdOpen();
  }
  return mustBuild;
}

namespace {

// A payload of every kind the family's first byte gives, so that the decode
// goes through its table.
std::vector<std::uint8_t> mixedPayload() {
  std::vector<std::uint8_t> payload;
  for (unsigned entry = 0; entry < 64; ++entry) {
    const std::uint64_t word = std::uint64_t{entry} * 0x0123'4567'89AB'CDEFull;
    for (int byte = 0; byte < 8; ++byte) payload.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
  }
  return payload;
}

struct Family {
  const char* name;
  std::function<void(const std::vector<std::uint8_t>&)> decode;
};

const std::vector<Family>& families() {
  static const std::vector<Family> all{
      {"tarsk2b",
       [](const std::vector<std::uint8_t>& payload) {
         std::vector<tarsk2b::event::OutputEvent> out;
         tarsk2b::event::decodeOutputEntries(payload.data(), payload.size(), out);
       }},
      {"tarsk2",
       [](const std::vector<std::uint8_t>& payload) {
         std::vector<tarsk2::event::OutputEvent> out;
         tarsk2::event::decodeOutputEntries(payload.data(), payload.size(), out);
       }},
      {"tarsk",
       [](const std::vector<std::uint8_t>& payload) {
         std::vector<tarsk::event::OutputEvent> out;
         tarsk::event::decodeWords(payload.data(), payload.size(), 8, tarsk::event::decodeOutputEvent, out);
       }},
      {"morvic",
       [](const std::vector<std::uint8_t>& payload) {
         std::vector<morvic::event::OutputEvent> out;
         morvic::event::decodeWords(payload.data(), payload.size(), 8, morvic::event::decodeOutputEvent, out);
       }},
  };
  return all;
}

class ForkedDecode : public ::testing::TestWithParam<std::size_t> {};

// In a process of its own (a death test's, started afresh), so that no
// table was built by an earlier case.
TEST_P(ForkedDecode, AChildDecodesWhileAThreadOfItsParentIsInItsFirstDecode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Family& family = families()[GetParam()];
  EXPECT_EXIT(
      {
        const auto payload = mixedPayload();
        bool decoded = false;
        std::thread first([&] {
          chosen = std::this_thread::get_id();
          armed = true;
          family.decode(payload);
          armed = false;
          std::lock_guard lock(handshakeMutex);
          decoded = true;
          handshake.notify_all();
        });
        {
          // The thread is inside a build now, or has decoded without one.
          std::unique_lock lock(handshakeMutex);
          handshake.wait(lock, [&] { return holding || decoded; });
        }
        const pid_t child = fork();
        if (child == 0) {
          alarm(10);
          family.decode(payload);
          std::_Exit(0);
        }
        {
          std::lock_guard lock(handshakeMutex);
          released = true;
          handshake.notify_all();
        }
        first.join();
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) std::_Exit(0);
        std::fprintf(
            stderr, "%s: the child's decode %s\n", family.name,
            WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "waited for the parent's thread" : "failed");
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFamilyWithAWordTable, ForkedDecode, ::testing::Range<std::size_t>(0, 4),
                         [](const auto& info) { return std::string(families()[info.param].name); });

}  // namespace
