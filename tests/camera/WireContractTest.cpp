// The served method tables of the cameras and their source node: peers call
// by index, so every entry's position is part of the wire contract.

#include <gtest/gtest.h>

#include "camera/inivation/Davis.h"
#include "camera/inivation/DvXplorer.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "support/MethodTables.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

WIRE_CONTRACT_TABLES(
    CameraMethodTables,
    MethodTable{"Davis", methodNames<camera::inivation::Davis>(), Names{"start", "stop", "getSourceNode"}},
    MethodTable{"DvXplorer", methodNames<camera::inivation::DvXplorer>(),
                Names{"start", "stop", "getSourceNode"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<camera::event::DvsEvent>>(),
                Names{"write", "addDestination"}},
    MethodTable{"EventCounter", methodNames<graph::nodes::EventCounterSink<camera::event::DvsEvent>>(),
                Names{"getCount", "getInputChannel"}});

}  // namespace
