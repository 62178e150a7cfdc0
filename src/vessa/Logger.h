#pragma once

// Every log line of talvo enters the logging library through here.
//
// log4cpp's locks (its registry of categories, each category's appenders) are
// not ours to take at a fork, yet a forked child's first line takes them: had
// a thread of the parent been inside the library at the fork, that line would
// wait for good. So the library is entered under one gate, a lock that the
// fork takes: no thread of talvo is inside it at the fork. A level that is
// off is told apart before the gate, so disabled lines cost no lock.

#include <atomic>
#include <log4cpp/Priority.hh>
#include <string>

namespace log4cpp {
class Category;
}

namespace vessa {

class Logger {
 public:
  // Constant-initialized: the category is looked up on the first line.
  constexpr explicit Logger(const char* category) noexcept : name_(category) {}

  void debug(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));
  void info(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));
  void warn(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));
  void error(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));
  void fatal(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));

  void debug(const std::string& message) const noexcept { line(log4cpp::Priority::DEBUG, message); }
  void info(const std::string& message) const noexcept { line(log4cpp::Priority::INFO, message); }
  void warn(const std::string& message) const noexcept { line(log4cpp::Priority::WARN, message); }
  void error(const std::string& message) const noexcept { line(log4cpp::Priority::ERROR, message); }
  void fatal(const std::string& message) const noexcept { line(log4cpp::Priority::FATAL, message); }

  bool enabled(log4cpp::Priority::Value priority) const noexcept {
    return enabledCategory(priority) != nullptr;
  }

 private:
  // The category, if it writes lines of `priority`.
  log4cpp::Category* enabledCategory(log4cpp::Priority::Value priority) const noexcept;
  void line(log4cpp::Priority::Value priority, const std::string& message) const noexcept;

  const char* name_;
  // Categories live as long as the library's registry: found once, kept.
  mutable std::atomic<log4cpp::Category*> category_{nullptr};
};

namespace detail {
void enterLoggingGate();
void leaveLoggingGate() noexcept;
}  // namespace detail

// Runs `work` inside the gate: for whatever else enters the logging library
// (adding an appender, configuring a category).
template <class Work>
decltype(auto) insideLoggingGate(Work&& work) {
  struct Inside {
    Inside() { detail::enterLoggingGate(); }
    ~Inside() { detail::leaveLoggingGate(); }
  } inside;
  return work();
}

}  // namespace vessa
