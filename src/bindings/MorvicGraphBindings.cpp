// Graph nodes over the morvic family's events.

#include "morvic/event/Events.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_TITLE "Morvic"
#include "bindings/TarskTwinGraphBindings.inc"
