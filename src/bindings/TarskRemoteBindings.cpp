// Remote binding rules of the tarsk family: its records, events, model and the
// model's source and sink nodes.

#include "tarsk/TarskModel.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/event/Events.h"

#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#define TALVO_TWIN_MODEL tarsk::TarskModel
#include "bindings/TarskTwinRemoteBindings.inc"
