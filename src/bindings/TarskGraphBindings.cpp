// Graph nodes over the tarsk family's events.

#include "tarsk/event/Events.h"

#define TALVO_TWIN tarsk
#include "bindings/TarskTwinGraphBindings.inc"
