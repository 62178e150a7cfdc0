#pragma once

// Lets code below the Python layer wait without the interpreter lock and end
// its wait on a user's interrupt (see vessa/Interruption.h). A module that
// carries such waits installs the hooks once while it loads.

namespace ruvex::python {

void installInterpreterWaits();

}  // namespace ruvex::python
