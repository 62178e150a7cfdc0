#include "vessa/Logger.h"

#include <cstdarg>
#include <log4cpp/Category.hh>
#include <mutex>

#include "vessa/ForkSafeMutex.h"

namespace vessa {

namespace {

constinit ForkSafeMutex gate("logging");

}  // namespace

namespace detail {
void enterLoggingGate() { gate.lock(); }
void leaveLoggingGate() noexcept { gate.unlock(); }
}  // namespace detail

log4cpp::Category* Logger::enabledCategory(log4cpp::Priority::Value priority) const noexcept {
  auto* found = category_.load(std::memory_order_acquire);
  try {
    if (found == nullptr) {
      std::lock_guard inside(gate);
      found = &log4cpp::Category::getInstance(name_);
      category_.store(found, std::memory_order_release);
    }
    return found->isPriorityEnabled(priority) ? found : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// A line that cannot be written is lost, never the caller's work.
void Logger::line(log4cpp::Priority::Value priority, const std::string& message) const noexcept {
  auto* category = enabledCategory(priority);
  if (category == nullptr) return;
  try {
    std::lock_guard inside(gate);
    category->log(priority, message);
  } catch (...) {
  }
}

#define VESSA_LOGGER_LEVEL(level, priority)                    \
  void Logger::level(const char* format, ...) const noexcept { \
    auto* category = enabledCategory(priority);                \
    if (category == nullptr) return;                           \
    va_list arguments;                                         \
    va_start(arguments, format);                               \
    try {                                                      \
      std::lock_guard inside(gate);                            \
      category->logva(priority, format, arguments);            \
    } catch (...) {                                            \
    }                                                          \
    va_end(arguments);                                         \
  }

VESSA_LOGGER_LEVEL(debug, log4cpp::Priority::DEBUG)
VESSA_LOGGER_LEVEL(info, log4cpp::Priority::INFO)
VESSA_LOGGER_LEVEL(warn, log4cpp::Priority::WARN)
VESSA_LOGGER_LEVEL(error, log4cpp::Priority::ERROR)
VESSA_LOGGER_LEVEL(fatal, log4cpp::Priority::FATAL)

#undef VESSA_LOGGER_LEVEL

}  // namespace vessa
