#include "ruvex/python/DefaultLogging.h"

#include <iostream>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/Priority.hh>
#include <stdexcept>

#include "vessa/Logger.h"

namespace ruvex::python {

void logFailuresToStandardError() {
  try {
    vessa::insideLoggingGate([] {
      auto& root = log4cpp::Category::getRoot();
      if (!root.getAllAppenders().empty()) return;
      auto* appender = new log4cpp::OstreamAppender("stderr", &std::cerr);
      appender->setThreshold(log4cpp::Priority::ERROR);
      root.addAppender(appender);  // the category owns it
      // A child that must leave the library alone shows the same lines.
      vessa::setForkedChildThreshold(log4cpp::Priority::ERROR);
    });
  } catch (const std::runtime_error&) {
    // A process that must not enter the logging library already writes its
    // lines to standard error.
  }
}

}  // namespace ruvex::python
