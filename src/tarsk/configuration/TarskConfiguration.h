#pragma once

// Everything that can be set on one tarsk chip: nine CNN layers, the sensor
// layer, the readout, and the factory and debug settings.

#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#include "tarsk/twin/ConfigurationRecords.inc"
#undef TALVO_TWIN_CONFIGURATION
#undef TALVO_TWIN
