#pragma once

// What the host sends to a tarsk chip and what the chip reports, and the
// chip's 64-bit event words. The chip time of sensor events, input-interface
// events and read-backs is kept in the records but not reflected: Python, JSON
// and the wire do not carry it.

#define TALVO_TWIN tarsk
#define TALVO_TWIN_REFLECTS_TIMESTAMP 0
#include "tarsk/twin/EventRecords.inc"
#undef TALVO_TWIN_REFLECTS_TIMESTAMP
#undef TALVO_TWIN
