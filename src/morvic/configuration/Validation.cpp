/*
 * Builds the shared tarsk validation for the morvic configuration type.
 */
#include "morvic/configuration/MorvicConfiguration.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#include "tarsk/twin/Validation.inc"
