#pragma once

// The events of a morvic chip: those of the tarsk design, as types of their
// own, whose sensor events, input-interface events and read-backs show their
// chip time in Python, in JSON and on the wire.

#define TALVO_TWIN morvic
#define TALVO_TWIN_REFLECTS_TIMESTAMP 1
#include "tarsk/twin/EventRecords.inc"
#undef TALVO_TWIN_REFLECTS_TIMESTAMP
#undef TALVO_TWIN
