/*
 * Checks how binding functions gathered under text keys are run into a Python module. Some tests
 * fill a Binder of their own with functions that only record their turn, which shows order,
 * duplicates and refused keys. The others rely on the macro registrations at namespace scope:
 * bindRoot runs them once into a module named bindroot, and Python snippets then inspect overloads
 * and signatures.
 */
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "PythonSnippets.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

namespace bindtest {

std::string describeText(std::string text) { return "text " + text; }
std::string describeNumber(int number) { return "number " + std::to_string(number); }
int twice(int value) { return 2 * value; }
double twice(double value) { return 2 * value; }

// Classes whose keys sort after the functions and classes that name them.
struct Reading {
  int value = 0;
};
struct Meter {
  Reading read() const { return Reading{7}; }
};
Reading doubled(const Reading& reading) { return Reading{2 * reading.value}; }

}  // namespace bindtest

template <>
struct ruvex::MetaHolder<bindtest::Reading> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  static constexpr auto members = std::make_tuple(member("value", &bindtest::Reading::value));
};

template <>
struct ruvex::MetaHolder<bindtest::Meter> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaFunctionHolder<bindtest::Meter> {
  static constexpr auto memberFuncs = std::make_tuple(method("read", &bindtest::Meter::read));
};

// The only registrations of this test binary. Both land on the Python name
// bindtest.describe_number: the one under a text literal is bound first and
// is the first overload tried.
RUVEX_BIND_FREE_FUNCTION(bindtest::describeNumber);
RUVEX_BIND_FREE_FUNCTION_NAMED("bindtest::describeNumber", &bindtest::describeText);
// twice is overloaded, so its plain address would be ambiguous; the cast picks the double version.
// The nested part of the key becomes a submodule, and twiceReal is reached as twice_real.
RUVEX_BIND_FREE_FUNCTION_NAMED("bindtest::nested::twiceReal",
                               static_cast<double (*)(double)>(&bindtest::twice));
// Keys of free functions sort before those of local types, so doubled is bound while Reading has
// no Python class yet; Meter, too, comes before Reading by its first letter.
RUVEX_BIND_FREE_FUNCTION(bindtest::doubled);
RUVEX_BIND_LOCAL_TYPE(bindtest::Meter);
RUVEX_BIND_LOCAL_TYPE(bindtest::Reading);

namespace {

TEST(Binder, RunsBindingFunctionsInByteOrderOfTheirKeysAndRefusesDuplicates) {
  pybind11::module_ module;  // the recording functions never touch it
  ruvex::python::Binder binder;
  std::vector<std::string> ran;
  const auto recorder = [&](std::string key) {
    // The key is copied into the returned function, as the parameter is gone by the time
    // bindModule calls it; ran is shared by reference and must outlive that run.
    return [&ran, key](pybind11::module_&) { ran.push_back(key); };
  };
  // Handed over out of order: the expected run puts the space before g, and TalvoNode before
  // graph, because upper-case letters come before lower-case ones in byte order.
  for (const char* key : {"ruvex_bind_remote_type_A", "ruvex_bind_local_type_graph::nodes::X",
                          "ruvex_bind_local_type_TalvoNode", "ruvex_bind_free_function_ \"\\\"f\\\"\"",
                          "ruvex_bind_free_function_g"}) {
    EXPECT_TRUE(binder.addBindingFunction(key, recorder(key)));
  }
  binder.bindModule(module);
  EXPECT_EQ(ran,
            (std::vector<std::string>{"ruvex_bind_free_function_ \"\\\"f\\\"\"", "ruvex_bind_free_function_g",
                                      "ruvex_bind_local_type_TalvoNode",
                                      "ruvex_bind_local_type_graph::nodes::X", "ruvex_bind_remote_type_A"}));

  // A duplicate is reported twice: at once by the false result, and again by bindModule, which
  // throws even though the earlier run with the same key succeeded.
  EXPECT_FALSE(binder.addBindingFunction("ruvex_bind_free_function_g", recorder("second")));
  try {
    binder.bindModule(module);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Binding function for \"ruvex_bind_free_function_g\" was already registered!\n");
  }
}

TEST(Binder, RootBindingsRunLastAfterWhatTheKeyedFunctionsDeferred) {
  pybind11::module_ module;  // the recording functions never touch it
  ruvex::python::Binder binder;
  std::vector<std::string> ran;
  // Added before the keyed function, so its last place comes from its kind and not from the order
  // of adding.
  binder.addRootBinding([&](pybind11::module_&) { ran.push_back("root"); });
  binder.addBindingFunction("ruvex_bind_local_type_A", [&](pybind11::module_&) {
    ran.push_back("keyed");
    ruvex::python::Binder::deferUntilClassesBound([&] { ran.push_back("deferred"); });
  });
  binder.bindModule(module);
  EXPECT_EQ(ran, (std::vector<std::string>{"keyed", "deferred", "root"}));
}

TEST(Binder, RefusesKeysOfOtherFormsAndFailsTheImportWithThem) {
  pybind11::module_ module;
  // One key lacks the common prefix, one names no type after a known prefix, and one has an
  // unknown kind. Each gets a binder of its own, so one refusal cannot account for the next.
  for (const char* key : {"talvo_load_device_plugins", "ruvex_bind_local_type_", "ruvex_bind_something_X"}) {
    SCOPED_TRACE(key);
    ruvex::python::Binder binder;
    bool ran = false;
    EXPECT_FALSE(binder.addBindingFunction(key, [&ran](pybind11::module_&) { ran = true; }));
    try {
      binder.bindModule(module);
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(),
                "Binding function key \"" + std::string(key) +
                    "\" is none of ruvex_bind_local_type_<type>, ruvex_bind_remote_type_<type> and "
                    "ruvex_bind_free_function_<name>!\n");
    }
    EXPECT_FALSE(ran);
  }
}

TEST(Binder, FreeFunctionKeysOfTextLiteralsQuoteTheNameTwice) {
  EXPECT_EQ(ruvex::python::freeFunctionLiteralKey("helvo2::getSadcDescription"),
            "ruvex_bind_free_function_ \"\\\"helvo2::getSadcDescription\\\"\"");
}

// Binds the registrations of this binary into the module "bindroot", once
// per process.
void bindRoot() {
  // The initializer of a function-local static runs on the first call only, so both tests that
  // call this share one bound module.
  [[maybe_unused]] static const bool bound = [] {
    namespace py = pybind11;
    py::module_ root = py::module_::import("types").attr("ModuleType")("bindroot");
    // Entered in sys.modules by hand so that the import statement in the snippets finds this
    // module object.
    py::module_::import("sys").attr("modules")["bindroot"] = root;
    ruvex::python::Binder::getInstance().bindModule(root);
    return true;
  }();
}

TEST(Binder, FreeFunctionsUnderTextLiteralsAreBoundFirstAndTriedFirst) {
  bindRoot();
  testsupport::runPython("import bindroot\n",
                         "f = bindroot.bindtest.describe_number\n"
                         "assert f('a') == 'text a' and f(3) == 'number 3'\n"
                         "overloads = [line for line in f.__doc__.splitlines() if line[:1].isdigit()]\n"
                         "assert overloads[0].startswith('1. describe_number(arg0: str, /)'), overloads\n"
                         "assert overloads[1].startswith('2. describe_number(arg0: ') and 'arg0: str' not in "
                         "overloads[1], overloads\n"
                         "assert bindroot.bindtest.nested.twice_real(1.5) == 3.0\n");
}

// A Reading starts at 0, so doubled gives 0, while read answers 7. The docstrings must show Python
// class names even though Reading is bound last.
TEST(Binder, SignaturesNameTheClassesBoundAfterTheirFunctionsAndMethods) {
  bindRoot();
  testsupport::runPython(
      "import bindroot\n",
      "t = bindroot.bindtest\n"
      "assert t.doubled(t.Reading()).value == 0 and t.Meter().read().value == 7\n"
      "assert 'doubled(arg0: bindroot.bindtest.Reading, /) -> bindroot.bindtest.Reading' in t.doubled.__doc__, "
      "t.doubled.__doc__\n"
      "assert '-> bindroot.bindtest.Reading' in t.Meter.read.__doc__, t.Meter.read.__doc__\n");
}

}  // namespace
