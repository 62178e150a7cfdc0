// Remote binding rules of the dvs128 records and variants. No board puts one
// into a store; the rules serve any store that holds one: a configuration's
// members are then read and written whole through its proxy, and an element
// holding a bare event can be addressed, not read.

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "ruvex/python/RemoteVariant.h"

RUVEX_BIND_REMOTE_VARIANT(dvs128::event::InputEvent);
RUVEX_BIND_REMOTE_VARIANT(dvs128::event::OutputEvent);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DvsLayerConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DvsFilterConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DvsCoreFactoryConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DvsFilterFactoryConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::FactoryConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DvsDebugConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::FilterDebugConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::DebugConfig);
RUVEX_BIND_REMOTE_TYPE(dvs128::configuration::Dvs128Configuration);
