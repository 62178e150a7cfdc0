#include "ruvex/python/DefaultLogging.h"

#include <iostream>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/Priority.hh>

#include "vessa/Logger.h"

namespace ruvex::python {

void logFailuresToStandardError() {
  vessa::insideLoggingGate([] {
    auto& root = log4cpp::Category::getRoot();
    if (!root.getAllAppenders().empty()) return;
    auto* appender = new log4cpp::OstreamAppender("stderr", &std::cerr);
    appender->setThreshold(log4cpp::Priority::ERROR);
    root.addAppender(appender);  // the category owns it
  });
}

}  // namespace ruvex::python
