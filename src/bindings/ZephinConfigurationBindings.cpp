// Python classes and remote rules of the zephin configuration records, and
// the family's two module functions.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/configuration/ZephinConfiguration.h"
#include "zephin/registers/ConfigToEventTranslator.h"

RUVEX_BIND_LOCAL_TYPE(zephin::configuration::InputConfig);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::InputConfig);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::ReservoirNeuron);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::ReservoirNeuron);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::ReservoirConfig);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::ReservoirConfig);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::OutputNeuron);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::OutputNeuron);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::ReadoutConfig);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::ReadoutConfig);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::NeuronRange);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::NeuronRange);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::DebugConfig);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::DebugConfig);
RUVEX_BIND_LOCAL_TYPE(zephin::configuration::ZephinConfiguration);
RUVEX_BIND_REMOTE_TYPE(zephin::configuration::ZephinConfiguration);

RUVEX_BIND_FREE_FUNCTION_NAMED("zephin::validateConfiguration", &zephin::validateConfiguration);
RUVEX_BIND_FREE_FUNCTION_NAMED("zephin::zephinConfigurationToEvent", &zephin::zephinConfigurationToEvent);
