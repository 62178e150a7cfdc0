/*
 * Builds the shared tarsk event codec for the morvic types.
 */
#include "morvic/event/Events.h"

#define TALVO_TWIN morvic
#include "tarsk/twin/Codec.inc"
