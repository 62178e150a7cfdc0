#pragma once

// Every log line of talvo enters the logging library through here.
//
// log4cpp holds its own locks while it writes a line (the line's category
// holds its appenders' lock around every appender's write), and a write may
// wait on anything: a pipe that nobody drains, a slow reader, a stalled disk,
// an appender that the program configured. So no lock that the fork takes is
// held while a thread is inside the library, and a fork never waits for a
// line. One such lock, the gate, is held only to count the threads inside the
// library: the fork holds it too, so the count that a child inherits is the
// count at the fork. A child forked while a thread was inside may find the
// library's locks held for good, so it never enters the library: it writes its
// lines itself, through the writer of talvo's default appender
// (StandardError.h: one write per line, none that waits once the end has
// begun), in the library's basic layout, for the levels that their categories let through;
// and at its exit it ends before the library's own end, which would take
// those locks too (so exit handlers registered before talvo loaded do not run
// in such a child).
//
// A level that is off is told apart before any lock: once a logger has found
// its category, a disabled line costs none.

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

  // Whether a line of `priority` is written anywhere.
  bool enabled(log4cpp::Priority::Value priority) const noexcept;

 private:
  // The category once found; nullptr while it cannot be looked up.
  log4cpp::Category* category() const noexcept;
  void line(log4cpp::Priority::Value priority, const std::string& message) const noexcept;
  // A line whose level is enabled.
  void write(log4cpp::Priority::Value priority, const std::string& message) const noexcept;

  const char* name_;
  // Categories live as long as the library's registry: found once, kept.
  mutable std::atomic<log4cpp::Category*> category_{nullptr};
};

// The most verbose level that a child which must not enter the library writes
// to its standard error (above); until set, every level that a line's category
// lets through. For a program whose appenders show less than their categories
// let through, as an appender's threshold does.
void setForkedChildThreshold(log4cpp::Priority::Value priority) noexcept;

namespace detail {
// False, having counted nothing, in a process that must not enter the library.
bool enterLoggingLibrary();
void leaveLoggingLibrary() noexcept;
[[noreturn]] void refuseLoggingLibrary();
}  // namespace detail

// Runs `work`, which enters the logging library otherwise than by a line
// (adding an appender, configuring a category), counted as a line is: it may
// wait for the library's own locks, and a child forked meanwhile leaves the
// library alone. Throws std::runtime_error instead in a process that must not
// enter the library.
template <class Work>
decltype(auto) insideLoggingGate(Work&& work) {
  struct Inside {
    Inside() {
      if (!detail::enterLoggingLibrary()) detail::refuseLoggingLibrary();
    }
    ~Inside() { detail::leaveLoggingLibrary(); }
  } inside;
  return work();
}

}  // namespace vessa
