// Python classes of the tarsk2b event records. The records have no key of
// their own: each variant's binder creates the classes of its alternatives,
// skipping those another binder created first, then the variant's class.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

RUVEX_BIND_LOCAL_TYPE(tarsk2b::event::OutputEvent);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::event::InputEvent);
