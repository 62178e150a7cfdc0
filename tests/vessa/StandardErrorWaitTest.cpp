// How a line of talvo's writer of standard error waits for room whatever the
// process can have: at its descriptor limit (EMFILE), with the system's table
// of open files full (ENFILE), without an eventfd, with a reader that goes,
// and beside other lines that wait at the same time. In each, the line waits
// until a reader makes room or the end begins, and then for nothing.
//
// Compiled against every writer: the library's, the one without /proc and
// the one without /proc nor writes that never wait. Each case runs in a
// process of its own under an alarm, so that a line that waits for good ends
// it with SIGALRM, which fails it.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/RefusedCalls.h"
#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"
#include "vessa/StandardError.h"

namespace {

using testsupport::EveryDescriptorTaken;
using testsupport::LineWriter;
using testsupport::PipedStandardError;
using testsupport::runWithin10Seconds;
using testsupport::StandardErrorAt;

// What the line cannot have where it writes.
struct Refusal {
  const char* name;
  bool everyDescriptorTaken;       // the process is at its descriptor limit
  std::function<void()> onThread;  // what the line's thread is refused
  // The program closed every descriptor it did not open first, and its
  // files took their numbers.
  bool cleanedUp = false;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

void theSystemsTableIsFull() {
  if (!testsupport::refuseOnThisThread({SYS_openat, SYS_eventfd2}, ENFILE)) std::abort();
}

void noEventfd() {
  if (!testsupport::refuseOnThisThread({SYS_eventfd2}, ENOSYS)) std::abort();
}

const Refusal nothing{"NothingRefused", false, {}};
const Refusal descriptorLimit{"AtTheDescriptorLimit", true, {}};
const Refusal systemTable{"WithTheSystemsTableFull", false, &theSystemsTableIsFull};
const Refusal limitAfterACleanUp{"AtTheDescriptorLimitAfterACleanUp", true, {}, true};

// A terminal with less than a page of room, whose reader has stopped: a
// write of a page into it would wait in the kernel, where the end cannot
// reach it. Answers the controller's descriptor, or -1.
int terminalWithLittleRoom(std::optional<StandardErrorAt>& at) {
  const int controller = testsupport::pointAtAFullTerminal(at);
  if (controller < 0) return -1;
  // The reader takes a little, until the terminal has room again, and stops.
  char buffer[256];
  pollfd room{STDERR_FILENO, POLLOUT, 0};
  while (::poll(&room, 1, 0) == 0) {
    if (::read(controller, buffer, sizeof buffer) <= 0) return -1;
  }
  return controller;
}

class ALineIntoATerminalThatStoppedReading : public ::testing::TestWithParam<Refusal> {};

INSTANTIATE_TEST_SUITE_P(Refusals, ALineIntoATerminalThatStoppedReading,
                         ::testing::Values(nothing, descriptorLimit, systemTable, limitAfterACleanUp),
                         [](const auto& refusal) { return refusal.param.name; });

TEST_P(ALineIntoATerminalThatStoppedReading, IsDroppedOnceTheEndBegins) {
  const Refusal refusal = GetParam();
  runWithin10Seconds([refusal] {
    if (refusal.cleanedUp) ::syscall(SYS_close_range, 3U, ~0U, 0U);
    std::optional<StandardErrorAt> at;
    const int controller = terminalWithLittleRoom(at);
    if (controller < 0) return std::string("no terminal with little room");
    LineWriter writer(std::string(65536, 'x') + '\n', refusal.onThread);
    const bool written = [&] {
      std::optional<EveryDescriptorTaken> taken;
      if (refusal.everyDescriptorTaken) taken.emplace();
      writer.go();
      writer.awaitWaiting();
      vessa::stopWaitingForStandardError();
      return writer.join();
    }();
    ::close(controller);
    return std::string(written ? "the line was written whole into a terminal that nobody read" : "");
  });
}

// The threads of this process, by id: a program that includes the listing
// of support/ThreadsAtTheEnd.h is one that the sanitizer stage runs once
// more under the library that lists its joined threads again.
std::set<pid_t> listedThreads() {
  std::set<pid_t> listed;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return listed;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') listed.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  ::closedir(tasks);
  return listed;
}

// At the descriptor limit a line into a terminal hands each piece to the
// writer's thread and waits for it. Where that thread sleeps inside a write
// that nobody reads, the line returns once the end has begun, and leaves the
// write to the thread.
TEST(ALineWhoseWritersThreadSleepsInATerminalsWrite, ReturnsOnceTheEndBegins) {
  runWithin10Seconds([] {
    std::optional<StandardErrorAt> at;
    const int controller = terminalWithLittleRoom(at);
    if (controller < 0) return std::string("no terminal with little room");
    LineWriter writer(std::string(65536, 'x') + '\n');
    // A short line at the limit starts the writer's thread: the one thread
    // that is listed after it and not before.
    const std::set<pid_t> before = listedThreads();
    bool firstWritten = false;
    {
      EveryDescriptorTaken taken;
      firstWritten = vessa::writeToStandardError("the first line\n");
    }
    if (!firstWritten) return std::string("the first line was not written");
    std::vector<pid_t> started;
    for (const pid_t thread : listedThreads()) {
      if (before.count(thread) == 0) started.push_back(thread);
    }
    if (started.size() != 1) return "the first line started " + std::to_string(started.size()) + " threads";
    const testsupport::SystemCallOf writersThread(started.front());
    std::string problem;
    {
      EveryDescriptorTaken taken;
      writer.go();
      // Where the line itself waits for room, the reader takes a little.
      char little[256];
      while (!writer.done() && !(writersThread.now() == SYS_write && writersThread.asleep())) {
        if (writer.insidePoll() && ::read(controller, little, sizeof little) <= 0) break;
        std::this_thread::yield();
      }
      if (writer.done()) problem = "the line was out before the writer's thread slept in its write";
      vessa::stopWaitingForStandardError();
      if (writer.join() && problem.empty())
        problem = "the line was written whole into a terminal that nobody read";
    }
    ::close(controller);
    return problem;
  });
}

void noThread() {
  if (!testsupport::refuseOnThisThread({SYS_clone, SYS_clone3}, EAGAIN)) std::abort();
}

// At the descriptor limit a line into a terminal goes through the writer's
// thread; a process that can start none has the line write it itself, until
// the end begins.
TEST(ALineThatCanStartNoThread, IsWrittenBeforeTheEndAndDroppedOnceItBegins) {
  runWithin10Seconds([] {
    int controller = -1, terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return std::string("no terminal");
    StandardErrorAt at(terminal);
    std::string got;
    std::thread reader = testsupport::startedThread([&] {
      char buffer[4096];
      for (ssize_t read; (read = ::read(controller, buffer, sizeof buffer)) > 0;) got.append(buffer, read);
    });
    const std::string line = "a line without a thread to write it\n";
    LineWriter before(line, &noThread), after("a line after the end\n", &noThread);
    bool written = false, writtenAfter = false;
    {
      EveryDescriptorTaken taken;
      before.go();
      written = before.join();
      vessa::stopWaitingForStandardError();
      after.go();
      writtenAfter = after.join();
    }
    at.restore();
    reader.join();
    ::close(controller);
    if (!written) return std::string("the line was not written");
    if (writtenAfter) return std::string("a line that would wait was written after the end");
    // The terminal turns the line's end into a carriage return and a line feed.
    return std::string(got.find("a line without a thread to write it\r\n") == std::string::npos
                           ? "the terminal did not get the line: " + got
                           : "");
  });
}

// Without an eventfd, the wait still ends with a reader's room and with the
// end.
class ALineWithoutAnEventfd : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Ends, ALineWithoutAnEventfd, ::testing::Values(false, true),
                         [](const auto& end) { return end.param ? "TheEndComes" : "AReaderComes"; });

TEST_P(ALineWithoutAnEventfd, WaitsForRoomUntilTheEnd) {
  const bool endComes = GetParam();
  runWithin10Seconds([endComes] {
    PipedStandardError piped;
    piped.fill();
    const std::string line = "a line without an eventfd\n";
    LineWriter writer(line, &noEventfd);
    writer.go();
    writer.awaitWaiting();
    if (endComes) {
      vessa::stopWaitingForStandardError();
      return std::string(writer.join() ? "the line was written into a full pipe" : "");
    }
    std::string got;
    while (!writer.done()) got += piped.drained();
    const bool written = writer.join();
    got += piped.drained();
    if (!written) return std::string("the line was given up without the end");
    return std::string(got.find(line) == std::string::npos ? "the line did not reach the pipe" : "");
  });
}

// A reader that goes while a line waits: the pipe's writer then finds an
// error (POLLERR), the terminal's a hang-up (POLLHUP), and the line fails.
struct GoneReader {
  const char* name;
  // Points standard error at the file, full; answers the reader's end.
  int (*full)(std::optional<StandardErrorAt>& at);
};

class AReaderThatGoes : public ::testing::TestWithParam<GoneReader> {};

INSTANTIATE_TEST_SUITE_P(Files, AReaderThatGoes,
                         ::testing::Values(GoneReader{"Pipe", &testsupport::pointAtAFullPipe},
                                           GoneReader{"Terminal", &testsupport::pointAtAFullTerminal}),
                         [](const auto& reader) { return reader.param.name; });

TEST_P(AReaderThatGoes, FailsTheLineThatWaitsForIt) {
  const GoneReader reader = GetParam();
  runWithin10Seconds([reader] {
    ::signal(SIGPIPE, SIG_IGN);
    std::optional<StandardErrorAt> at;
    const int readersEnd = reader.full(at);
    if (readersEnd < 0) return "no " + std::string(reader.name);
    LineWriter writer("a line whose reader goes\n");
    writer.go();
    writer.awaitWaiting();
    ::close(readersEnd);
    return std::string(writer.join() ? "the line was written with nobody to read it" : "");
  });
}

// Lines of several threads wait for room at once, share what they wait
// with, and leave no descriptor behind; the end then reaches every one.
TEST(LinesThatWaitTogether, EachReachesItsReaderAndTheEndReachesEveryOne) {
  runWithin10Seconds([] {
    constexpr int threads = 4;
    PipedStandardError piped;
    // A program without standard input, whose number 0 the first round's
    // shared event then takes.
    ::close(STDIN_FILENO);
    const int before = testsupport::openDescriptors();
    int zero = ::open("/dev/null", O_RDONLY);
    const auto waitingLines = [&piped, &zero](int round) {
      piped.fill();
      std::vector<std::unique_ptr<LineWriter>> writers;
      for (int at = 0; at < threads; ++at) {
        writers.push_back(std::make_unique<LineWriter>("round " + std::to_string(round) + " line " +
                                                       std::to_string(at) + '\n'));
      }
      if (zero >= 0) ::close(std::exchange(zero, -1));
      for (auto& writer : writers) writer->go();
      for (auto& writer : writers) writer->awaitWaiting();
      return writers;
    };
    for (int round = 0; round < 20; ++round) {
      auto writers = waitingLines(round);
      std::string got;
      for (auto& writer : writers) {
        while (!writer->done()) got += piped.drained();
      }
      got += piped.drained();
      for (int at = 0; at < threads; ++at) {
        const std::string line = "round " + std::to_string(round) + " line " + std::to_string(at) + '\n';
        if (!writers[at]->join() || got.find(line) == std::string::npos) return "lost: " + line;
      }
    }
    const int after = testsupport::openDescriptors();
    if (after != before) {
      return "the waits left " + std::to_string(after) + " descriptors open where there were " +
             std::to_string(before);
    }
    auto writers = waitingLines(20);
    vessa::stopWaitingForStandardError();
    for (auto& writer : writers) {
      if (writer->join()) return std::string("a line was written into a full pipe after the end");
    }
    return std::string();
  });
}

}  // namespace
