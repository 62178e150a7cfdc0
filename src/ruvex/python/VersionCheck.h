#pragma once

// The module's start-up check of the interpreter it is loaded into.

#include <string>

namespace ruvex::python {

// "3.11.7 (main, ...)" -> "3.11"
std::string majorMinor(const std::string& version);

// Whether the running interpreter (its full version text) has the major and
// minor version the module was compiled for ("3.11"). When not, ImportError
// is set with the mismatch message; the caller holds the interpreter lock.
bool checkInterpreterVersion(const std::string& compiled, const std::string& running);

}  // namespace ruvex::python
