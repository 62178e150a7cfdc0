// The error texts of module start-up: the interpreter checks, the naming
// rules and the remote binding rules.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <string>
#include <vector>

#include "ruvex/python/PythonNames.h"
#include "ruvex/python/Remote.h"
#include "ruvex/python/VersionCheck.h"
#include "support/RunAlone.h"

namespace py = pybind11;

namespace startup {

// Registered without a name: a defect of the build that start-up reports.
struct Nameless {
  int value = 0;
};

}  // namespace startup

template <>
struct ruvex::MetaHolder<startup::Nameless> {
  static constexpr auto members = std::make_tuple(member("value", &startup::Nameless::value));
};

template <>
struct ruvex::RegisterImplementation<startup::Nameless> {
  static std::string registerName() { return ""; }
};

namespace {

TEST(InterpreterVersion, OnlyTheCompiledMajorAndMinorVersionPass) {
  struct Case {
    const char* running;
    bool passes;
  };
  const std::vector<Case> cases{
      {"3.11.7 (main, Oct  1 2026, 12:00:00) [Clang 14.0.6]", true},
      {"3.11 (custom build)", true},
      {"3.110.1", false},
      {"3.12.1 (main)", false},
      {"3.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruvex::python::checkInterpreterVersion("3.11", c.running), c.passes) << c.running;
    if (c.passes) {
      EXPECT_FALSE(PyErr_Occurred()) << c.running;
      continue;
    }
    ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_ImportError)) << c.running;
    py::error_already_set error;
    EXPECT_EQ(py::str(error.value()).cast<std::string>(),
              std::string("Python version mismatch: module was compiled for Python 3.11, but the interpreter "
                          "version is incompatible: ") +
                  c.running + ".");
  }
}

// In a process of its own: once a subinterpreter has been made, the
// interpreter answers PyGILState_Check() with 1 on every thread for the
// process's life, which the lock's tests of the same program would meet.
TEST(MainInterpreterOnly, ASubinterpreterIsRefusedWithTheModulesTextAndTheMainInterpreterIsNot) {
  testsupport::runAlone([]() -> std::string {
    ruvex::python::MainInterpreterOnly only{"lonely", "lonely is for the main interpreter"};
    if (ruvex::python::MainInterpreterOnly::refuses()) return "the main interpreter was refused";
    PyThreadState* main = PyThreadState_Get();
    // An embedding program's subinterpreter, which shares the main one's lock.
    PyThreadState* sub = Py_NewInterpreter();
    if (sub == nullptr) return "no subinterpreter could be made";
    const bool refused = ruvex::python::MainInterpreterOnly::refuses();
    const bool answeredNothing = only.refusal() == nullptr;
    // Read with the C API alone: the binding layer keeps its state for the
    // main interpreter.
    std::string text;
    const bool importError = PyErr_ExceptionMatches(PyExc_ImportError);
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (PyObject* str = value != nullptr ? PyObject_Str(value) : nullptr) {
      text = PyUnicode_AsUTF8(str);
      Py_DECREF(str);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_EndInterpreter(sub);
    PyThreadState_Swap(main);
    if (!refused) return "the subinterpreter was not refused";
    if (!answeredNothing || !importError) return "the refusal raised no ImportError";
    if (text != "lonely is for the main interpreter") return "the refusal said \"" + text + "\"";
    return {};
  });
}

TEST(PythonNames, ANamespaceComponentThatIsNoModuleIsRefused) {
  py::module_ root = py::module_::import("types").attr("ModuleType")("namesroot");
  py::module_::import("sys").attr("modules")["namesroot"] = root;
  root.attr("Taken") = py::module_::import("builtins").attr("object");
  try {
    ruvex::python::bindingDetails("Taken::Inner", root);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "An invalid namespace has been bound at compile time!");
  }
  auto [module, last] = ruvex::python::bindingDetails("fresh::deeper::Leaf", root);
  EXPECT_EQ(module.attr("__name__").cast<std::string>(), "namesroot.fresh.deeper");
  EXPECT_EQ(last, "Leaf");
  EXPECT_TRUE(py::module_::import("sys").attr("modules").contains("namesroot.fresh.deeper"));
}

TEST(PythonNames, ATypeRegisteredWithoutNameIsRefusedByBothBinders) {
  try {
    ruvex::python::validateTypeName<startup::Nameless>();
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(
        error.what(),
        "The type T = startup::Nameless is registered with an empty name! Ensure that the correct ruvex "
        "bindings are included in the module source. Verify the class registration and recompile the "
        "module!");
  }
  try {
    ruvex::python::Remote::addType<startup::Nameless>();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Type = startup::Nameless registered with empty name!");
  }
}

TEST(RemoteRules, ElementsWithoutNameOrWithoutRuleAreRefused) {
  py::module_ module = py::module_::import("types").attr("ModuleType")("rulesroot");
  const ruvex::python::NodeLink link{};
  struct Case {
    ruvex::ElementDescription description;
    const char* error;
  };
  const std::vector<Case> cases{
      {{{1, 0}, "ruvex::BoxedPtr", "", ruvex::ElementStatus::listed},
       "Trying to bind element with empty name!"},
      {{{1, 0}, "nosuch::Type", "thing", ruvex::ElementStatus::inserted},
       "No remote binding rule has been provided for element type: nosuch::Type"},
  };
  for (const auto& c : cases) {
    try {
      ruvex::python::Remote::executeBindingRule(module, link, c.description);
      ADD_FAILURE() << c.error;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  EXPECT_FALSE(py::hasattr(module, "thing"));
}

}  // namespace
