// Python classes and free functions of the morvic family.

#include "morvic/ValidateConfiguration.h"
#include "morvic/configuration/MorvicConfiguration.h"
#include "morvic/event/Events.h"
#include "morvic/event/Translation.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#include "bindings/TarskTwinLocalBindings.inc"
