// Remote binding rules of the tarsk2b event variants: an element holding a
// bare event can be addressed through its proxy, not read.

#include "ruvex/python/Binder.h"
#include "ruvex/python/RemoteVariant.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

RUVEX_BIND_REMOTE_VARIANT(tarsk2b::event::InputEvent);
RUVEX_BIND_REMOTE_VARIANT(tarsk2b::event::OutputEvent);
