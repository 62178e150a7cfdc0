#pragma once

// The binding registry: every translation unit that defines bindings registers
// its binding functions here under text keys while the library loads; the
// module entry runs them in ascending byte order of the keys. Keys have the
// forms "ruvex_bind_local_type_<type>", "ruvex_bind_remote_type_<type>" and,
// for free functions, "ruvex_bind_free_function_<name>" when the name is
// written bare or "ruvex_bind_free_function_ \"\\\"<name>\\\"\"" when it is
// given as a text literal. The blank sorts before every letter, so functions
// registered under text literals are bound first, and where one Python name
// is bound twice their overload is the one tried first.
//
// Free functions run in that order too, but define their Python functions
// only once every class is bound: a signature names the classes of its
// parameters and result, and a default argument needs its class, so a
// function defined before them would read as C++ type names. Deferring them
// lets a function's registration leave its classes to their own keys instead
// of binding each class again in its own translation unit.

#include <pybind11/pybind11.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ruvex::python {

using BindingFunction = std::function<void(pybind11::module_&)>;

class Binder {
 public:
  static Binder& getInstance();

  // A key registered twice, or a key of none of the three forms above, is a
  // defect of the build. Registration runs during static initialisation,
  // where a throw would end the process, so the error is kept and raised by
  // bindModule, which makes the import fail with it.
  bool addBindingFunction(std::string key, BindingFunction function);

  // Runs every binding function in key order, then what they deferred until
  // the classes are bound, in the order deferred; the first failure ends the
  // walk.
  void bindModule(pybind11::module_& root);

  // Called by a binding function while bindModule runs: `define` runs after
  // every binding function. Outside bindModule it runs at once.
  static void deferUntilClassesBound(std::function<void()> define);

  // A class that the module entry binds on the root module itself, not
  // through a key: it has no namespace submodule and no remote rule. These
  // run last, after the keyed functions and what they deferred, in the order
  // added.
  bool addRootBinding(BindingFunction function);

 private:
  std::map<std::string, BindingFunction> functions_;
  std::vector<BindingFunction> rootBindings_;
  std::string registrationError_;
  std::vector<std::function<void()>> deferred_;
};

// The key of a free function registered under a text literal.
std::string freeFunctionLiteralKey(const std::string& name);

inline bool registerBinding(std::string key, BindingFunction function) {
  return Binder::getInstance().addBindingFunction(std::move(key), std::move(function));
}

}  // namespace ruvex::python

#define RUVEX_PYTHON_CONCAT_(a, b) a##b
#define RUVEX_PYTHON_CONCAT(a, b) RUVEX_PYTHON_CONCAT_(a, b)
#define RUVEX_PYTHON_REGISTRATION(key, ...)                                                               \
  [[maybe_unused]] static const bool RUVEX_PYTHON_CONCAT(ruvex_pybind11_binding_function_, __COUNTER__) = \
      ::ruvex::python::registerBinding(key, __VA_ARGS__)

// Registers the local Python class of a type.
#define RUVEX_BIND_LOCAL_TYPE(...)                                                               \
  RUVEX_PYTHON_REGISTRATION("ruvex_bind_local_type_" #__VA_ARGS__, [](pybind11::module_& root) { \
    ::ruvex::python::Local::addType<__VA_ARGS__>(root);                                          \
  })

// Registers the remote binding rule of a type.
#define RUVEX_BIND_REMOTE_TYPE(...)                                 \
  RUVEX_PYTHON_REGISTRATION("ruvex_bind_remote_type_" #__VA_ARGS__, \
                            [](pybind11::module_&) { ::ruvex::python::Remote::addType<__VA_ARGS__>(); })

// Registers a free function under its qualified name, its parameters named by
// an optional ruvex::parameters(...).
#define RUVEX_BIND_FREE_FUNCTION(function, ...)                                                   \
  RUVEX_PYTHON_REGISTRATION("ruvex_bind_free_function_" #function, [](pybind11::module_& root) {  \
    ::ruvex::python::Binder::deferUntilClassesBound([&root] {                                     \
      ::ruvex::python::Local::addFunction(root, &function, #function __VA_OPT__(, ) __VA_ARGS__); \
    });                                                                                           \
  })

// Registers a free function under a name given as a text literal, which need
// not be the function's own: RUVEX_BIND_FREE_FUNCTION_NAMED("ns::getThing",
// &ns::getThing), its parameters named by an optional ruvex::parameters(...).
// An overloaded function is picked by a cast.
#define RUVEX_BIND_FREE_FUNCTION_NAMED(name, function, ...)                                                 \
  RUVEX_PYTHON_REGISTRATION(::ruvex::python::freeFunctionLiteralKey(name), [](pybind11::module_& root) {    \
    ::ruvex::python::Binder::deferUntilClassesBound(                                                        \
        [&root] { ::ruvex::python::Local::addFunction(root, function, name __VA_OPT__(, ) __VA_ARGS__); }); \
  })
