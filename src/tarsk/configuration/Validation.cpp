/*
 * Sets two macros that adapt the shared validation include to this twin.
 */
#include "tarsk/configuration/TarskConfiguration.h"

#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#include "tarsk/twin/Validation.inc"
