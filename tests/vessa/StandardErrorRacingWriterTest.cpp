// Another writer of the same pipe may take the room that poll found before
// the line's write comes: the line then goes back to poll, where the end
// reaches it, and never waits inside the kernel's write. Compiled against
// the writers that have a write that never waits, each built with the
// tests' hook once poll has found room (support/StandardErrorAfterPoll.h):
// the writer as it is (a descriptor of its own) and the one without /proc (a
// write that never waits on standard error itself). The hook is where the
// other writer takes the room, so every round is the race, whatever the
// machine's processors and their load.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "support/StandardErrorAfterPoll.h"
#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"

namespace {

using testsupport::LineWriter;
using testsupport::PipedStandardError;

enum class TheLine { waitsInPoll, sleepsInItsWrite, isOut };

// Where the line's thread stops next: in poll, asleep inside a write (which
// nothing but a reader ends), or done with the line.
TheLine whereTheLineStops(const LineWriter& writer) {
  for (;;) {
    if (writer.done()) return TheLine::isOut;
    if (writer.insidePoll()) return TheLine::waitsInPoll;
    if (writer.waitsInside(SYS_write) || writer.waitsInside(SYS_pwritev2)) return TheLine::sleepsInItsWrite;
    std::this_thread::yield();
  }
}

std::string problemOf(TheLine stop, const char* when) {
  switch (stop) {
    case TheLine::waitsInPoll:
      return {};
    case TheLine::sleepsInItsWrite:
      return std::string("the line waits inside its write ") + when;
    case TheLine::isOut:
      return std::string("the line went into a full pipe ") + when;
  }
  return {};
}

// One round: a line of a pipe page waits in poll for room in a full pipe;
// the case reads a page, and once the line's poll has returned with that
// room, the other writer (`other`, with O_NONBLOCK) takes it before the
// line's write. Empty where the line went back to poll and, once the case
// drained the pipe, arrived whole.
std::string aRoundWhoseRoomTheOtherWriterTakes(const PipedStandardError& piped, int other) {
  piped.fill();
  const std::string line = std::string(PIPE_BUF - 1, 'w') + '\n';
  LineWriter writer(line);
  std::atomic<bool> tookTheRoom{false};
  std::atomic<std::size_t> taken{0};
  const std::function<void(int)> takeTheRoom = [other, &taken, &tookTheRoom](int) {
    taken = testsupport::fillThrough(other);
    tookTheRoom = true;
  };
  writer.go();
  const auto race = [&]() -> std::string {
    if (std::string before = problemOf(whereTheLineStops(writer), "before it found room"); !before.empty())
      return before;
    testsupport::afterPollOnce = &takeTheRoom;
    char page[PIPE_BUF];
    if (::read(piped.reading(), page, sizeof page) != PIPE_BUF) return "no page read";
    while (!tookTheRoom && !writer.done()) std::this_thread::yield();
    if (!tookTheRoom) return "the line was out before its poll found room";
    if (taken == 0) return "the other writer found no room to take";
    return problemOf(whereTheLineStops(writer), "once the other writer took its room");
  };
  const std::string problem = race();
  testsupport::afterPollOnce = nullptr;
  // A reader ends a write that sleeps too, so that the thread can be joined.
  std::string got;
  while (!writer.done()) got += piped.drained();
  const bool written = writer.join();
  got += piped.drained();
  if (!problem.empty()) return problem;
  if (!written) return "the line was not written";
  const bool whole = got.find(line) != std::string::npos &&
                     static_cast<std::size_t>(std::count(got.begin(), got.end(), 'w')) == line.size() - 1;
  return whole ? std::string() : "the line did not arrive whole";
}

TEST(StandardErrorRacingWriter, ALineWhoseRoomAnotherWriterTookWaitsInPollAndNotInTheWrite) {
  testsupport::runWithin10Seconds([] {
    PipedStandardError piped;
    const int other = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK);
    if (other < 0) return std::string("no other writer");
    std::string problem;
    for (int round = 0; round < 10 && problem.empty(); ++round) {
      problem = aRoundWhoseRoomTheOtherWriterTakes(piped, other);
      if (!problem.empty()) problem = "round " + std::to_string(round) + ": " + problem;
    }
    ::close(other);
    return problem;
  });
}

}  // namespace
