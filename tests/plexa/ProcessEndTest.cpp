// A program whose board objects are never destroyed (an interpreter that
// keeps them to its end) ends with its own status: once the process's end
// has run, no stream of talvo runs on into exit(), which destroys the static
// objects of every library, and the packet pool is still there for a thread
// of the embedding that returns buffers meanwhile.
//
// Each case is a program of its own that exits while a thread is busy
// (support/ExitWhileBusy.h): a thread still running once the static objects
// are gone uses them, and AddressSanitizer then ends the program.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"
#include "plexa/ReaderWriterThread.h"
#include "support/ExitWhileBusy.h"
#include "support/ThreadsAtTheEnd.h"

namespace {

using namespace std::chrono_literals;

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
      testsupport::countTurn();
      std::this_thread::sleep_for(100us);
    });
  }
};

TEST(ProcessEnd, AStreamWhoseOwnerIsNeverDestroyedIsStoppedBeforeTheProgramExits) {
  testsupport::exitWhileBusy([] {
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
  testsupport::exitWhileBusy([] {
    static std::atomic<std::uint64_t> turns{0};
    std::thread([] {
      for (;;) {
        plexa::Plexa::putPacketBuffer(plexa::Plexa::getEmptyPacketBuffer());
        ++turns;
        testsupport::countTurn();
      }
    }).detach();
    while (turns.load() < 10) std::this_thread::yield();
  });
}

}  // namespace
