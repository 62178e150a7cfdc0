// Graph nodes over the morvic family's events.

#include "morvic/event/Events.h"

#define TALVO_TWIN morvic
#include "bindings/TarskTwinGraphBindings.inc"
