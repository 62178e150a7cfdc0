// Remote binding rules of the helvo1 types. Of them a hub holds only the
// model; its proxy class brings the classes of its board interface, its two
// generators, its source node and the rate-vector handle. The value types'
// rules serve any store that holds such a value.

#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "helvo1/Helvo1Model.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "ruvex/python/RemoteVariant.h"

// The module type the generators report has no value names: Python gets its
// number (0 the Poisson generator, 1 the spike generator).
template <>
struct pybind11::detail::type_caster<helvo1::FpgaModuleType> {
  PYBIND11_TYPE_CASTER(helvo1::FpgaModuleType, const_name("int"));
  bool load(handle source, bool convert) {
    make_caster<int> number;
    if (!number.load(source, convert)) return false;
    value = static_cast<helvo1::FpgaModuleType>(cast_op<int>(number));
    return true;
  }
  static handle cast(helvo1::FpgaModuleType type, return_value_policy, handle) {
    return PyLong_FromLong(static_cast<long>(type));
  }
};

RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Synapse);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Destination);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Neuron);
RUVEX_BIND_REMOTE_VARIANT(helvo1::Helvo1Event);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Parameter);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1ParameterGroup);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Core);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Chip);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Configuration);
RUVEX_BIND_REMOTE_TYPE(helvo1::FpgaSpikeEvent);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Model);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1Interface);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1PoissonGen);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1FpgaSpikeGen);
RUVEX_BIND_REMOTE_TYPE(helvo1::Helvo1SynType);
