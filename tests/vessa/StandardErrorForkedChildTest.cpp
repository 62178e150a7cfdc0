// A child forked while lines of talvo's writer of standard error are out
// holds nothing that those lines opened (their own descriptors on the pipe,
// the end's event): none of them runs in the child to
// close it, and a copy of a pipe's writing end kept there would hold back
// the end of file of whoever reads the pipe, for as long as the child lives.
// Compiled against every writer: the library's, whose lines hold a
// descriptor of their own on the pipe, and those without /proc, whose lines
// write standard error itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"

namespace {

using testsupport::LineWriter;
using testsupport::PipedStandardError;

TEST(StandardErrorForkedChild, HoldsNoDescriptorOfTheLinesThatWaitAtTheFork) {
  testsupport::runWithin10Seconds([] {
    constexpr int lines = 3;
    PipedStandardError piped;
    piped.fill();
    std::vector<std::unique_ptr<LineWriter>> writers;
    for (int at = 0; at < lines; ++at)
      writers.push_back(std::make_unique<LineWriter>("waiting line " + std::to_string(at) + '\n'));
    // A program without standard input, whose number 0 the first line's
    // own descriptor, or the lines' shared event, then takes.
    ::close(STDIN_FILENO);
    for (auto& writer : writers) writer->go();
    for (auto& writer : writers) writer->awaitWaiting();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(testsupport::aDescriptorOfTheLines(piped.reading()));
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string got;
    for (auto& writer : writers) {
      while (!writer->done()) got += piped.drained();
    }
    got += piped.drained();
    for (int at = 0; at < lines; ++at) {
      const std::string line = "waiting line " + std::to_string(at) + '\n';
      if (!writers[at]->join() || got.find(line) == std::string::npos) return "lost: " + line;
    }
    return testsupport::whatTheChildHeld(status, "a line");
  });
}

}  // namespace
