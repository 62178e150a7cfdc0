#pragma once

// Everything that can be set on one morvic chip. The chip is of the tarsk
// design: the records are those of tarsk, as types of their own.

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#include "tarsk/twin/ConfigurationRecords.inc"
#undef TALVO_TWIN_CONFIGURATION
#undef TALVO_TWIN
