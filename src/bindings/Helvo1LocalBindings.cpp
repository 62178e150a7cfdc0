// Python classes of the helvo1 records, stimulus records, events and the
// synapse-type enumeration. The event records have no key of their own: the
// variant's binder creates their classes first.

#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Synapse);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Destination);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Neuron);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Event);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Parameter);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1ParameterGroup);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Core);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Chip);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1Configuration);
RUVEX_BIND_LOCAL_TYPE(helvo1::FpgaSpikeEvent);
RUVEX_BIND_LOCAL_TYPE(helvo1::Helvo1SynType);
