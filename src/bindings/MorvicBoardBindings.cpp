// Remote rules of the morvic dev kit in the hub's store and its chip module.
// The model and its nodes are the family's (MorvicRemoteBindings.cpp).

#include "morvic/devkit/MorvicDevKit.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"

RUVEX_BIND_REMOTE_TYPE(morvicDevKit::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(morvicDevKit::MorvicDevKit);
