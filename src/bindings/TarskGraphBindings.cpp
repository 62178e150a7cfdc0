// Graph nodes over the tarsk family's events.

#include "tarsk/event/Events.h"

#define TALVO_TWIN tarsk
#define TALVO_TWIN_TITLE "Tarsk"
#include "bindings/TarskTwinGraphBindings.inc"
