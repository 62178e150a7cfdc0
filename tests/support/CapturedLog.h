#pragma once

// The lines that one log category writes while the object lives, each as
// "<priority> <message>".

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/StringQueueAppender.hh>
#include <mutex>
#include <string>
#include <vector>

#include "vessa/Logger.h"

namespace testsupport {

class CapturedLog {
 public:
  explicit CapturedLog(const char* categoryName)
      : category(log4cpp::Category::getInstance(categoryName)), appender(new Queue(categoryName)) {
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%p %m");
    appender->setLayout(layout);
    category.addAppender(appender);  // the category owns it
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() { category.removeAppender(appender); }

  // The lines written since the last call.
  std::vector<std::string> lines() { return appender->take(); }

 private:
  // A line is written with no lock of talvo's held, beside a test that reads
  // the queue: the queue has a lock of its own.
  class Queue final : public log4cpp::StringQueueAppender {
   public:
    using StringQueueAppender::StringQueueAppender;

    std::vector<std::string> take() {
      std::lock_guard lock(mutex);
      std::vector<std::string> taken;
      for (auto& queue = getQueue(); !queue.empty(); queue.pop()) taken.push_back(queue.front());
      return taken;
    }

   protected:
    void _append(const log4cpp::LoggingEvent& event) override {
      std::lock_guard lock(mutex);
      StringQueueAppender::_append(event);
    }

   private:
    std::mutex mutex;
  };

  log4cpp::Category& category;
  Queue* appender;
};

}  // namespace testsupport
