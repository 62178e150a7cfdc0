// A program whose board objects are never destroyed (an interpreter that
// keeps them to its end) ends with its own status: once the process's end
// has run, no stream of talvo runs on into exit(), which destroys the static
// objects of every library, and the packet pool is still there for a thread
// of the embedding that returns buffers meanwhile.
//
// Each case is a program of its own (a death test's child, started afresh)
// that exits with status 3 while a thread is busy. An early exit hook pauses
// the exit once the static objects made after it are gone, so that a thread
// still running uses them: AddressSanitizer then ends the program, every
// time, with a status of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"
#include "plexa/ReaderWriterThread.h"
#include "support/ThreadsAtTheEnd.h"
#include "vessa/ProcessEnd.h"

namespace {

using namespace std::chrono_literals;

void pauseOnceStaticObjectsAreGone() { std::this_thread::sleep_for(300ms); }

// A static object of the program, made after the exit hook, so destroyed
// before it runs.
std::vector<std::atomic<std::uint64_t>>& cycleCounts() {
  static std::vector<std::atomic<std::uint64_t>> counts(1);
  return counts;
}

// A stream that is never idle: every cycle takes a packet buffer from the
// pool, gives it back and counts itself.
struct BusyStream {
  plexa::PacketQueue outgoing;
  plexa::ReaderWriterThread thread{"plexa::ProcessEndTest", outgoing};

  BusyStream() {
    thread.start([] {
      plexa::Plexa::putPacketBuffer(plexa::Plexa::getEmptyPacketBuffer());
      ++cycleCounts()[0];
      std::this_thread::sleep_for(100us);
    });
  }
};

void exitWhileBusy(void (*makeBusy)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&pauseOnceStaticObjectsAreGone);
        makeBusy();
        // What an embedding does at its end; the owners stay.
        vessa::finishProcess();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(ProcessEnd, AStreamWhoseOwnerIsNeverDestroyedIsStoppedBeforeTheProgramExits) {
  exitWhileBusy([] {
    cycleCounts();
    static BusyStream* const held = new BusyStream;
    (void)held;
    while (cycleCounts()[0] < 10) std::this_thread::yield();
  });
}

TEST(ProcessEnd, StopsAStreamThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] { new BusyStream; });
}

TEST(ProcessEnd, AThreadOfTheEmbeddingFindsThePacketPoolWhileTheProgramExits) {
  // Such a thread (a caller inside a write, say) is the embedding's: the end
  // cannot stop it.
  exitWhileBusy([] {
    static std::atomic<std::uint64_t> turns{0};
    std::thread([] {
      for (;;) {
        plexa::Plexa::putPacketBuffer(plexa::Plexa::getEmptyPacketBuffer());
        ++turns;
      }
    }).detach();
    while (turns.load() < 10) std::this_thread::yield();
  });
}

}  // namespace
