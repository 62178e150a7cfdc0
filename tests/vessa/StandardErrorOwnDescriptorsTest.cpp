// The descriptors of talvo's writer of standard error are its own only while
// a line is out: a program may close every descriptor it did not open, as a
// daemon's clean-up does, and open its own files at those numbers, and the
// writer never writes, polls or closes one of them, in the process or in a
// child it forks; nor does a program that the process execs inherit one. The
// writer as it is, with descriptors of its own on standard error's file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"
#include "vessa/StandardError.h"

extern char** environ;

namespace {

using testsupport::LineWriter;
using testsupport::PipedStandardError;
using testsupport::runWithin10Seconds;

// A file of the program's: its number, what it is, and what it holds.
struct ProgramsFile {
  int descriptor;
  dev_t device;
  ino_t inode;
  std::string text;
};

ProgramsFile openProgramsFile(int index) {
  char path[] = "/tmp/talvo-programs-file-XXXXXX";
  const int descriptor = ::mkstemp(path);
  ::unlink(path);
  const std::string text = "the program's file " + std::to_string(index) + '\n';
  [[maybe_unused]] const ssize_t written = ::write(descriptor, text.data(), text.size());
  struct stat file {};
  ::fstat(descriptor, &file);
  return {descriptor, file.st_dev, file.st_ino, text};
}

// Whether `file` is still the program's at its number and holds its text.
bool keptWhole(const ProgramsFile& file) {
  struct stat now {};
  if (::fstat(file.descriptor, &now) != 0 || now.st_dev != file.device || now.st_ino != file.inode)
    return false;
  std::string held(file.text.size() + 64, '\0');
  const ssize_t read = ::pread(file.descriptor, held.data(), held.size(), 0);
  return read >= 0 && held.substr(0, static_cast<std::size_t>(read)) == file.text;
}

// The lines of one writer: more than a pipe holds, so that they wait.
std::string numberedLines(int count) {
  std::string lines;
  for (int at = 0; at < count; ++at)
    lines += "line " + std::to_string(at) + ' ' + std::string(200, '-') + '\n';
  return lines;
}

TEST(StandardErrorOwnDescriptors, AProgramsCleanUpKeepsItsFilesWholeAndLosesNoLine) {
  runWithin10Seconds([] {
    // The clean-up, after the writer's load, then the program's own files
    // at the lowest numbers.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    std::vector<ProgramsFile> files;
    for (int index = 0; index < 8; ++index) files.push_back(openProgramsFile(index));
    PipedStandardError piped;

    // A reader that stops whenever the lines wait for it, and comes back.
    constexpr int lines = 400;
    std::atomic<pid_t> writersThread{0};
    std::atomic<bool> written{false}, done{false};
    std::thread writer = testsupport::startedThread([&] {
      writersThread = testsupport::thisThread();
      bool whole = true;
      const std::string all = numberedLines(lines);
      for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at) + 1;
        whole = vessa::writeToStandardError(all.substr(at, end - at)) && whole;
        at = end;
      }
      written = whole;
      done = true;
    });
    while (writersThread == 0) std::this_thread::yield();
    const testsupport::SystemCallOf calls(writersThread);
    std::string got;
    while (!done) {
      while (!done && !(calls.insidePoll() && calls.asleep())) std::this_thread::yield();
      got += piped.drained();
    }
    writer.join();
    got += piped.drained();
    if (!written || got != numberedLines(lines)) {
      return "the reader got " + std::to_string(got.size()) + " bytes, not the " +
             std::to_string(numberedLines(lines).size()) + " of every line";
    }

    // A child forked meanwhile keeps the program's files, and writes them.
    const pid_t child = ::fork();
    if (child == 0) {
      for (const auto& file : files) {
        if (!keptWhole(file) || ::write(file.descriptor, "", 0) != 0) ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string("the child lost a file of the program's");

    // A line that waits as the end comes.
    piped.fill();
    LineWriter waiting("a line that the end drops\n");
    waiting.go();
    waiting.awaitWaiting();
    vessa::stopWaitingForStandardError();
    if (waiting.join()) return std::string("the line was written into a full pipe");
    for (const auto& file : files) {
      if (!keptWhole(file))
        return "the program's file at " + std::to_string(file.descriptor) + " was changed";
    }
    return std::string();
  });
}

// A program that puts a file of its own at the event's number while a line
// waits (a dup2 onto it) breaks the line's wake-up, but never has the end
// write its file, nor a forked child close it. ThreadSanitizer reports that
// dup2 itself, onto a descriptor that another thread polls, so its build
// leaves these cases out.
#if !defined(__has_feature) || !__has_feature(thread_sanitizer)
// A file of the program's put at `number` (a dup2 onto it).
ProgramsFile programsFileAt(int number) {
  ProgramsFile file = openProgramsFile(0);
  ::dup2(file.descriptor, number);
  ::close(file.descriptor);
  file.descriptor = number;
  return file;
}

// Whether a child forked now still has `file` at its number. The child only
// looks, allocating nothing: another thread runs at the fork, and a
// sanitizer's allocator may keep its locks there.
bool keptInAForkedChild(const ProgramsFile& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct stat now {};
    ::_exit(::fstat(file.descriptor, &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode ? 0
                                                                                                         : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StandardErrorOwnDescriptors, AFileOfTheProgramsAtTheEventsNumberIsNeitherWrittenNorClosed) {
  runWithin10Seconds([] {
    PipedStandardError piped;
    piped.fill();
    LineWriter writer("a line that waits\n");
    writer.go();
    writer.awaitWaiting();
    const int event = testsupport::lowestEventfd();
    if (event < 0) return std::string("the waiting line holds no eventfd");
    const ProgramsFile file = programsFileAt(event);
    const bool keptByTheChild = keptInAForkedChild(file);
    vessa::stopWaitingForStandardError();
    // The line's poll still waits on the eventfd it took: room ends it.
    while (!writer.done()) piped.drained();
    writer.join();
    if (!keptByTheChild) return std::string("the forked child closed the file");
    return std::string(keptWhole(file) ? "" : "the end wrote into the program's file");
  });
}

// A pipe of the program's put at `number`, as a program's own pipe takes a
// number that it closed: on the device of every pipe, standard error's among
// them, so that only its inode tells it from a line's own descriptor. Its
// reading end stays open for the case's process, so that a line that wakes
// there still writes into a pipe that has a reader.
ProgramsFile programsPipeAt(int number) {
  int ends[2];
  if (::pipe(ends) != 0) return {-1, 0, 0, {}};
  ::dup2(ends[1], number);
  ::close(ends[1]);
  struct stat file {};
  ::fstat(number, &file);
  return {number, file.st_dev, file.st_ino, {}};
}

// A file of the program's, of one kind, put at a given number.
struct ProgramsFileKind {
  const char* name;
  ProgramsFile (*at)(int number);
};

class AProgramsFileAtALinesOwnNumber : public ::testing::TestWithParam<ProgramsFileKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, AProgramsFileAtALinesOwnNumber,
                         ::testing::Values(ProgramsFileKind{"ARegularFile", &programsFileAt},
                                           ProgramsFileKind{"APipe", &programsPipeAt}),
                         [](const auto& kind) { return kind.param.name; });

// A program that puts a file of its own at the number of a line's own
// descriptor while the line waits has a forked child keep that file: the
// child closes a line's number only while it is still standard error's file.
TEST_P(AProgramsFileAtALinesOwnNumber, StaysOpenInAForkedChild) {
  const ProgramsFileKind kind = GetParam();
  runWithin10Seconds([kind] {
    PipedStandardError piped;
    piped.fill();
    LineWriter writer("a line that waits\n");
    writer.go();
    writer.awaitWaiting();
    const int own = testsupport::writingEndBesidesStandardError(piped.reading());
    if (own < 0) return std::string("the waiting line holds no descriptor of its own");
    const ProgramsFile file = kind.at(own);
    if (file.descriptor < 0) return std::string("no file of the program's");
    const bool keptByTheChild = keptInAForkedChild(file);
    // The line's poll still waits on the pipe it took: room ends it.
    while (!writer.done()) piped.drained();
    writer.join();
    return std::string(keptByTheChild ? "" : "the forked child closed the file");
  });
}
#endif

// A child's own lines wait with an end event of the child's: the number of
// the one that its parent's line held at the fork is closed in the child,
// and the child's own files may take it.
TEST(StandardErrorOwnDescriptors, AChildsOwnLineThatWaitsForRoomArrivesOnceItsReaderComes) {
  runWithin10Seconds([] {
    PipedStandardError piped;
    piped.fill();
    LineWriter parents("the parent's line\n");
    parents.go();
    parents.awaitWaiting();
    const int event = testsupport::lowestEventfd();
    if (event < 0) return std::string("the waiting line holds no eventfd");
    const std::string childsLine = "the child's line\n";
    const pid_t child = ::fork();
    if (child == 0) {
      for (int taken = -1; taken < event;) {
        if ((taken = ::open("/dev/null", O_RDONLY)) < 0) ::_exit(2);
      }
      ::_exit(vessa::writeToStandardError(childsLine) ? 0 : 1);
    }
    // The reader comes once the child's line waits for room, or is given up.
    const testsupport::SystemCallOf childsCalls(child, child);
    int status = 0;
    bool ended = false;
    const auto childEnded = [&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); };
    while (!childEnded() && !(childsCalls.insidePoll() && childsCalls.asleep())) std::this_thread::yield();
    std::string got;
    while (!childEnded()) got += piped.drained();
    while (!parents.done()) got += piped.drained();
    const bool parentsWritten = parents.join();
    got += piped.drained();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("the child's line was given up");
    if (got.find(childsLine) == std::string::npos)
      return std::string("the child's line did not reach the pipe");
    return std::string(parentsWritten ? "" : "the parent's line was not written");
  });
}

// Which of three lines that wait, each on a pipe of its own, ends first.
struct FirstToEnd {
  const char* name;
  int line;
};

class AForkAfterALineEnded : public ::testing::TestWithParam<FirstToEnd> {};

INSTANTIATE_TEST_SUITE_P(Lines, AForkAfterALineEnded,
                         ::testing::Values(FirstToEnd{"TheOldest", 0}, FirstToEnd{"TheMiddleOne", 1},
                                           FirstToEnd{"TheNewest", 2}),
                         [](const auto& first) { return first.param.name; });

// A line that ends while older and newer lines still wait takes its own
// descriptor out of those listed, and leaves theirs: a child forked then
// closes every one of theirs. Each line waits on a pipe of its own, which
// standard error is as it starts, so that the case can give room to one line
// alone; the case keeps only the pipes' reading ends, so that the writing
// ends besides standard error are the lines'.
TEST_P(AForkAfterALineEnded, LeavesTheChildNoDescriptorOfTheLinesThatStillWait) {
  const int first = GetParam().line;
  runWithin10Seconds([first] {
    constexpr int lines = 3;
    std::optional<testsupport::StandardErrorAt> standardError;
    std::vector<int> readings;
    std::vector<std::unique_ptr<LineWriter>> writers;
    const auto lineOf = [](int at) { return "line " + std::to_string(at) + " that waits\n"; };
    for (int at = 0; at < lines; ++at) {
      int ends[2];
      if (::pipe(ends) != 0) return std::string("no pipe");
      readings.push_back(ends[0]);
      if (at == 0) {
        standardError.emplace(ends[1]);
      } else {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
      }
      testsupport::fillStandardError();
      writers.push_back(std::make_unique<LineWriter>(lineOf(at)));
      writers.back()->go();
      writers.back()->awaitWaiting();
    }
    std::vector<std::string> got(lines);
    while (!writers[first]->done()) got[first] += testsupport::drainedFrom(readings[first]);
    if (!writers[first]->join()) return "line " + std::to_string(first) + " was not written";
    const pid_t child = ::fork();
    if (child == 0) ::_exit(testsupport::aDescriptorOfTheLines(readings));
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<bool> written(lines, true);
    for (int at = 0; at < lines; ++at) {
      while (!writers[at]->done()) got[at] += testsupport::drainedFrom(readings[at]);
      if (at != first) written[at] = writers[at]->join();
      got[at] += testsupport::drainedFrom(readings[at]);
    }
    standardError.reset();
    for (const int reading : readings) ::close(reading);
    for (int at = 0; at < lines; ++at) {
      if (!written[at] || got[at].find(lineOf(at)) == std::string::npos)
        return "line " + std::to_string(at) + " did not reach its pipe";
    }
    return testsupport::whatTheChildHeld(status, "a line that still waited");
  });
}

// What a program that the process execs has open, as `ls -l` of its
// /proc/self/fd shows it, with its standard error on the null device.
std::string descriptorsOfAnExecdProgram() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char ls[] = "/bin/ls", longForm[] = "-l", where[] = "/proc/self/fd/";
  char* arguments[] = {ls, longForm, where, nullptr};
  pid_t program = -1;
  const int spawned = ::posix_spawn(&program, ls, &actions, nullptr, arguments, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t read; (read = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, read);
  ::close(out[0]);
  if (spawned != 0) return "no program";
  int status = 0;
  ::waitpid(program, &status, 0);
  return text;
}

TEST(StandardErrorOwnDescriptors, AProgramThatTheProcessExecsWhileALineWaitsInheritsNoneOfThem) {
  runWithin10Seconds([] {
    PipedStandardError piped;
    struct stat pipe {};
    ::fstat(piped.reading(), &pipe);
    piped.fill();
    // The line holds its own descriptor on the pipe and the end's event.
    LineWriter writer("a line that waits\n");
    writer.go();
    writer.awaitWaiting();
    const std::string seen = descriptorsOfAnExecdProgram();
    while (!writer.done()) piped.drained();
    if (!writer.join()) return std::string("the line was not written");
    if (seen.find("total") == std::string::npos) return "the program showed no descriptors: " + seen;
    if (seen.find("eventfd") != std::string::npos) return "the program has the end's eventfd:\n" + seen;
    // The case's own reading end is the program's too; a writing end of the
    // pipe there is the line's.
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("l-wx", 0) == 0 &&
          line.find("pipe:[" + std::to_string(pipe.st_ino) + "]") != std::string::npos)
        return "the program has the line's own descriptor on the pipe:\n" + seen;
    }
    return std::string();
  });
}

// A line that found its pipe full waits on its own descriptor, not on
// standard error: the program may point standard error elsewhere meanwhile,
// here at the null device, which always has room.
TEST(StandardErrorOwnDescriptors, ALineThatFoundThePipeFullWaitsOnItsOwnDescriptor) {
  runWithin10Seconds([] {
    PipedStandardError piped;
    piped.fill();
    std::string line;
    for (int at = 0; line.size() < 300'000; ++at) line += std::to_string(at) + ' ';
    line += '\n';
    LineWriter writer(line);
    writer.go();
    writer.awaitWaiting();
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    // A page of room, which the line takes, and waits again: asleep, where a
    // wait on the null device would never sleep.
    std::string got(PIPE_BUF, '\0');
    if (::read(piped.reading(), got.data(), got.size()) != PIPE_BUF) return std::string("no page read");
    const int capacity = ::fcntl(piped.reading(), F_GETPIPE_SZ);
    for (int held = 0; !writer.done() && held < capacity;) ::ioctl(piped.reading(), FIONREAD, &held);
    writer.awaitWaiting();
    while (!writer.done()) got += piped.drained();
    const bool written = writer.join();
    got += piped.drained();
    if (!written) return std::string("the line was not written");
    if (got.size() < line.size() || got.compare(got.size() - line.size(), line.size(), line) != 0)
      return std::string("the pipe did not get the line whole");
    return std::string();
  });
}

}  // namespace
