// The served method tables of the mother board with a zephin daughter board
// and what it hands out: peers call by index, so every entry's position is
// part of the wire contract.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "motherboard/MotherBoard.h"
#include "support/MethodTables.h"
#include "zephin/NeuronStateSinkNode.h"
#include "zephin/ZephinModel.h"
#include "zephin/devkit/PlexaModule.h"
#include "zephin/devkit/ZephinDaughterBoard.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;
using zephin::event::InputEvent;
using zephin::event::OutputEvent;

// Sets the method names that each served class registers beside a list written out by hand, in
// order, so that a moved, renamed or removed entry shows up as a difference. A position has
// meaning only within its own table: counting from zero, "write" is 2 in ZephinModel, 1 in
// DaughterBoardPlexaModule and 0 in SourceNode. Putting a new name ahead of "write" in ZephinModel
// would shift it to 3, and a peer still calling 2 would reach another method; a name added at the
// end shifts nothing. The class templates are listed through one instantiation each, such as the
// source node of output events.
WIRE_CONTRACT_TABLES(
    ZephinMethodTables,
    MethodTable{"MotherBoard", methodNames<motherBoard::MotherBoard<zephin::ZephinDaughterBoard>>(),
                Names{"program_fpga", "reset_fpga", "write_flash", "read_flash", "erase_flash",
                      "read_plexa_endpoint", "write_plexa_endpoint", "program_fpga_from_flash",
                      "start_reader_writer", "stop_reader_writer", "read_write", "get_daughter_board"}},
    MethodTable{"ZephinDaughterBoard", methodNames<zephin::ZephinDaughterBoard>(),
                Names{"getModel", "getModelSinkNode", "getModelSourceNode", "getIoModule", "initAdc",
                      "measureIoPower", "measureCorePower", "readPower"}},
    MethodTable{"ZephinModel", methodNames<zephin::ZephinModel>(),
                Names{"applyConfiguration", "getConfiguration", "write", "getSourceNode", "getSinkNode"}},
    MethodTable{"DaughterBoardPlexaModule", methodNames<zephin::PlexaModule>(),
                Names{"read", "write", "writeSpiRaw", "assertReset", "deassertReset", "writeConfig",
                      "checkCommunication"}},
    MethodTable{
        "NeuronStateSinkNode", methodNames<zephin::NeuronStateSinkNode>(),
        Names{"reset", "setConfiguration", "getReservoirVMem", "getReservoirISyn", "getReservoirISyn2",
              "getReservoirSpike", "getOutputVMem", "getOutputSpike", "getInputChannel"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<OutputEvent>>(),
                Names{"write", "addDestination"}},
    MethodTable{"SinkNode", methodNames<graph::nodes::BasicSinkNode<InputEvent>>(),
                Names{"getEventBuf", "getInputNode"}});

}  // namespace
