// The ways talvo's writer of standard error goes, by what standard error is:
// a pipe (through a descriptor of the writer's own, or at the descriptor
// limit through standard error itself), a socket, a terminal, a regular
// file. In every way a line waits for room until the end begins and for
// nothing after, a line of up to PIPE_BUF bytes goes out in one write, and a
// longer one goes out whole before the end.
//
// The file is compiled three times: against the writer as it is, against one
// that finds no /proc (StandardErrorWithoutProc.cpp), whose lines to a pipe
// or a terminal all go through standard error itself, and against one that
// finds neither /proc nor writes that never wait, as on an older kernel
// (StandardErrorWithoutProcNorNowait.cpp). Each case runs in a
// process of its own under an alarm, so that a line that waits for good ends
// it with SIGALRM, which fails it.

#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"
#include "vessa/StandardError.h"

namespace {

using testsupport::EveryDescriptorTaken;
using testsupport::LineWriter;
using testsupport::PipedStandardError;
using testsupport::runWithin10Seconds;
using testsupport::StandardErrorAt;

// Longer than a pipe holds, and than the 16 KiB the stopped reader takes.
constexpr std::size_t longLine = 300'000;

// At the descriptor limit or not.
class StandardErrorAtTheLimit : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Descriptors, StandardErrorAtTheLimit, ::testing::Values(false, true),
                         [](const auto& limit) { return limit.param ? "EveryOneTaken" : "OneToSpare"; });

TEST_P(StandardErrorAtTheLimit, ALongLineThatAPipeStoppedTakingIsDroppedOnceTheEndBegins) {
  const bool atTheLimit = GetParam();
  runWithin10Seconds([atTheLimit] {
    PipedStandardError piped;
    // The reader stops after 16 KiB.
    std::string got;
    std::thread reader = testsupport::startedThread([&] {
      char buffer[4096];
      while (got.size() < 16384) {
        const ssize_t read = ::read(piped.reading(), buffer, std::min(sizeof buffer, 16384 - got.size()));
        if (read <= 0) break;
        got.append(buffer, read);
      }
    });
    LineWriter writer(std::string(longLine - 1, 'x') + '\n');
    std::optional<EveryDescriptorTaken> taken;
    if (atTheLimit) taken.emplace();
    writer.go();
    reader.join();
    writer.awaitInsidePoll();
    vessa::stopWaitingForStandardError();
    if (writer.join()) return "the line was written whole into a pipe that nobody read";
    return "";
  });
}

TEST_P(StandardErrorAtTheLimit, ALongLineReachesAReaderThatTakesItInSmallPiecesWhole) {
  const bool atTheLimit = GetParam();
  runWithin10Seconds([atTheLimit] {
    PipedStandardError piped;
    std::string line;
    for (int at = 0; line.size() < longLine; ++at) line += std::to_string(at) + ' ';
    line += '\n';
    LineWriter writer(line);
    std::string got;
    std::thread reader = testsupport::startedThread([&] {
      char buffer[512];
      for (ssize_t read; (read = ::read(piped.reading(), buffer, sizeof buffer)) > 0;)
        got.append(buffer, read);
    });
    std::optional<EveryDescriptorTaken> taken;
    if (atTheLimit) taken.emplace();
    writer.go();
    const bool written = writer.join();
    taken.reset();
    piped.stopWriting();  // the reader then sees the pipe's end
    reader.join();
    if (!written) return std::string("the writer gave the line up");
    if (got != line)
      return "the reader got " + std::to_string(got.size()) + " of the line's " +
             std::to_string(line.size()) + " bytes, or other bytes";
    return std::string();
  });
}

TEST_P(StandardErrorAtTheLimit, EveryLineClosesTheDescriptorItOpened) {
  const bool atTheLimit = GetParam();
  runWithin10Seconds([atTheLimit] {
    PipedStandardError piped;
    std::optional<EveryDescriptorTaken> taken;
    if (atTheLimit) taken.emplace();
    const int before = testsupport::openDescriptors();
    std::string expected;
    for (int at = 0; at < 200; ++at) {
      const std::string line = "line " + std::to_string(at) + '\n';
      if (!vessa::writeToStandardError(line)) return "line " + std::to_string(at) + " was not written";
      expected += line;
    }
    const int after = testsupport::openDescriptors();
    taken.reset();
    if (after != before) {
      return "200 lines left " + std::to_string(after) + " descriptors open where there were " +
             std::to_string(before);
    }
    if (piped.drained() != expected) return std::string("the pipe holds other than the lines");
    return std::string();
  });
}

// What standard error is, made full and unread.
struct FullDestination {
  const char* name;
  // Points standard error at the file, filled; answers what must stay open
  // for it to stay full (its other end).
  int (*pointStandardErrorAtIt)(std::optional<StandardErrorAt>& at);
};

int fullSocket(std::optional<StandardErrorAt>& at) {
  int ends[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
  const std::string chunk(4096, '.');
  while (::send(ends[1], chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
  }
  while (::send(ends[1], chunk.data(), 1, MSG_DONTWAIT) > 0) {
  }
  at.emplace(ends[1]);
  return ends[0];
}

class AFullDestination : public ::testing::TestWithParam<FullDestination> {};

INSTANTIATE_TEST_SUITE_P(Files, AFullDestination,
                         ::testing::Values(FullDestination{"Pipe", &testsupport::pointAtAFullPipe},
                                           FullDestination{"Socket", &fullSocket},
                                           FullDestination{"Terminal", &testsupport::pointAtAFullTerminal}),
                         [](const auto& destination) { return destination.param.name; });

TEST_P(AFullDestination, ThatNobodyReadsDropsTheLineThatWaitsOnceTheEndBegins) {
  const FullDestination destination = GetParam();
  runWithin10Seconds([destination] {
    std::optional<StandardErrorAt> at;
    const int otherEnd = destination.pointStandardErrorAtIt(at);
    if (otherEnd < 0) return "no " + std::string(destination.name);
    LineWriter writer("a line that nobody reads\n");
    writer.go();
    writer.awaitInsidePoll();
    vessa::stopWaitingForStandardError();
    const bool written = writer.join();
    // And a line that would wait from the start is dropped at once.
    const bool later = vessa::writeToStandardError("a later line\n");
    ::close(otherEnd);
    if (written || later) return std::string("a line was written into a full ") + destination.name;
    return std::string();
  });
}

// A regular file is written at its descriptor's offset and in its mode.
struct RegularFile {
  const char* name;
  int flags;
};

class ARegularFile : public ::testing::TestWithParam<RegularFile> {};

INSTANTIATE_TEST_SUITE_P(Modes, ARegularFile,
                         ::testing::Values(RegularFile{"Appended", O_WRONLY | O_APPEND},
                                           RegularFile{"WrittenAtItsOffset", O_WRONLY}),
                         [](const auto& file) { return file.param.name; });

TEST_P(ARegularFile, KeepsTheLinesOfOtherWritesOfStandardErrorBeforeAndAfterALine) {
  const RegularFile mode = GetParam();
  runWithin10Seconds([mode] {
    char path[] = "/tmp/talvo-standard-error-XXXXXX";
    const int made = ::mkstemp(path);
    ::close(made);
    std::string text;
    {
      StandardErrorAt at(::open(path, mode.flags));
      [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, "first\n", 6);
      if (!vessa::writeToStandardError("second\n")) text = "not written";
      written = ::write(STDERR_FILENO, "third\n", 6);
    }
    if (text.empty()) {
      std::ifstream file(path);
      std::stringstream read;
      read << file.rdbuf();
      text = read.str();
    }
    ::unlink(path);
    return text == "first\nsecond\nthird\n" ? std::string() : "the file holds \"" + text + '"';
  });
}

std::atomic<int> signalsHandled{0};

TEST(StandardErrorWays, AHandledSignalDuringTheWaitForRoomLosesNoLine) {
  runWithin10Seconds([] {
    struct sigaction handled {};
    handled.sa_handler = [](int) { ++signalsHandled; };
    ::sigemptyset(&handled.sa_mask);
    handled.sa_flags = 0;  // no SA_RESTART: the wait returns EINTR
    ::sigaction(SIGUSR2, &handled, nullptr);
    PipedStandardError piped;
    piped.fill();
    const std::string line = "a line that a signal interrupts\n";
    LineWriter writer(line);
    writer.go();
    writer.awaitInsidePoll();
    ::pthread_kill(writer.handle(), SIGUSR2);
    while (signalsHandled == 0) std::this_thread::yield();
    // Back in its wait, or done with the line.
    writer.awaitInsidePoll();
    std::string got;
    while (!writer.done()) got += piped.drained();
    const bool written = writer.join();
    got += piped.drained();
    if (!written) return "the signal lost the line";
    return got.find(line) == std::string::npos ? "the line did not reach the pipe" : "";
  });
}

TEST(StandardErrorWays, AChildForkedAfterItsParentsEndStillWaitsForRoom) {
  runWithin10Seconds([] {
    vessa::stopWaitingForStandardError();
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      PipedStandardError piped;
      piped.fill();
      const std::string line = "the child's line\n";
      LineWriter writer(line);
      writer.go();
      // Dropped at once, or waiting for room, which the reader then makes.
      writer.awaitInsidePoll();
      std::string got;
      while (!writer.done()) got += piped.drained();
      const bool written = writer.join();
      got += piped.drained();
      ::_exit(!written ? 1 : got.find(line) == std::string::npos ? 2 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "the child's line is not in its pipe";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "the parent's end dropped its child's line";
  });
}

TEST(StandardErrorWays, AForkedChildHasTheDescriptorsOfItsParent) {
  runWithin10Seconds([] {
    const int parents = testsupport::openDescriptors();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(testsupport::openDescriptors() - parents);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return std::string("the child did not end");
    const int more = static_cast<signed char>(WEXITSTATUS(status));
    return more == 0 ? std::string()
                     : "the child has " + std::to_string(more) + " descriptors more than its parent";
  });
}

// How a writer's lines reach the writer of standard error: given to it one
// call per line, or logged through talvo's appender, which every line of
// talvo's logging takes. A category's lock keeps a process's own lines
// apart, so that only another process's writes show a line that the
// appender hands on in more than one write.
struct LineWay {
  const char* name;
  // Writes the lines of `who`; false where one was not written.
  bool (*write)(const std::string& who);
  // Whether `line`, as the pipe got it, is the whole line of `message`.
  bool (*reached)(const std::string& line, const std::string& message);
};

constexpr int linesOfEachProcess = 4000;

// "<who> <number> <padding>", a few hundred bytes.
std::string messageOf(const std::string& who, int at) {
  return who + ' ' + std::to_string(at) + ' ' + std::string(300, '-');
}

bool writtenLineByLine(const std::string& who) {
  for (int at = 0; at < linesOfEachProcess; ++at) {
    if (!vessa::writeToStandardError(messageOf(who, at) + '\n')) return false;
  }
  return true;
}

bool asWritten(const std::string& line, const std::string& message) { return line == message; }

// A category of its own that writes to talvo's appender only.
constexpr const char* linesCategory = "talvo.lines";

void makeTheLinesCategory() {
  auto& own = log4cpp::Category::getInstance(linesCategory);
  own.setAdditivity(false);
  own.setPriority(log4cpp::Priority::DEBUG);
  own.addAppender(new vessa::StandardErrorAppender("lines"));  // the category owns it
}

bool loggedThroughTheAppender(const std::string& who) {
  log4cpp::Category& category = log4cpp::Category::getInstance(linesCategory);
  for (int at = 0; at < linesOfEachProcess; ++at) category.info(messageOf(who, at));
  return true;
}

// The appender's basic layout: "<seconds> <LEVEL> <category> : <message>".
bool asLogged(const std::string& line, const std::string& message) {
  const std::size_t seconds = line.find_first_not_of("0123456789");
  return seconds != 0 && seconds != std::string::npos &&
         line.compare(seconds, std::string::npos, " INFO talvo.lines : " + message) == 0;
}

class LinesOfAProcessAndItsForkedChild : public ::testing::TestWithParam<LineWay> {};

INSTANTIATE_TEST_SUITE_P(Ways, LinesOfAProcessAndItsForkedChild,
                         ::testing::Values(LineWay{"WrittenLineByLine", &writtenLineByLine, &asWritten},
                                           LineWay{"LoggedThroughTheAppender", &loggedThroughTheAppender,
                                                   &asLogged}),
                         [](const auto& way) { return way.param.name; });

TEST_P(LinesOfAProcessAndItsForkedChild, StayWholeInOnePipe) {
  const LineWay way = GetParam();
  runWithin10Seconds([way] {
    PipedStandardError piped;
    // Made before the fork, so that the process and its child log through
    // a category and an appender each (the way line by line leaves it be).
    makeTheLinesCategory();
    // Forked before the reader starts, so that no thread of the parent is
    // inside an allocator whose lock the child would wait for (a
    // sanitizer's does not let its locks go at a fork). The child's lines
    // wait for the reader.
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      ::_exit(way.write("child") ? 0 : 1);
    }
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t read; (read = ::read(piped.reading(), buffer, sizeof buffer)) > 0;)
        got.append(buffer, read);
    });
    const bool written = way.write("parent");
    int status = 0;
    ::waitpid(child, &status, 0);
    piped.stopWriting();
    reader.join();
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string("a line was not written");
    // Each writer's lines, whole and in its own order: the next line of
    // either writer is the one of its number that comes next.
    int next[2] = {0, 0};
    int broken = 0;
    std::istringstream all(got);
    for (std::string line; std::getline(all, line);) {
      const bool fromTheParent = line.find("parent") != std::string::npos;
      int& number = next[fromTheParent ? 0 : 1];
      if (way.reached(line, messageOf(fromTheParent ? "parent" : "child", number))) {
        ++number;
      } else {
        ++broken;
      }
    }
    if (broken != 0) return std::to_string(broken) + " lines came apart or out of order";
    if (next[0] != linesOfEachProcess || next[1] != linesOfEachProcess) {
      return "the pipe got " + std::to_string(next[0]) + " of the parent's lines and " +
             std::to_string(next[1]) + " of the child's, not " + std::to_string(linesOfEachProcess) +
             " of each";
    }
    return std::string();
  });
}

}  // namespace
