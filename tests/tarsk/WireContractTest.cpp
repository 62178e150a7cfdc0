// The served method tables of the tarsk dev kit, the Opal Kelly test-board
// driver and what they hand out: peers call by index, so every entry's
// position is part of the wire contract.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "support/MethodTables.h"
#include "tarsk/TarskModel.h"
#include "tarsk/devkit/PlexaModule.h"
#include "tarsk/devkit/TarskDevKit.h"
#include "tarsk/devkit/TarskDevKitWrapper.h"
#include "tarsk/devkit/TestboardDriver.h"

namespace {

using tarsk::event::InputEvent;
using tarsk::event::OutputEvent;
using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

// Pairs the method names a served type has registered, read through methodNames<T>(), with the
// list expected for it, one MethodTable row per type. A name's place in its list is its call
// index, so inserting, removing or swapping an entry moves the ones behind it and the row no
// longer matches. In the TarskModel row, for example, "read" is 0 and "getSinkNode" is 4. A
// repeated name keeps both of its places, because an index and not a name picks the method.
// EventCounterSink has two rows with equal lists, since its output and input instantiations are
// separate types that register separately.
WIRE_CONTRACT_TABLES(
    TarskMethodTables,
    MethodTable{"TarskDevKit", methodNames<tarskDevKit::TarskDevKit>(),
                Names{"get_model", "getModelSinkNode", "getModelSourceNode", "get_board_wrapper",
                      "get_reader_writer", "get_cluster", "get_atisModule", "start_reader_writer",
                      "stop_reader_writer", "read_write", "get_io_module"}},
    MethodTable{"TarskModel", methodNames<tarsk::TarskModel>(),
                Names{"read", "write", "apply_configuration", "getSourceNode", "getSinkNode"}},
    MethodTable{"DevKitPlexaModule", methodNames<tarskDevKit::PlexaModule>(),
                Names{"read", "write", "write_config", "assert_reset", "pulseReadoutClk", "deassert_reset"}},
    MethodTable{"TarskDevKitWrapper", methodNames<tarskDevKit::TarskDevKitWrapper>(),
                Names{"program_fpga", "reset_fpga", "read_plexa_endpoint", "write_plexa_endpoint",
                      "set_fx3_led", "program_fpga_from_flash"}},
    // "readWrite" stands at 8 and 21; "resetRegisters" is 22 and last.
    MethodTable{"TestboardDriver", methodNames<tarskDevKit::TestboardDriver<>>(),
                Names{"startDvsPlot",  "read",       "write",           "writeConfig", "getAdc",
                      "getDac",        "configure",  "sendReset",       "readWrite",   "setConfig",
                      "pulseReadout",  "enableBist", "disableBist",     "startBist",   "pulseBias",
                      "openDavis",     "closeDavis", "writeBistConfig", "writeRoute",  "assertReset",
                      "deassertReset", "readWrite",  "resetRegisters"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<OutputEvent>>(),
                Names{"write", "addDestination"}},
    MethodTable{"SinkNode", methodNames<graph::nodes::BasicSinkNode<InputEvent>>(),
                Names{"getEventBuf", "getInputNode"}},
    MethodTable{"OutputEventCounter", methodNames<graph::nodes::EventCounterSink<OutputEvent>>(),
                Names{"getCount", "getInputChannel"}},
    MethodTable{"InputEventCounter", methodNames<graph::nodes::EventCounterSink<InputEvent>>(),
                Names{"getCount", "getInputChannel"}});

}  // namespace
