// Python classes and remote rules of the tarsk2 event variants. The records
// have no key of their own: each variant's binder creates the classes of its
// alternatives, skipping those another binder created first.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/RemoteVariant.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

RUVEX_BIND_LOCAL_TYPE(tarsk2::event::InputEvent);
RUVEX_BIND_REMOTE_VARIANT(tarsk2::event::InputEvent);
RUVEX_BIND_LOCAL_TYPE(tarsk2::event::OutputEvent);
RUVEX_BIND_REMOTE_VARIANT(tarsk2::event::OutputEvent);
