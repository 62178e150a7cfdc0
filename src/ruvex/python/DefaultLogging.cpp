#include "ruvex/python/DefaultLogging.h"

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <stdexcept>

#include "vessa/Logger.h"
#include "vessa/StandardError.h"

namespace ruvex::python {

void logFailuresToStandardError() {
  try {
    vessa::insideLoggingGate([] {
      auto& root = log4cpp::Category::getRoot();
      if (!root.getAllAppenders().empty()) return;
      // Writes standard error itself, so that no line waits once the end has
      // begun (vessa/StandardError.h).
      auto* appender = new vessa::StandardErrorAppender("stderr");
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
