#pragma once

// An ordered set of values that Python gets as a class of its own, with the
// habits of a Python set (`in`, iteration, `len`, `str`, `add`, `clear`,
// `discard`, `pop`, `remove`), instead of a converted copy: a record member
// of that set type then reads as a view, and changes through it reach the
// record. The set type must be declared opaque (PYBIND11_MAKE_OPAQUE) and
// `boundAsClass` in every unit that converts it.
//
// A family gives the set's own text, pop and remove through SetClassOperations
// (their errors, of type KeyError, become Python's KeyError) and binds the
// class where it wants it with bindSetClass.

#include <pybind11/pybind11.h>

#include <utility>

namespace ruvex::python {

template <class Set>
struct SetClassOperations;  // text(set), pop(set), remove(set, value), using KeyError

template <class Set>
void bindSetClass(pybind11::module_& module, const char* name) {
  namespace py = pybind11;
  using Operations = SetClassOperations<Set>;
  using Value = typename Set::value_type;
  const auto asKeyError = [](auto&& operation) -> decltype(auto) {
    try {
      return operation();
    } catch (const typename Operations::KeyError& error) {
      throw py::key_error(error.what());
    }
  };
  const auto value = [] { return py::arg("value"); };
  py::class_<Set>(module, name)
      .def(
          "__contains__", [](const Set& set, const Value& value) { return set.count(value) != 0; }, value(),
          py::pos_only())
      .def(
          "__iter__", [](const Set& set) { return py::make_iterator(set.begin(), set.end()); },
          py::keep_alive<0, 1>())
      .def("__len__", [](const Set& set) { return set.size(); })
      .def("__str__", [](const Set& set) { return Operations::text(set); })
      .def(
          "add", [](Set& set, const Value& value) { set.insert(value); }, value(), py::pos_only())
      .def("clear", [](Set& set) { set.clear(); })
      .def(
          "discard", [](Set& set, const Value& value) { set.erase(value); }, value(), py::pos_only())
      .def("pop", [asKeyError](Set& set) { return asKeyError([&] { return Operations::pop(set); }); })
      .def(
          "remove",
          [asKeyError](Set& set, const Value& value) { asKeyError([&] { Operations::remove(set, value); }); },
          value(), py::pos_only());
}

}  // namespace ruvex::python
