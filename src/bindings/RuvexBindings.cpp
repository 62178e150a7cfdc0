// Python bindings of the framework's own types.

#include "ruvex/BoxedPtr.h"
#include "ruvex/StoreRef.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "vessa/NodeInterface.h"

// BoxedPtr gets both a local class and remote rules, while StoreRef and NodeInterface get a local
// class alone.
RUVEX_BIND_LOCAL_TYPE(ruvex::BoxedPtr);
RUVEX_BIND_REMOTE_TYPE(ruvex::BoxedPtr);
RUVEX_BIND_LOCAL_TYPE(ruvex::StoreRef);
RUVEX_BIND_LOCAL_TYPE(vessa::NodeInterface);
