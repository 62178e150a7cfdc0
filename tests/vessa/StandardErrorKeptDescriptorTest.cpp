// The descriptor that talvo's writer of standard error keeps from its load
// for a line at the process's descriptor limit: that line still goes through
// a descriptor of its own, and so waits for nothing once the end has begun,
// whatever standard error is. Only the writer as it is keeps one, so these
// cases are not compiled against the writer without /proc.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "support/StandardErrorFiles.h"
#include "support/StandardErrorLineWriter.h"
#include "vessa/StandardError.h"

namespace {

using testsupport::EveryDescriptorTaken;
using testsupport::LineWriter;
using testsupport::runWithin10Seconds;

// A terminal takes less than a page once poll has found room in it, so that
// a line written through standard error itself would wait in the kernel
// there, where the end cannot reach it.
TEST(KeptDescriptor, AtTheLimitALongLineIntoATerminalThatStoppedReadingIsDroppedOnceTheEndBegins) {
  runWithin10Seconds([] {
    int controller = -1, terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return std::string("no terminal");
    testsupport::StandardErrorAt at(terminal);
    testsupport::fillStandardError();
    // The reader takes a little, until the terminal has room again, and stops.
    char buffer[256];
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    while (::poll(&room, 1, 0) == 0) {
      if (::read(controller, buffer, sizeof buffer) <= 0)
        return std::string("the terminal's reader read nothing");
    }
    LineWriter writer(std::string(65536, 'x') + '\n');
    const bool written = [&] {
      EveryDescriptorTaken taken;
      writer.go();
      writer.awaitInsidePoll();
      vessa::stopWaitingForStandardError();
      return writer.join();
    }();
    ::close(controller);
    return std::string(written ? "the line was written whole into a terminal that nobody read" : "");
  });
}

// The kept descriptor, found by the name it gives its memfd; -1 where there
// is none.
int keptDescriptor() {
  for (int descriptor = 3; descriptor < 4096; ++descriptor) {
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).find("talvo standard error reserve") != std::string::npos) {
      return descriptor;
    }
  }
  return -1;
}

TEST(KeptDescriptor, AtTheLimitALineLeavesAFileOfTheProgramsUnderTheKeptNumberAlone) {
  runWithin10Seconds([] {
    testsupport::PipedStandardError piped;
    const int kept = keptDescriptor();
    if (kept < 0) return std::string("the writer keeps no descriptor");
    // The program closed it, as a clean-up of every descriptor does, and a
    // file of its own took the number.
    const int programs = ::open("/dev/null", O_RDONLY);
    ::dup2(programs, kept);
    ::close(programs);
    struct stat before {};
    ::fstat(kept, &before);
    const bool written = [] {
      EveryDescriptorTaken taken;
      return vessa::writeToStandardError("a line at the limit\n");
    }();
    struct stat after {};
    if (::fstat(kept, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
      return std::string("the line closed the program's file");
    }
    if (!written || piped.drained() != "a line at the limit\n")
      return std::string("the line was not written");
    return std::string();
  });
}

}  // namespace
