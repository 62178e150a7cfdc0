/*
 * Compiles the shared codec source with tarsk as its twin.
 */
#include "tarsk/event/Events.h"

// Set again here because Events.h undefines it at its end.
#define TALVO_TWIN tarsk
#include "tarsk/twin/Codec.inc"
