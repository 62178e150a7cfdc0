// The served method tables of the tarsk2b test board and what it hands out:
// peers call by index, so every entry's position is part of the wire
// contract.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "support/MethodTables.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/testboard/PlexaModule.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;
using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

// Each entry sets the names read from a type's method table against a written list, and a name's
// place in the list, counted from zero, is its call index. The same name can have different
// indices: write is 1 in Tarsk2bModel and PlexaModule but 0 in the source node. Adding a method at
// the end leaves existing indices alone, while inserting, removing or sorting shifts every later
// one; a method put before setVddIo, now 10, would move all five voltage setters. The source node
// is instantiated for output events and the sink node for input events, whereas the counter is
// checked for both and must show the same table.
WIRE_CONTRACT_TABLES(
    Tarsk2bMethodTables,
    MethodTable{
        "Tarsk2bTestboard", methodNames<tarsk2bTestboard::Tarsk2bTestboard>(),
        Names{"getModel", "getModelSinkNode", "getModelSourceNode", "getReaderWriter", "startReaderWriter",
              "stopReaderWriter", "readWrite", "getIoModule", "getStopWatch", "getDac", "setVddIo",
              "setVddRam", "setVddLogic", "setVddPixelDigital", "setVddPixelAnalog"}},
    MethodTable{"Tarsk2bModel", methodNames<tarsk2b::Tarsk2bModel>(),
                Names{"read", "write", "applyConfiguration", "getSourceNode", "getSinkNode"}},
    MethodTable{"TestboardPlexaModule", methodNames<tarsk2bTestboard::PlexaModule>(),
                Names{"read",
                      "write",
                      "writeConfig",
                      "resetAll",
                      "resetLogic",
                      "disableDvs",
                      "enableDvs",
                      "resetRegisters",
                      "powerOn",
                      "setAverageClkRate",
                      "pulseAverageClk",
                      "setAverageClk",
                      "setBiasClkRate",
                      "pulseBiasClk",
                      "setBiasClk",
                      "setInOutInterfaceClkRate",
                      "pulseInOutInterfaceClk",
                      "setInOutInterfaceClk",
                      "setTimestamperTimeUnit",
                      "setTimestamperEnable"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<OutputEvent>>(),
                Names{"write", "addDestination"}},
    MethodTable{"SinkNode", methodNames<graph::nodes::BasicSinkNode<InputEvent>>(),
                Names{"getEventBuf", "getInputNode"}},
    MethodTable{"OutputEventCounter", methodNames<graph::nodes::EventCounterSink<OutputEvent>>(),
                Names{"getCount", "getInputChannel"}},
    MethodTable{"InputEventCounter", methodNames<graph::nodes::EventCounterSink<InputEvent>>(),
                Names{"getCount", "getInputChannel"}});

}  // namespace
