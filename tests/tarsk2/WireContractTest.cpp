// The served method tables of the mother board with a tarsk2 daughter board
// and what it hands out: peers call by index, so every entry's position is
// part of the wire contract.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "motherboard/MotherBoard.h"
#include "support/MethodTables.h"
#include "tarsk2/Tarsk2Model.h"
#include "tarsk2/devkit/PlexaModule.h"
#include "tarsk2/devkit/Tarsk2DaughterBoard.h"

namespace {

using tarsk2::event::InputEvent;
using tarsk2::event::OutputEvent;
using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

// Each row compares the names a type serves, in order, with a literal list; an entry's index is
// its place from 0. In the Tarsk2DaughterBoard row readPower is 15: a method put in before initAdc
// would move it to 16, and a peer still calling 15 would reach measurePixelAnalogPower. New
// methods therefore belong at the end, and renaming, removing or swapping entries breaks the row
// too. Spelling counts as it stands, get_model beside initAdc. The node templates are listed by
// instantiation, so the counters for input and output events have a row each, with equal names.
WIRE_CONTRACT_TABLES(
    Tarsk2MethodTables,
    MethodTable{"MotherBoard", methodNames<motherBoard::MotherBoard<tarsk2::Tarsk2DaughterBoard>>(),
                Names{"program_fpga", "reset_fpga", "write_flash", "read_flash", "erase_flash",
                      "read_plexa_endpoint", "write_plexa_endpoint", "program_fpga_from_flash",
                      "start_reader_writer", "stop_reader_writer", "read_write", "get_daughter_board"}},
    MethodTable{
        "Tarsk2DaughterBoard", methodNames<tarsk2::Tarsk2DaughterBoard>(),
        Names{"get_model", "get_model_sink_node", "get_model_source_node", "get_io_module", "set_vdd_io",
              "set_vdd_ram", "set_vdd_logic", "set_vdd_pixel_digital", "set_vdd_pixel_analog", "initAdc",
              "measureIoPower", "measureRamPower", "measureLogicPower", "measurePixelDigitalPower",
              "measurePixelAnalogPower", "readPower"}},
    MethodTable{"Tarsk2Model", methodNames<tarsk2::Tarsk2Model>(),
                Names{"read", "write", "apply_configuration", "get_source_node", "get_sink_node"}},
    // The tarsk2b test board's module table, but for the name at 2.
    MethodTable{"DaughterBoardPlexaModule", methodNames<tarsk2::PlexaModule>(),
                Names{"read",
                      "write",
                      "write_config",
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
