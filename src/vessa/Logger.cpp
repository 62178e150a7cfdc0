#include "vessa/Logger.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <log4cpp/Category.hh>
#include <mutex>
#include <stdexcept>

#include "vessa/ForkSafeMutex.h"
#include "vessa/StandardError.h"

namespace vessa {

namespace {

// The threads of this process inside the logging library, counted under the
// gate. The fork holds the gate, so a child inherits the count at its fork.
constinit ForkSafeMutex gate("logging");
constinit int inside = 0;

// Set in a child forked while a thread was inside the library, and so in every
// process forked from that child: the library is never entered there again.
constinit std::atomic<bool> forsaken{false};
constinit std::atomic<int> forkedChildThreshold{log4cpp::Priority::NOTSET};

// Whose level a logger follows where its category cannot be looked up.
constinit std::atomic<log4cpp::Category*> rootCategory{nullptr};

void countInheritedThreads() noexcept {
  if (inside > 0) forsaken.store(true, std::memory_order_relaxed);
}

// At the exit of a process that must not enter the library, the library's own
// end (its registry's destruction) would take every category's lock to remove
// its appenders, and wait for good. Registered after the registry was made,
// this runs before that end, and ends the process there with its status.
void endWithoutTheLibrary(int status, void*) noexcept {
  if (!forsaken.load(std::memory_order_relaxed)) return;
  std::fflush(nullptr);
  _exit(status);
}

// Set at the library's load, while no other thread runs.
[[maybe_unused]] const bool setAtLoad = [] {
  if (pthread_atfork(nullptr, nullptr, &countInheritedThreads) != 0) std::abort();
  rootCategory.store(&log4cpp::Category::getRoot(), std::memory_order_release);
  if (on_exit(&endWithoutTheLibrary, nullptr) != 0) std::abort();
  return true;
}();

struct Leaving {
  ~Leaving() { detail::leaveLoggingLibrary(); }
};

// log4cpp's names of its levels, one per hundred.
const char* levelName(log4cpp::Priority::Value priority) noexcept {
  static constexpr const char* names[] = {"FATAL",  "ALERT", "CRIT",  "ERROR", "WARN",
                                          "NOTICE", "INFO",  "DEBUG", "NOTSET"};
  const int at = priority / 100;
  return at >= 0 && at < 9 ? names[at] : "UNKNOWN";
}

// As the library's basic layout writes a line, through the writer of
// talvo's default appender: one write per line, and none that waits once the
// process's end has begun.
void writeOwnLine(const char* category, log4cpp::Priority::Value priority,
                  const std::string& message) noexcept {
  try {
    writeToStandardError(std::to_string(std::time(nullptr)) + ' ' + levelName(priority) + ' ' + category +
                         " : " + message + '\n');
  } catch (...) {
  }
}

std::string formatted(const char* format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return format;
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

}  // namespace

namespace detail {

bool enterLoggingLibrary() {
  if (forsaken.load(std::memory_order_relaxed)) return false;
  std::lock_guard counting(gate);
  ++inside;
  return true;
}

// Left counted if the gate cannot be taken: a child forked later then only
// writes its lines itself.
void leaveLoggingLibrary() noexcept {
  try {
    std::lock_guard counting(gate);
    --inside;
  } catch (...) {
  }
}

void refuseLoggingLibrary() {
  throw std::runtime_error(
      "The logging library cannot be entered in this process: it was forked while a thread was inside it. "
      "Its log lines go straight to its standard error.");
}

}  // namespace detail

void setForkedChildThreshold(log4cpp::Priority::Value priority) noexcept {
  forkedChildThreshold.store(priority, std::memory_order_relaxed);
}

log4cpp::Category* Logger::category() const noexcept {
  auto* found = category_.load(std::memory_order_acquire);
  if (found != nullptr) return found;
  try {
    if (!detail::enterLoggingLibrary()) return nullptr;
    const Leaving leaving;
    found = &log4cpp::Category::getInstance(name_);
  } catch (...) {
    return nullptr;
  }
  category_.store(found, std::memory_order_release);
  return found;
}

bool Logger::enabled(log4cpp::Priority::Value priority) const noexcept {
  const bool alone = forsaken.load(std::memory_order_relaxed);
  if (alone && priority > forkedChildThreshold.load(std::memory_order_relaxed)) return false;
  auto* found = category();
  if (found == nullptr && alone) found = rootCategory.load(std::memory_order_acquire);
  return found != nullptr && found->isPriorityEnabled(priority);
}

void Logger::line(log4cpp::Priority::Value priority, const std::string& message) const noexcept {
  if (enabled(priority)) write(priority, message);
}

// A line that cannot be written is lost, never the caller's work, where the
// line goes to talvo's own appender (StandardErrorAppender, the default
// logging's) or is a forsaken child's own: neither throws, and neither waits
// once the process's end has begun. An appender that the program configured
// keeps its own ways: log4cpp calls a category's appenders in a function that
// may not throw, so an exception from one ends the process (std::terminate)
// before it could reach the catch below, and a write of one that waits holds
// the caller (and an end that waits for the caller) until it returns.
void Logger::write(log4cpp::Priority::Value priority, const std::string& message) const noexcept {
  try {
    auto* found = category();
    if (found != nullptr && detail::enterLoggingLibrary()) {
      const Leaving leaving;
      found->log(priority, message);
    } else if (forsaken.load(std::memory_order_relaxed)) {
      writeOwnLine(name_, priority, message);
    }
  } catch (...) {
  }
}

#define VESSA_LOGGER_LEVEL(level, priority)                    \
  void Logger::level(const char* format, ...) const noexcept { \
    if (!enabled(priority)) return;                            \
    std::string message;                                       \
    bool made = false;                                         \
    va_list arguments;                                         \
    va_start(arguments, format);                               \
    try {                                                      \
      message = formatted(format, arguments);                  \
      made = true;                                             \
    } catch (...) {                                            \
    }                                                          \
    va_end(arguments);                                         \
    if (made) write(priority, message);                        \
  }

VESSA_LOGGER_LEVEL(debug, log4cpp::Priority::DEBUG)
VESSA_LOGGER_LEVEL(info, log4cpp::Priority::INFO)
VESSA_LOGGER_LEVEL(warn, log4cpp::Priority::WARN)
VESSA_LOGGER_LEVEL(error, log4cpp::Priority::ERROR)
VESSA_LOGGER_LEVEL(fatal, log4cpp::Priority::FATAL)

#undef VESSA_LOGGER_LEVEL

}  // namespace vessa
