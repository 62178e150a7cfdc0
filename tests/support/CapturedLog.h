#pragma once

// The lines that one log category writes while the object lives, each as
// "<priority> <message>".

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/StringQueueAppender.hh>
#include <string>
#include <vector>

#include "vessa/Logger.h"

namespace testsupport {

class CapturedLog {
 public:
  explicit CapturedLog(const char* categoryName)
      : category(log4cpp::Category::getInstance(categoryName)),
        appender(new log4cpp::StringQueueAppender(categoryName)) {
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%p %m");
    appender->setLayout(layout);
    category.addAppender(appender);  // the category owns it
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() { category.removeAppender(appender); }

  // The lines written since the last call. Taken as the library's own work
  // is (insideLoggingGate): a line's write pushes onto the same queue.
  std::vector<std::string> lines() {
    return vessa::insideLoggingGate([this] {
      std::vector<std::string> taken;
      for (auto& queue = appender->getQueue(); !queue.empty(); queue.pop()) taken.push_back(queue.front());
      return taken;
    });
  }

 private:
  log4cpp::Category& category;
  log4cpp::StringQueueAppender* appender;
};

}  // namespace testsupport
