// talvo's own lines to standard error wait for room until the process's end
// begins, and from then on wait for nothing: the end waits for the threads
// that write them, and nobody may read standard error again. An appender that
// the program configured keeps its own ways, and the end waits for it. The
// end happens once per process, so each case runs in a process of its own,
// with standard error pointed at a pipe of the case's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <log4cpp/Category.hh>
#include <log4cpp/Layout.hh>
#include <log4cpp/LayoutAppender.hh>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "support/ForkInsideLogging.h"
#include "support/RunAlone.h"
#include "support/StandardErrorFiles.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"
#include "vessa/StandardError.h"

namespace {

using namespace std::chrono_literals;
using testsupport::runAlone;

using testsupport::PipedStandardError;

bool insidePoll(pid_t tid) { return testsupport::SystemCallOf(tid).insidePoll(); }

// A thread that writes one line through the category `category`, enlisted
// with the process's end, whose stop joins it.
struct LineWriter {
  explicit LineWriter(const char* category) : logger(category) {
    enlistment = vessa::enlistThread(this, vessa::ThreadRank::stream, [](void* self) noexcept {
      auto* writer = static_cast<LineWriter*>(self);
      writer->stopping.set_value();
      writer->thread.join();
      writer->enlistment.discharge();
    });
    thread = std::thread([this] {
      tid = testsupport::thisThread();
      logger.error("a line that nobody may read");
      returned = true;
    });
  }

  vessa::Logger logger;
  std::atomic<pid_t> tid{0};
  std::atomic<bool> returned{false};
  std::promise<void> stopping;
  std::thread thread;
  vessa::ThreadEnlistment enlistment;
};

// A category of its own, that writes to `appender` only.
void writeTo(const char* category, log4cpp::Appender* appender) {
  auto& own = log4cpp::Category::getInstance(category);
  own.setAdditivity(false);
  own.setPriority(log4cpp::Priority::DEBUG);
  own.addAppender(appender);  // the category owns it
}

TEST(StandardErrorEnd, ASlowReaderGetsEveryLineWholeAndInOrderBeforeTheEnd) {
  runAlone([] {
    constexpr int lines = 200;  // more than the pipe holds, some 200 kB
    std::string expected;
    std::string problem;
    {
      PipedStandardError piped;
      const std::string body(1000, 'x');
      std::atomic<pid_t> tid{0};
      std::thread writer([&] {
        tid = testsupport::thisThread();
        for (int line = 0; line < lines; ++line) {
          if (!vessa::writeToStandardError(std::to_string(line) + ' ' + body + '\n')) return;
        }
      });
      for (int line = 0; line < lines; ++line) expected += std::to_string(line) + ' ' + body + '\n';
      // The reader begins once the writer waits for room.
      while (tid == 0 || !insidePoll(tid)) std::this_thread::yield();
      std::string got;
      char buffer[512];
      while (got.size() < expected.size()) {
        const ssize_t read = ::read(piped.reading(), buffer, sizeof buffer);
        if (read <= 0) break;
        got.append(buffer, read);
      }
      writer.join();
      if (got != expected) problem = "the reader got " + std::to_string(got.size()) + " bytes, not the lines";
    }
    return problem;
  });
}

TEST(StandardErrorEnd, TheEndReturnsWhileAThreadIsHeldInsideALineThatNobodyReads) {
  runAlone([] {
    std::string problem;
    {
      PipedStandardError piped;
      writeTo("test.blocked", new vessa::StandardErrorAppender("blocked"));
      piped.fill();
      LineWriter writer("test.blocked");
      while (writer.tid == 0 || !insidePoll(writer.tid)) std::this_thread::yield();
      if (writer.returned) problem = "the line was written into a full pipe";
      vessa::finishProcess();  // joins the writer
      const std::string left = piped.drained();
      if (left.find("nobody") != std::string::npos) problem = "the line was written after all";
      if (!writer.returned) problem = "the writer did not return";
    }
    return problem;
  });
}

// A piece of the end's work that waits for a thread inside a line.
std::thread writerOfTheEndsWork;

TEST(StandardErrorEnd, TheEndStopsTheWaitsForRoomBeforeItsWork) {
  runAlone([] {
    ::alarm(10);
    PipedStandardError piped;
    piped.fill();
    std::atomic<pid_t> tid{0};
    writerOfTheEndsWork = std::thread([&tid] {
      tid = testsupport::thisThread();
      vessa::writeToStandardError("a line that the end's work waits for\n");
    });
    while (tid == 0 || !insidePoll(tid)) std::this_thread::yield();
    vessa::atProcessEnd([]() noexcept { writerOfTheEndsWork.join(); });
    vessa::finishProcess();
    return std::string(writerOfTheEndsWork.joinable() ? "the end's work did not join the writer" : "");
  });
}

TEST(StandardErrorEnd, ALineAfterTheEndIsDroppedAtOnceWhereItWouldWait) {
  runAlone([] {
    std::string problem;
    {
      PipedStandardError piped;
      piped.fill();
      vessa::stopWaitingForStandardError();
      if (vessa::writeToStandardError("too late\n")) problem = "a line went into a full pipe";
      if (piped.drained().find("too late") != std::string::npos) problem = "the line was written";
    }
    return problem;
  });
}

TEST(StandardErrorEnd, AForkedChildsEndLeavesItsParentsLinesWaiting) {
  runAlone([] {
    const pid_t child = ::fork();
    if (child == 0) {
      vessa::finishProcess();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string problem;
    {
      PipedStandardError piped;
      piped.fill();
      std::atomic<pid_t> tid{0};
      std::atomic<bool> done{false};
      bool written = false;
      std::thread writer([&] {
        tid = testsupport::thisThread();
        written = vessa::writeToStandardError("still waited for\n");
        done = true;
      });
      // Either the line waits for room, or it was dropped at once.
      while (!done && (tid == 0 || !insidePoll(tid))) std::this_thread::yield();
      // The reader makes room until the writer is done with its line.
      std::string got;
      while (!done) got += piped.drained();
      writer.join();
      got += piped.drained();
      if (!written) {
        problem = "the child's end dropped its parent's line";
      } else if (got.find("still waited for\n") == std::string::npos) {
        problem = "the line is not in the pipe";
      }
    }
    return problem;
  });
}

// A child forked while a thread was inside the logging library writes its
// lines itself, through the same writer: once its own end has begun, a line
// that finds standard error full is dropped there too.
TEST(StandardErrorEnd, AChildThatLeavesTheLibraryAloneDropsItsLineOnceItsEndHasBegun) {
  runAlone([] {
    const int status = testsupport::forkWhileInsideTheLoggingLibrary([] {
      PipedStandardError piped;
      piped.fill();
      vessa::stopWaitingForStandardError();
      const vessa::Logger logger("test.forsaken");
      logger.error("the child's own line");
      return piped.drained().find("own line") == std::string::npos ? 0 : 1;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    return std::string(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "the child's line waited for good"
                                                                          : "the child's line was written");
  });
}

// Shut until the case opens it; tells when a line waits there.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void awaitWaiting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

// An appender of the program's whose write waits at a gate, as one on a
// descriptor that nobody reads would.
class GatedAppender : public log4cpp::LayoutAppender {
 public:
  explicit GatedAppender(Gate& gate) : log4cpp::LayoutAppender("gated"), gate_(gate) {}
  void close() override {}

 protected:
  void _append(const log4cpp::LoggingEvent&) override { gate_.pass(); }

 private:
  Gate& gate_;
};

TEST(StandardErrorEnd, TheEndWaitsForAnAppenderOfTheProgramsUntilItsWriteReturns) {
  runAlone([] {
    static Gate gate;
    writeTo("test.program", new GatedAppender(gate));
    LineWriter writer("test.program");
    gate.awaitWaiting();
    auto end = std::async(std::launch::async, [] { vessa::finishProcess(); });
    writer.stopping.get_future().wait();
    // The end's stop joins a thread that the gate holds: it cannot have
    // returned yet.
    const bool endedFirst = end.wait_for(0s) == std::future_status::ready;
    gate.open();
    end.get();
    return endedFirst ? "the end did not wait for the program's appender" : "";
  });
}

// A layout that fails as a line's formatting may (its memory, a stream).
class FailingLayout : public log4cpp::Layout {
 public:
  std::string format(const log4cpp::LoggingEvent&) override { throw std::runtime_error("no layout"); }
};

TEST(StandardErrorEnd, ALineThatTalvosAppenderCannotWriteIsLostAndTheCallerGoesOn) {
  runAlone([] {
    auto* appender = new vessa::StandardErrorAppender("failing");
    appender->setLayout(new FailingLayout);
    writeTo("test.failing", appender);
    const vessa::Logger logger("test.failing");
    logger.error("a line that cannot be formatted");
    return std::string();
  });
}

}  // namespace
