// Python classes of the helvo2 enumerations and configuration records, the
// SADC channel lookups, and the pixel filter's set class, which the module
// entry binds on the root module after the registered bindings.

#include "bindings/Helvo2DvsFilterClass.h"
// The filter's caster must be known before the generic layer is included.
#include <pybind11/pybind11.h>

#include <string>

#include "helvo2/DvsFilterSet.h"
#include "helvo2/Helvo2Configuration.h"
#include "helvo2/SadcLookup.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_LOCAL_TYPE(helvo2::BusId);
RUVEX_BIND_LOCAL_TYPE(helvo2::Dendrite);
RUVEX_BIND_LOCAL_TYPE(helvo2::DvsMode);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2ModuleConfigGroup);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2ModuleConfigName);
RUVEX_BIND_LOCAL_TYPE(helvo2::ParamGen);
RUVEX_BIND_LOCAL_TYPE(helvo2::ResetType);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2DvsInterface);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Bioamps);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Synapse);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Neuron);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Core);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Core::CoreSadcEnables);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Destination);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Parameter);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Chip);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Chip::ConfigSadcEnables);
RUVEX_BIND_LOCAL_TYPE(helvo2::Helvo2Configuration);

RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::getSadcDescription", &helvo2::getSadcDescription);
RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::sadcLookupAerAddress", &helvo2::sadcLookupAerAddress);
RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::sadcLookupAerAddressNccf", &helvo2::sadcLookupAerAddressNccf);

namespace {

namespace py = pybind11;
using helvo2::Helvo2DvsFilter;
using Pixel = util::Vec2<unsigned>;

// Python's set raises KeyError where the set operations raise FilterKeyError.
template <class Operation>
decltype(auto) asKeyError(Operation&& operation) {
  try {
    return operation();
  } catch (const helvo2::FilterKeyError& error) {
    throw py::key_error(error.what());
  }
}

void bindFilterClass(py::module_& root) {
  py::class_<Helvo2DvsFilter>(root, "Helvo2DvsFilter")
      .def("__contains__",
           [](const Helvo2DvsFilter& filter, const Pixel& pixel) { return filter.contains(pixel); })
      .def(
          "__iter__",
          [](const Helvo2DvsFilter& filter) { return py::make_iterator(filter.begin(), filter.end()); },
          py::keep_alive<0, 1>())
      .def("__len__", &Helvo2DvsFilter::size)
      .def("__str__", &helvo2::Helvo2DvsFilterPyStr)
      .def("add", [](Helvo2DvsFilter& filter, const Pixel& pixel) { filter.insert(pixel); })
      .def("clear", &Helvo2DvsFilter::clear)
      .def("discard", [](Helvo2DvsFilter& filter, const Pixel& pixel) { filter.erase(pixel); })
      .def("pop",
           [](Helvo2DvsFilter& filter) {
             return asKeyError([&] { return helvo2::Helvo2DvsFilterPyPop(filter); });
           })
      .def("remove", [](Helvo2DvsFilter& filter, const Pixel& pixel) {
        asKeyError([&] { helvo2::Helvo2DvsFilterPyRemove(filter, pixel); });
      });
}

[[maybe_unused]] const bool filterClassAdded =
    ruvex::python::Binder::getInstance().addRootBinding(&bindFilterClass);

}  // namespace
