// Remote binding rules of the morvic family: its records, events, model and the
// model's source and sink nodes.

#include "morvic/MorvicModel.h"
#include "morvic/configuration/MorvicConfiguration.h"
#include "morvic/event/Events.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#define TALVO_TWIN_MODEL morvic::MorvicModel
#include "bindings/TarskTwinRemoteBindings.inc"
