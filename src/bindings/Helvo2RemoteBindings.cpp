// Remote binding rules of the helvo2 types: the boards that the main node
// stores, the model that a board hands out, and the enumerations and records
// that travel as their arguments, results and members.

#include "bindings/Helvo2DvsFilterClass.h"
// The filter's caster must be known before the generic layer is included.
#include "helvo2/Helvo2Configuration.h"
#include "helvo2/Helvo2DevBoard.h"
#include "helvo2/Helvo2Model.h"
#include "helvo2/Helvo2Stack.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"

RUVEX_BIND_REMOTE_TYPE(helvo2::BusId);
RUVEX_BIND_REMOTE_TYPE(helvo2::Dendrite);
RUVEX_BIND_REMOTE_TYPE(helvo2::DvsMode);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2ModuleConfigGroup);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2ModuleConfigName);
RUVEX_BIND_REMOTE_TYPE(helvo2::ParamGen);
RUVEX_BIND_REMOTE_TYPE(helvo2::ResetType);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2DvsInterface);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Bioamps);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Synapse);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Neuron);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Core);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Core::CoreSadcEnables);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Destination);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Parameter);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Chip);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Chip::ConfigSadcEnables);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Configuration);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Model);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2DevBoard);
RUVEX_BIND_REMOTE_TYPE(helvo2::Helvo2Stack);
