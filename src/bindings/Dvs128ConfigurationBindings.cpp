// Python classes of the dvs128 configuration records.

#include "dvs128/configuration/Dvs128Configuration.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

// Registers a Python class for each of the nine configuration records. Their remote rules are
// separate lines in Dvs128RemoteBindings.cpp, so a record added here also needs one there before a
// store's proxy can serve it.
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DvsLayerConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DvsFilterConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DvsCoreFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DvsFilterFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::FactoryConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DvsDebugConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::FilterDebugConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::DebugConfig);
RUVEX_BIND_LOCAL_TYPE(dvs128::configuration::Dvs128Configuration);
