// Python classes and free functions of the tarsk family.

#include "tarsk/ValidateConfiguration.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/event/Events.h"
#include "tarsk/event/Translation.h"

#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#include "bindings/TarskTwinLocalBindings.inc"
