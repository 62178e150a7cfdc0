#pragma once

// What a module does for logging when it loads into an interpreter.

namespace ruvex::python {

// Nothing but failures is worth a user's attention unasked, and a failure
// logged where nobody reads it is no report at all: when nothing has
// configured logging yet (the root category has no appender), errors and
// fatal failures go to standard error. Debug and info lines stay quiet, and a
// program that sets up its own appenders first keeps them alone.
void logFailuresToStandardError();

}  // namespace ruvex::python
