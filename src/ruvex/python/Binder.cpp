#include "ruvex/python/Binder.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace ruvex::python {

Binder& Binder::getInstance() {
  // Never destroyed: what it holds belongs to the interpreter, which is gone
  // by the time exit() destroys static objects.
  static auto* const instance = new Binder;
  return *instance;
}

std::string freeFunctionLiteralKey(const std::string& name) {
  return "ruvex_bind_free_function_ \"\\\"" + name + "\\\"\"";
}

namespace {

// What a binding function may bind: a local class, a remote rule or a free
// function; nothing else runs when the module is imported.
bool hasKeyForm(std::string_view key) {
  constexpr std::array<std::string_view, 3> prefixes{"ruvex_bind_local_type_", "ruvex_bind_remote_type_",
                                                     "ruvex_bind_free_function_"};
  for (const std::string_view prefix : prefixes) {
    if (key.size() > prefix.size() && key.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

bool Binder::addBindingFunction(std::string key, BindingFunction function) {
  if (!hasKeyForm(key)) {
    if (registrationError_.empty()) {
      registrationError_ = "Binding function key \"" + key +
                           "\" is none of ruvex_bind_local_type_<type>, ruvex_bind_remote_type_<type> and "
                           "ruvex_bind_free_function_<name>!\n";
    }
    return false;
  }
  if (functions_.count(key) != 0) {
    if (registrationError_.empty()) {
      registrationError_ = "Binding function for \"" + key + "\" was already registered!\n";
    }
    return false;
  }
  functions_.emplace(std::move(key), std::move(function));
  return true;
}

namespace {

// The binder whose bindModule runs; the module entry binds on one thread.
Binder* running = nullptr;

}  // namespace

void Binder::bindModule(pybind11::module_& root) {
  if (!registrationError_.empty()) throw std::runtime_error(registrationError_);
  running = this;
  try {
    for (auto& [key, function] : functions_) function(root);
  } catch (...) {
    running = nullptr;
    deferred_.clear();
    throw;
  }
  running = nullptr;
  for (const auto& define : std::exchange(deferred_, {})) define();
  for (const auto& bind : rootBindings_) bind(root);
}

bool Binder::addRootBinding(BindingFunction function) {
  rootBindings_.push_back(std::move(function));
  return true;
}

void Binder::deferUntilClassesBound(std::function<void()> define) {
  if (running == nullptr) {
    define();
    return;
  }
  running->deferred_.push_back(std::move(define));
}

}  // namespace ruvex::python
