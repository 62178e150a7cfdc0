// Another writer of the same pipe may take the room that poll found before
// the line's write comes: the line then goes back to poll, where the end
// reaches it, and never waits inside the kernel's write. Compiled against
// the writers that have a write that never waits: the library's (a
// descriptor of its own) and the one without /proc (a write that never waits
// on standard error itself).

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"

namespace {

TEST(StandardErrorRacingWriter, ALineWhoseRoomAnotherWriterTookWaitsInPollAndNotInTheWrite) {
  testsupport::runWithin10Seconds([] {
    testsupport::PipedStandardError piped;
    // A line that waits inside its write waits for good, and its thread
    // with it: the case ends the process there.
    const auto waitsForGood = [&piped](int round) {
      piped.stopWriting();
      std::fprintf(stderr, "round %d: the line waits inside its write\n", round);
      std::_Exit(1);
    };
    // The other writer waits inside a plain write of a page, and so takes
    // the page that a read frees before the line's poll has returned. The
    // race is the kernel's: in some rounds the line takes the page, in some
    // its poll sleeps on, and in some it returns to find the room gone, the
    // round that matters; a hundred rounds hold such rounds.
    const int other = ::open("/proc/self/fd/2", O_WRONLY);
    const std::string page(PIPE_BUF, 'o');
    int raced = 0;
    for (int round = 0; round < 100; ++round) {
      piped.fill();
      testsupport::LineWriter writer(std::string(PIPE_BUF - 1, 'w') + '\n');
      writer.go();
      writer.awaitInsidePoll();
      std::atomic<pid_t> otherThread{0};
      std::atomic<bool> otherDone{false};
      std::thread otherWriter = testsupport::startedThread([&] {
        otherThread = testsupport::thisThread();
        [[maybe_unused]] const ssize_t written = ::write(other, page.data(), page.size());
        otherDone = true;
      });
      while (otherThread == 0) std::this_thread::yield();
      const testsupport::SystemCallOf others(otherThread);
      while (others.now() != SYS_write) std::this_thread::yield();
      char buffer[PIPE_BUF];
      if (::read(piped.reading(), buffer, sizeof buffer) != PIPE_BUF) return std::string("no page read");
      // The page went to one of the two: the line waits in poll again, or is
      // out, and the other writer waits on, or is done.
      while (!writer.done() && !(otherDone && writer.insidePoll())) {
        if (writer.waitsInside(SYS_write)) waitsForGood(round);
        std::this_thread::yield();
      }
      raced += writer.done() ? 0 : 1;
      while (!writer.done() || !otherDone) piped.drained();
      otherWriter.join();
      if (!writer.join()) return "round " + std::to_string(round) + ": the line was not written";
    }
    ::close(other);
    return raced > 0 ? std::string() : std::string("the other writer never took the room first");
  });
}

}  // namespace
