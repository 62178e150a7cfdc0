// The served method tables of the morvic dev kit and what it hands out: peers
// call by index, so every entry's position is part of the wire contract. The
// dev kit and its chip module differ from the tarsk ones in places (the
// monitor requests, "reset_registers" at 5), which is what these pin.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "morvic/MorvicModel.h"
#include "morvic/devkit/MorvicDevKit.h"
#include "morvic/devkit/PlexaModule.h"
#include "support/MethodTables.h"

namespace {

using morvic::event::InputEvent;
using morvic::event::OutputEvent;
using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

WIRE_CONTRACT_TABLES(
    MorvicMethodTables,
    MethodTable{"MorvicDevKit", methodNames<morvicDevKit::MorvicDevKit>(),
                Names{"get_model",         "getModelSinkNode", "getModelSourceNode",  "getReaderWriter",
                      "startReaderWriter", "stopReaderWriter", "readWrite",           "measureRamVoltage",
                      "measureRamCurrent", "measureRamPower",  "measureLogicVoltage", "measureLogicCurrent",
                      "measureLogicPower", "measureIoVoltage", "measureIoCurrent",    "measureIoPower",
                      "readMeasurements",  "get_io_module",    "getCluster",          "getAtisModule"}},
    MethodTable{"MorvicModel", methodNames<morvic::MorvicModel>(),
                Names{"read", "write", "apply_configuration", "getSourceNode", "getSinkNode"}},
    MethodTable{"DevKitPlexaModule", methodNames<morvicDevKit::PlexaModule>(),
                Names{"read", "write", "write_config", "assert_reset", "pulseReadoutClk", "reset_registers",
                      "deassert_reset"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<OutputEvent>>(),
                Names{"write", "addDestination"}},
    MethodTable{"SinkNode", methodNames<graph::nodes::BasicSinkNode<InputEvent>>(),
                Names{"getEventBuf", "getInputNode"}},
    MethodTable{"OutputEventCounter", methodNames<graph::nodes::EventCounterSink<OutputEvent>>(),
                Names{"getCount", "getInputChannel"}},
    MethodTable{"InputEventCounter", methodNames<graph::nodes::EventCounterSink<InputEvent>>(),
                Names{"getCount", "getInputChannel"}});

}  // namespace
