/*
 * Builds the shared tarsk configuration translation for the morvic types.
 */
#include "morvic/event/Translation.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#include "tarsk/twin/Translation.inc"
