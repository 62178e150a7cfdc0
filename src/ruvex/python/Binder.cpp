#include "ruvex/python/Binder.h"

#include <stdexcept>

namespace ruvex::python {

Binder& Binder::getInstance() {
  static Binder instance;
  return instance;
}

std::string freeFunctionLiteralKey(const std::string& name) {
  return "ruvex_bind_free_function_ \"\\\"" + name + "\\\"\"";
}

bool Binder::addBindingFunction(std::string key, BindingFunction function) {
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
  deferred_.clear();
  running = this;
  try {
    for (auto& [key, function] : functions_) function(root);
    running = nullptr;
    for (auto& define : deferred_) define();
  } catch (...) {
    running = nullptr;
    deferred_.clear();
    throw;
  }
  deferred_.clear();
}

void Binder::deferUntilClassesBound(std::function<void()> define) {
  if (running == nullptr) {
    define();
    return;
  }
  running->deferred_.push_back(std::move(define));
}

}  // namespace ruvex::python
