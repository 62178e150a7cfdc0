// Optimised copies of the pybind11 runtime that runs per call and per object:
// dispatching a call, finding a type, creating, registering, finding and
// freeing an instance. pybind11 defines them inline in its headers, so every
// binding unit that uses them emits its own copy, and the linker keeps the
// first one. An optimising compiler inlines most of them and emits no copy
// of its own; the addresses below make this unit emit one, and the module
// links this library first, so that a module whose binding units compile
// without optimisation still runs these at full speed.

#include <pybind11/pybind11.h>

#include <tuple>
#include <typeinfo>

namespace {

namespace py = pybind11;
namespace pd = pybind11::detail;

struct Dispatch : py::cpp_function {
  static constexpr auto entry = &py::cpp_function::dispatcher;
};

using Cast = py::handle (*)(const pd::cast_sources&, py::return_value_policy, py::handle,
                            void* (*)(const void*), void* (*)(const void*), const void*);
using TypeOfPython = pd::type_info* (*)(PyTypeObject*);
using TypeOfCpp = pd::type_info* (*)(const std::type_info&, bool);

[[gnu::used]] const auto keptRuntime = std::make_tuple(
    Dispatch::entry, static_cast<Cast>(&pd::type_caster_generic::cast),
    &pd::type_caster_generic::load_impl<pd::type_caster_generic>, &pd::type_caster_generic::local_load,
    static_cast<TypeOfPython>(&pd::get_type_info), static_cast<TypeOfCpp>(&pd::get_type_info),
    &pd::get_local_type_info_lock_held, &pd::get_global_type_info_lock_held, &pd::all_type_info,
    &pd::get_internals, &pd::get_local_internals, &pd::register_instance, &pd::deregister_instance,
    &pd::register_instance_impl, &pd::deregister_instance_impl, &pd::find_registered_python_instance,
    &pd::get_object_handle, &pd::make_new_instance, &pd::clear_instance, &pd::clear_patients,
    &pd::instance::allocate_layout, &pd::instance::deallocate_layout, &pd::instance::get_value_and_holder,
    &pd::pybind11_object_new, &pd::pybind11_object_init, &pd::pybind11_object_dealloc, &pd::pybind11_traverse,
    &pd::pybind11_clear);

}  // namespace
