// The logging that a module sets up as it loads, when nothing configured any:
// what standard error shows, in the process and in a child forked while a
// thread was inside the logging library, which writes its own lines. Each
// case runs in a process of its own (a death test's, started afresh), since
// the logging is the process's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ruvex/python/DefaultLogging.h"
#include "support/ForkInsideLogging.h"
#include "support/RunAlone.h"
#include "vessa/Logger.h"

namespace {

constinit const vessa::Logger logger{"ruvex::python::DefaultLoggingTest"};

// What standard error shows of a notice, a warning and a failure, logged in
// that order: read until the failure's line arrives, whichever appender
// writes it and whenever.
std::string standardErrorOfThreeLevels() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return "(no pipe)";
  const int saved = dup(STDERR_FILENO);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);
  logger.info("a notice");
  logger.warn("a warning");
  logger.error("a failure");
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find("a failure") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{ends[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(ends[0], chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(ends[0]);
  return text;
}

// Standard error shows the failure's line, and no line below ERROR.
std::string unlessOnlyTheFailureShows(const std::string& whose) {
  const std::string text = standardErrorOfThreeLevels();
  if (text.find("a failure") == std::string::npos)
    return whose + " standard error showed no ERROR line: \"" + text + "\"";
  if (text.find("a warning") != std::string::npos || text.find("a notice") != std::string::npos)
    return whose + " standard error showed lines below ERROR:\n" + text;
  return {};
}

TEST(DefaultLogging, StandardErrorShowsNoLineBelowError) {
  testsupport::runAlone([] {
    ruvex::python::logFailuresToStandardError();
    return unlessOnlyTheFailureShows("the process's");
  });
}

// Such a child leaves the library alone and writes its lines itself: it shows
// what its parent shows.
TEST(DefaultLogging, AChildForkedWhileAThreadWasInsideTheLibraryShowsNoLineBelowError) {
  testsupport::runAlone([] {
    ruvex::python::logFailuresToStandardError();
    const int status = testsupport::forkWhileInsideTheLoggingLibrary([] {
      const std::string problem = unlessOnlyTheFailureShows("the child's");
      if (problem.empty()) return 0;
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 1;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? std::string("the child waited for good")
                                                              : std::string("the child failed");
  });
}

}  // namespace
