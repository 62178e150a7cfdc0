// Python classes and remote rules of the zephin configuration records, and
// the family's two module functions. The keys leave out the family's
// namespace, as the family registers them.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/configuration/ZephinConfiguration.h"
#include "zephin/registers/ConfigToEventTranslator.h"

namespace zephin {

RUVEX_BIND_LOCAL_TYPE(configuration::InputConfig);
RUVEX_BIND_REMOTE_TYPE(configuration::InputConfig);
RUVEX_BIND_LOCAL_TYPE(configuration::ReservoirNeuron);
RUVEX_BIND_REMOTE_TYPE(configuration::ReservoirNeuron);
RUVEX_BIND_LOCAL_TYPE(configuration::ReservoirConfig);
RUVEX_BIND_REMOTE_TYPE(configuration::ReservoirConfig);
RUVEX_BIND_LOCAL_TYPE(configuration::OutputNeuron);
RUVEX_BIND_REMOTE_TYPE(configuration::OutputNeuron);
RUVEX_BIND_LOCAL_TYPE(configuration::ReadoutConfig);
RUVEX_BIND_REMOTE_TYPE(configuration::ReadoutConfig);
RUVEX_BIND_LOCAL_TYPE(configuration::NeuronRange);
RUVEX_BIND_REMOTE_TYPE(configuration::NeuronRange);
RUVEX_BIND_LOCAL_TYPE(configuration::DebugConfig);
RUVEX_BIND_REMOTE_TYPE(configuration::DebugConfig);
RUVEX_BIND_LOCAL_TYPE(configuration::ZephinConfiguration);
RUVEX_BIND_REMOTE_TYPE(configuration::ZephinConfiguration);

RUVEX_BIND_FREE_FUNCTION_NAMED("zephin::validateConfiguration", &zephin::validateConfiguration,
                               ruvex::parameters("config"));
RUVEX_BIND_FREE_FUNCTION_NAMED("zephin::zephinConfigurationToEvent", &zephin::zephinConfigurationToEvent,
                               ruvex::parameters("config"));

}  // namespace zephin
