// A fork never waits for a thread inside the logging library, whatever that
// thread waits for there, and the child still logs: to its own standard error
// when a thread was inside, through the library when none was. Each case runs
// in a process of its own (a death test's, started afresh).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/HierarchyMaintainer.hh>
#include <log4cpp/OstreamAppender.hh>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/CapturedLog.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"
#include "vessa/ForkSafeMutex.h"
#include "vessa/Logger.h"

namespace {

using testsupport::runAlone;

constexpr const char* Category = "vessa::LoggerForkTest";
constinit const vessa::Logger logger{Category};

// An appender whose writes wait until the test lets them go, as a write to a
// pipe that nobody drains does; the library holds the category's lock
// meanwhile.
class WaitingAppender final : public log4cpp::AppenderSkeleton {
 public:
  WaitingAppender() : AppenderSkeleton("waiting") {}

  void close() override {}
  bool requiresLayout() const override { return false; }
  void setLayout(log4cpp::Layout*) override {}

  bool entered() const { return entered_.load(); }
  void letGo() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 protected:
  void _append(const log4cpp::LoggingEvent& event) override {
    entered_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
    written_.push_back(event.message);
  }

 private:
  std::atomic<bool> entered_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::vector<std::string> written_;
};

WaitingAppender& waitingAppenderOn(const char* category) {
  auto* appender = new WaitingAppender;
  vessa::insideLoggingGate([&] { log4cpp::Category::getInstance(category).addAppender(appender); });
  return *appender;
}

// log4cpp's registry of categories: its lock is held around every look-up.
struct Registry : log4cpp::HierarchyMaintainer {
  static log4cpp::threading::Mutex& lock() { return getDefaultMaintainer().*(&Registry::_categoryMutex); }
};

pthread_mutex_t* nativeOf(log4cpp::threading::Mutex& mutex) {
  return reinterpret_cast<pthread_mutex_t*>(&mutex);  // its one member
}

// What reaches this process's standard error while `logging` runs.
std::string standardErrorOf(const std::function<void()>& logging) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK) != 0) return "(no pipe)";
  const int saved = dup(STDERR_FILENO);
  dup2(ends[1], STDERR_FILENO);
  close(ends[1]);
  logging();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  close(ends[0]);
  return text;
}

// A line of the library's basic layout, which a child writes itself.
std::string unlessBasicLine(const std::string& written, const std::string& level, const std::string& category,
                            const std::string& message) {
  const std::regex line("[0-9]+ " + level + " " + category + " : " + message + "\n");
  if (std::regex_match(written, line)) return {};
  return "the child's standard error got \"" + written + "\", not the line \"" + level + " " + category +
         " : " + message + "\"";
}

// What the case waits for while its alarm runs.
std::atomic<const char*> awaited{""};

void waitedForGood(int) {
  const char* text = awaited.load();
  [[maybe_unused]] const auto written = write(STDERR_FILENO, text, std::strlen(text));
  _exit(1);
}

// An alarm that ends the case, saying what it waited for.
void alarmWhile(const char* waiting) {
  awaited = waiting;
  signal(SIGALRM, &waitedForGood);
  alarm(20);
}

// Starts `enter` on a thread of its own, which gets inside the logging library
// and stays there until `letGo`; forks once `isInside` says it is there, and
// lets it go only once the fork has returned. A fork that waited for that
// thread would thus wait for good: an alarm ends the case then. `inChild`
// runs in the child under an alarm of its own, and returns what went wrong
// there; a child that ends itself must end with `status`.
std::string forkWhileInside(const std::function<void()>& enter, const std::function<bool()>& isInside,
                            const std::function<void()>& letGo, const std::function<std::string()>& inChild,
                            int status = 0) {
  alarmWhile("a thread waited for good on its way into the logging library\n");
  std::thread inside(enter);
  while (!isInside()) std::this_thread::yield();
  alarmWhile("the fork waited for a thread inside the logging library\n");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGALRM, SIG_DFL);
    alarm(10);
    const std::string problem = inChild();
    if (problem.empty()) std::_Exit(0);
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::_Exit(1);
  }
  alarmWhile("the thread inside the logging library did not finish, or the child did not end\n");
  letGo();
  inside.join();
  int ended = 0;
  waitpid(child, &ended, 0);
  alarm(0);
  if (WIFEXITED(ended) && WEXITSTATUS(ended) == status) return {};
  if (WIFSIGNALED(ended) && WTERMSIG(ended) == SIGALRM) return "the child waited for good";
  if (WIFEXITED(ended) && status != 0) {
    return "the child ended with status " + std::to_string(WEXITSTATUS(ended)) + ", not " +
           std::to_string(status);
  }
  return "the child failed";
}

// The child's own line, and the parent's line once let go.
std::string childLogsAndParentsLineArrives(WaitingAppender& appender,
                                           const std::function<void()>& parentsLine,
                                           const std::string& parentsMessage) {
  const std::string problem = forkWhileInside(
      parentsLine, [&] { return appender.entered(); }, [&] { appender.letGo(); },
      [] {
        return unlessBasicLine(standardErrorOf([] { logger.error("the child's line %d", 1); }), "ERROR",
                               Category, "the child's line 1");
      });
  if (!problem.empty()) return problem;
  if (appender.written() != std::vector<std::string>{parentsMessage})
    return "the parent's line was not written";
  return {};
}

TEST(LoggerAtAFork, AForkWhileAThreadWritesAFormattedLineReturnsAndTheChildLogsToItsStandardError) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    return childLogsAndParentsLineArrives(
        appender, [] { logger.error("a line written at the fork, %s", "formatted"); },
        "a line written at the fork, formatted");
  });
}

TEST(LoggerAtAFork, AForkWhileAThreadWritesAStringLineReturnsAndTheChildLogsToItsStandardError) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    return childLogsAndParentsLineArrives(
        appender, [] { logger.error(std::string("a line written at the fork, given whole")); },
        "a line written at the fork, given whole");
  });
}

// A logger's first line looks its category up, under the registry's lock,
// which the program's own use of the library may hold.
TEST(LoggerAtAFork, AForkWhileAThreadLooksItsCategoryUpReturnsAndTheChildLogsAtTheRootsLevel) {
  runAlone([] {
    static constinit const vessa::Logger lookingUp{"vessa::LoggerForkTest::LookingUp"};
    static constinit const vessa::Logger neverFound{"vessa::LoggerForkTest::NeverFound"};
    logger.error("a first line, so that the gate is in use");
    std::mutex holding;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread registryHolder([&] {
      auto& registry = Registry::lock();
      registry.lock();
      std::unique_lock lock(holding);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      registry.unlock();
    });
    {
      std::unique_lock lock(holding);
      changed.wait(lock, [&] { return held; });
    }
    std::string problem = forkWhileInside(
        [] { lookingUp.error("a line whose category is being looked up"); },
        [] { return testsupport::someoneWaitsFor(nativeOf(Registry::lock())); },
        [&] {
          {
            std::lock_guard lock(holding);
            release = true;
          }
          changed.notify_all();
        },
        [] {
          const std::string written = standardErrorOf([] {
            lookingUp.error("the child's line");
            neverFound.info("a line at the root's level");
            neverFound.debug("a line below the root's level");
          });
          const auto newline = written.find('\n') + 1;
          std::string problem = unlessBasicLine(written.substr(0, newline), "ERROR",
                                                "vessa::LoggerForkTest::LookingUp", "the child's line");
          if (problem.empty()) {
            problem = unlessBasicLine(written.substr(newline), "INFO", "vessa::LoggerForkTest::NeverFound",
                                      "a line at the root's level");
          }
          return problem;
        });
    registryHolder.join();
    return problem;
  });
}

// Configuration waits for a category's lock, which a line's slow write holds.
TEST(LoggerAtAFork, AForkWhileAThreadConfiguresTheLibraryBehindASlowWriteReturnsAndTheChildLogs) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    std::atomic<bool> configuring{false};
    std::thread writer([] { logger.error("a slow line"); });
    alarmWhile("the line did not reach its appender\n");
    while (!appender.entered()) std::this_thread::yield();
    std::string problem = forkWhileInside(
        [&] {
          vessa::insideLoggingGate([&] {
            configuring = true;
            log4cpp::Category::getInstance(Category).getAllAppenders();
          });
        },
        [&] { return configuring.load(); }, [&] { appender.letGo(); },
        [] {
          return unlessBasicLine(standardErrorOf([] { logger.error("the child's line"); }), "ERROR", Category,
                                 "the child's line");
        });
    writer.join();
    return problem;
  });
}

// What the program does inside the library counts as a line does.
TEST(LoggerAtAFork, AForkWhileAThreadIsInsideTheLibraryThroughTheGateReturnsAndTheChildLogs) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    return forkWhileInside(
        [] {
          vessa::insideLoggingGate(
              [] { log4cpp::Category::getInstance(Category).error("the program's own line"); });
        },
        [&] { return appender.entered(); }, [&] { appender.letGo(); },
        [] {
          return unlessBasicLine(standardErrorOf([] { logger.error("the child's line"); }), "ERROR", Category,
                                 "the child's line");
        });
  });
}

// Such a child's lines show what their category and the threshold let
// through, and the library stays closed to it.
TEST(LoggerAtAFork, AChildForkedWhileAThreadWasInsideTheLibraryKeepsToItsThresholdAndRefusesTheLibrary) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    vessa::insideLoggingGate(
        [] { log4cpp::Category::getInstance(Category).setPriority(log4cpp::Priority::WARN); });
    vessa::setForkedChildThreshold(log4cpp::Priority::ERROR);
    return forkWhileInside(
        [] { logger.error("a line written at the fork"); }, [&] { return appender.entered(); },
        [&] { appender.letGo(); },
        [] {
          const std::string written = standardErrorOf([] {
            logger.info("below the category's level");
            logger.warn("below the threshold");
            logger.fatal("the child's line");
          });
          std::string problem = unlessBasicLine(written, "FATAL", Category, "the child's line");
          if (!problem.empty()) return problem;
          if (logger.enabled(log4cpp::Priority::WARN) || !logger.enabled(log4cpp::Priority::ERROR)) {
            return std::string("the child's levels are not the threshold's");
          }
          bool ran = false;
          try {
            vessa::insideLoggingGate([&] { ran = true; });
          } catch (const std::runtime_error& refusal) {
            if (std::string(refusal.what()).find("forked while a thread was inside it") ==
                std::string::npos) {
              return std::string("refused with \"") + refusal.what() + "\"";
            }
            return ran ? std::string("the work ran") : std::string();
          }
          return std::string("the child entered the library");
        });
  });
}

// The library's own end at the exit would wait for good on the lock that the
// parent's thread held: such a child ends before it, with its status.
TEST(LoggerAtAFork, AChildForkedWhileAThreadWasInsideTheLibraryEndsByExit) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    return forkWhileInside([] { logger.error("a line written at the fork"); },
                           [&] { return appender.entered(); }, [&] { appender.letGo(); },
                           [] {
                             logger.error("the child's line");
                             std::exit(0);
                             return std::string("exit returned");
                           });
  });
}

// Its exit ends it there with the status it gave, and what its standard
// output still held in its buffer reaches that output first.
TEST(LoggerAtAFork, AChildForkedWhileAThreadWasInsideTheLibraryExitsWithItsStatusAndItsBufferedOutput) {
  runAlone([] {
    auto& appender = waitingAppenderOn(Category);
    int output[2];
    if (pipe(output) != 0) return std::string("no pipe");
    std::fflush(stdout);  // what the parent's buffer holds stays the parent's
    std::string problem = forkWhileInside([] { logger.error("a line written at the fork"); },
                                          [&] { return appender.entered(); }, [&] { appender.letGo(); },
                                          [&] {
                                            dup2(output[1], STDOUT_FILENO);
                                            close(output[0]);
                                            close(output[1]);
                                            // No line feed: still in the buffer at the exit, whether standard
                                            // output is a terminal's or a pipe's.
                                            std::printf("the child's buffered output");
                                            std::exit(3);
                                            return std::string("exit returned");
                                          },
                                          3);
    close(output[1]);
    std::string written;
    char chunk[256];
    for (ssize_t n; (n = read(output[0], chunk, sizeof chunk)) > 0;)
      written.append(chunk, static_cast<std::size_t>(n));
    close(output[0]);
    if (!problem.empty()) return problem;
    if (written != "the child's buffered output")
      return "the child's standard output got \"" + written + "\", not its buffered output";
    return std::string();
  });
}

// The child's own lines follow its category's level, which the category was
// given before the fork, and each names its level as the library does.
struct ChildsLevels {
  const char* name;
  log4cpp::Priority::Value categorys;
  std::vector<std::string> shown;  // the levels of the lines the child shows, in order
};

const ChildsLevels childsLevels[] = {
    {"EveryLevelByItsName", log4cpp::Priority::DEBUG, {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"}},
    {"TheCategorysOwnLevelNotTheRoots", log4cpp::Priority::ERROR, {"ERROR", "FATAL"}},
};

class LoggerChildsLevels : public ::testing::TestWithParam<ChildsLevels> {};

TEST_P(LoggerChildsLevels, AChildForkedWhileAThreadWasInsideTheLibraryShowsTheLinesOfItsCategorysLevel) {
  runAlone([] {
    const ChildsLevels& levels = GetParam();
    auto& appender = waitingAppenderOn(Category);
    vessa::insideLoggingGate([&] { log4cpp::Category::getInstance(Category).setPriority(levels.categorys); });
    return forkWhileInside([] { logger.error("a line written at the fork"); },
                           [&] { return appender.entered(); }, [&] { appender.letGo(); },
                           [&] {
                             std::istringstream written(standardErrorOf([] {
                               logger.debug("the child's line");
                               logger.info("the child's line");
                               logger.warn("the child's line");
                               logger.error("the child's line");
                               logger.fatal("the child's line");
                             }));
                             std::vector<std::string> lines;
                             for (std::string line; std::getline(written, line);)
                               lines.push_back(line + "\n");
                             if (lines.size() != levels.shown.size()) {
                               std::string text;
                               for (const auto& line : lines) text += line;
                               return "the child showed " + std::to_string(lines.size()) + " lines, not " +
                                      std::to_string(levels.shown.size()) + ":\n" + text;
                             }
                             for (std::size_t k = 0; k < lines.size(); ++k) {
                               std::string problem =
                                   unlessBasicLine(lines[k], levels.shown[k], Category, "the child's line");
                               if (!problem.empty()) return problem;
                             }
                             return std::string();
                           });
  });
}

INSTANTIATE_TEST_SUITE_P(Categories, LoggerChildsLevels, ::testing::ValuesIn(childsLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// The threshold is that of a child that must leave the library alone: once it
// is set, the process's own lines below it still reach every appender of
// their category, one added after it was set too.
TEST(LoggerAtAFork, TheForkedChildsThresholdLeavesTheProcesssOwnLinesAlone) {
  runAlone([] {
    vessa::setForkedChildThreshold(log4cpp::Priority::ERROR);
    testsupport::CapturedLog log(Category);
    logger.warn("the process's own %s", "warning");
    logger.info(std::string("the process's own notice"));
    const std::vector<std::string> expected{"WARN the process's own warning",
                                            "INFO the process's own notice"};
    const auto lines = log.lines();
    if (lines == expected) return std::string();
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return "the appender added after the threshold got:" + text;
  });
}

// Forked while no thread was inside, a child keeps the program's appenders.
TEST(LoggerAtAFork, AChildForkedWhileNoThreadWasInsideTheLibraryLogsThroughIt) {
  runAlone([] {
    std::ostringstream lines;
    vessa::insideLoggingGate([&] {
      auto* appender = new log4cpp::OstreamAppender("lines", &lines);
      log4cpp::Category::getInstance(Category).addAppender(appender);
    });
    logger.error("the parent's line");
    return forkWhileInside([] {}, [] { return true; }, [] {},
                           [&] {
                             lines.str("");
                             const std::string written =
                                 standardErrorOf([] { logger.error("the child's line"); });
                             if (!written.empty()) return "the child wrote \"" + written + "\" itself";
                             return unlessBasicLine(lines.str(), "ERROR", Category, "the child's line");
                           });
  });
}

struct DisabledLine {
  const char* name;
  void (*log)();
};

const DisabledLine disabledLines[] = {
    {"debug", [] { logger.debug("%s", "off"); }},
    {"debugString", [] { logger.debug(std::string("off")); }},
    {"info", [] { logger.info("%s", "off"); }},
    {"infoString", [] { logger.info(std::string("off")); }},
    {"warn", [] { logger.warn("%s", "off"); }},
    {"warnString", [] { logger.warn(std::string("off")); }},
    {"error", [] { logger.error("%s", "off"); }},
    {"errorString", [] { logger.error(std::string("off")); }},
    {"enabled", [] { [[maybe_unused]] const bool on = logger.enabled(log4cpp::Priority::ERROR); }},
};

class LoggerDisabledLevel : public ::testing::TestWithParam<DisabledLine> {};

void disabledLineWaitedForTheGate(int) {
  constexpr char text[] = "a disabled line waited for the gate\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, text, sizeof text - 1);
  _exit(1);
}

// While another thread holds the gate, a line of a level that is off returns.
TEST_P(LoggerDisabledLevel, TakesNoLock) {
  runAlone([] {
    vessa::insideLoggingGate(
        [] { log4cpp::Category::getInstance(Category).setPriority(log4cpp::Priority::FATAL); });
    logger.fatal("a first line: the category is found and the gate in use");
    auto* gate = vessa::ForkSafeMutex::find("logging");
    if (gate == nullptr) return std::string("no enrolled lock \"logging\"");
    std::mutex handshake;
    std::condition_variable changed;
    bool held = false, done = false;
    std::thread holder([&] {
      std::lock_guard holding(*gate);
      std::unique_lock lock(handshake);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return done; });
    });
    {
      std::unique_lock lock(handshake);
      changed.wait(lock, [&] { return held; });
    }
    signal(SIGALRM, &disabledLineWaitedForTheGate);
    alarm(10);
    GetParam().log();
    alarm(0);
    {
      std::lock_guard lock(handshake);
      done = true;
    }
    changed.notify_all();
    holder.join();
    return std::string();
  });
}

INSTANTIATE_TEST_SUITE_P(EachLevelAndForm, LoggerDisabledLevel, ::testing::ValuesIn(disabledLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Standard error a pipe that a thread of the process drains, as a program that
// forwards its own output does: the fork returns every time, and each line
// arrives whole, in its thread's order, none lost.
TEST(LoggerAtAFork, TheParentsLinesArriveWholeAndInOrderWhileItForksBesideAPipeItDrains) {
  runAlone([] {
    constexpr int Threads = 4, Lines = 300, Forks = 5;
    int ends[2];
    if (pipe(ends) != 0) return std::string("no pipe");
    const int saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    vessa::insideLoggingGate([] {
      log4cpp::Category::getInstance(Category).addAppender(
          new log4cpp::OstreamAppender("stderr", &std::cerr));
    });
    std::string drained;
    std::thread drain([&] {
      char chunk[512];
      for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        drained.append(chunk, static_cast<std::size_t>(n));
        std::this_thread::yield();
      }
    });
    const std::string padding(300, 'x');
    std::atomic<int> started{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
      writers.emplace_back([&, t] {
        ++started;
        for (int n = 0; n < Lines; ++n) logger.error("thread %d line %d %s", t, n, padding.c_str());
      });
    }
    while (started.load() < Threads) std::this_thread::yield();
    alarmWhile("a fork waited for a line's write\n");
    for (int k = 0; k < Forks; ++k) {
      const pid_t child = fork();
      if (child == 0) std::_Exit(0);
      waitpid(child, nullptr, 0);
    }
    alarm(0);
    for (auto& writer : writers) writer.join();
    dup2(saved, STDERR_FILENO);
    close(saved);
    drain.join();
    close(ends[0]);
    std::vector<int> next(Threads, 0);
    std::istringstream lines(drained);
    const std::regex form("[0-9]+ ERROR vessa::LoggerForkTest : thread ([0-9]+) line ([0-9]+) " + padding);
    for (std::string line; std::getline(lines, line);) {
      std::smatch parts;
      if (!std::regex_match(line, parts, form)) return "a line not whole: \"" + line + "\"";
      const int t = std::stoi(parts[1]), n = std::stoi(parts[2]);
      if (t >= Threads || n != next[t]++) return "a line out of order: \"" + line.substr(0, 60) + "\"";
    }
    for (int t = 0; t < Threads; ++t) {
      if (next[t] != Lines)
        return "thread " + std::to_string(t) + "'s lines ended at " + std::to_string(next[t]);
    }
    return std::string();
  });
}

}  // namespace
