// Python classes of the helvo2 enumerations and configuration records, the
// SADC channel lookups, and the pixel filter's set class (the generic set
// class), which the module entry binds on the root module after the
// registered bindings.

#include "bindings/Helvo2DvsFilterClass.h"
// The filter's caster must be known before the generic layer is included.
#include <pybind11/pybind11.h>

#include <string>

#include "helvo2/DvsFilterSet.h"
#include "helvo2/Helvo2Configuration.h"
#include "helvo2/SadcLookup.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/SetClass.h"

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

RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::getSadcDescription", &helvo2::getSadcDescription,
                               ruvex::parameters("channel"));
RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::sadcLookupAerAddress", &helvo2::sadcLookupAerAddress,
                               ruvex::parameters("name", "core"));
RUVEX_BIND_FREE_FUNCTION_NAMED("helvo2::sadcLookupAerAddressNccf", &helvo2::sadcLookupAerAddressNccf,
                               ruvex::parameters("name", "group", "generator"));

template <>
struct ruvex::python::SetClassOperations<helvo2::Helvo2DvsFilter> {
  using KeyError = helvo2::FilterKeyError;
  static std::string text(const helvo2::Helvo2DvsFilter& filter) {
    return helvo2::Helvo2DvsFilterPyStr(filter);
  }
  static util::Vec2<unsigned> pop(helvo2::Helvo2DvsFilter& filter) {
    return helvo2::Helvo2DvsFilterPyPop(filter);
  }
  static void remove(helvo2::Helvo2DvsFilter& filter, const util::Vec2<unsigned>& pixel) {
    helvo2::Helvo2DvsFilterPyRemove(filter, pixel);
  }
};

namespace {

[[maybe_unused]] const bool filterClassAdded =
    ruvex::python::Binder::getInstance().addRootBinding([](pybind11::module_& root) {
      ruvex::python::bindSetClass<helvo2::Helvo2DvsFilter>(root, "Helvo2DvsFilter");
    });

}  // namespace
