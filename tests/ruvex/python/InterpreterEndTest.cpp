// The interpreter's end, in a program of its own: the test ends the
// interpreter, which cannot be started again in the same process.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <string>
#include <vector>

#include "ruvex/python/InterpreterLock.h"

namespace {

std::vector<std::string> happened;
bool initializedAtTheEnd = true;

void recordTheEnd() noexcept {
  happened.emplace_back("end");
  initializedAtTheEnd = Py_IsInitialized() != 0;
}

void registerHook(const char* name) {
  pybind11::module_::import("atexit").attr("register")(
      pybind11::cpp_function([name] { happened.emplace_back(name); }));
}

TEST(InterpreterEndTest, TheEndComesAfterEveryExitHookAndNothingIsTakenOnceTheInterpreterHasGone) {
  Py_Initialize();
  registerHook("hook registered before");
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook registered after");
  Py_Finalize();

  EXPECT_EQ(happened, (std::vector<std::string>{"hook registered after", "hook registered before", "end"}));
  EXPECT_FALSE(initializedAtTheEnd) << "the end came while other threads could still take the lock";
  const ruvex::python::InterpreterHeld held;
  EXPECT_FALSE(static_cast<bool>(held));
  EXPECT_EQ(ruvex::python::releaseInterpreter(), nullptr);
}

}  // namespace
