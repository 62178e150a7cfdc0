// A child forked between a line's open of its own descriptor and its close,
// while the line does not wait: from the tests' hook once poll has found
// room (support/StandardErrorAfterPoll.h), on the line's own thread, where
// the line holds all it opened. Compiled against the writers built with the
// hook: the writer as it is and the one without /proc.

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "support/StandardErrorAfterPoll.h"
#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"

namespace {

using testsupport::LineWriter;
using testsupport::PipedStandardError;

TEST(StandardErrorForkAfterPoll, AChildForkedWhileALineHoldsItsDescriptorsHoldsNoneOfThem) {
  testsupport::runWithin10Seconds([] {
    PipedStandardError piped;
    piped.fill();
    const std::string line = "a line that finds room\n";
    LineWriter writer(line);
    // The child answers one more than the number of a writing end of the
    // pipe that it holds besides its standard error; 0 where it holds none.
    std::atomic<int> childsStatus{-1};
    const std::function<void(int)> forkHere = [&piped, &childsStatus](int) {
      const pid_t child = ::fork();
      if (child == 0) ::_exit(testsupport::writingEndBesidesStandardError(piped.reading()) + 1);
      int status = 0;
      ::waitpid(child, &status, 0);
      childsStatus = status;
    };
    testsupport::afterPollOnce = &forkHere;
    writer.go();
    writer.awaitInsidePoll();
    // A page of room ends the line's wait; the case allocates nothing until
    // the child has ended, so that no lock of an allocator is held at the
    // fork.
    char page[PIPE_BUF];
    if (::read(piped.reading(), page, sizeof page) != PIPE_BUF) return std::string("no page read");
    while (childsStatus == -1 && !writer.done()) std::this_thread::yield();
    testsupport::afterPollOnce = nullptr;
    std::string got;
    while (!writer.done()) got += piped.drained();
    const bool written = writer.join();
    got += piped.drained();
    const int status = childsStatus;
    if (status == -1) return std::string("the line was out before its poll found room");
    if (!written || got.find(line) == std::string::npos) return std::string("the line was not written");
    if (!WIFEXITED(status)) return std::string("the child did not end");
    if (WEXITSTATUS(status) != 0) {
      return "the child holds a writing end of the pipe at " + std::to_string(WEXITSTATUS(status) - 1) +
             ", which the line opened";
    }
    return std::string();
  });
}

}  // namespace
