// Remote rules of the morvic dev kit in the hub's store and its chip module,
// and the dev kit's own keys for the supply measurements it returns. The
// model and its nodes are the family's (MorvicRemoteBindings.cpp).

#include "morvic/devkit/MorvicDevKit.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "ruvex/python/RemoteVariant.h"

RUVEX_BIND_REMOTE_TYPE(morvicDevKit::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(morvicDevKit::MorvicDevKit);
// The plexa bindings register the same type under keys of their own; both
// binding steps skip what is already bound, so the order does not matter.
RUVEX_BIND_LOCAL_TYPE(morvicDevKit::Measurement);
RUVEX_BIND_REMOTE_VARIANT(morvicDevKit::Measurement);
