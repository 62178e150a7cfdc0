/*
 * Compiles the shared translation source for tarsk and its configuration type.
 */
#include "tarsk/event/Translation.h"

// Translation.h undefines both macros after use, so both are set again.
#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#include "tarsk/twin/Translation.inc"
