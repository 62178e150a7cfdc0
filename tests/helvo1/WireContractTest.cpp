// The served method tables of the helvo1 model and what it hands out: peers
// call by index, so every entry's position is part of the wire contract.

#include <gtest/gtest.h>

#include "graph/nodes/BasicSourceNode.h"
#include "helvo1/Helvo1FpgaSpikeGen.h"
#include "helvo1/Helvo1Interface.h"
#include "helvo1/Helvo1Model.h"
#include "helvo1/Helvo1PoissonGen.h"
#include "support/MethodTables.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

// Compares the method names served for five classes with literal lists, in order. Each row holds a
// label, the names taken from the class itself and the names expected of it. An entry's place in
// its list stands for the number a peer sends, so getSourceNode has to stay seventh in the model's
// table. Renaming, removing or inserting a method before others breaks the match, while one added
// at the end still needs its name added to the list here.
WIRE_CONTRACT_TABLES(
    Helvo1MethodTables,
    MethodTable{"Helvo1Model", methodNames<helvo1::Helvo1Model>(),
                Names{"getConfiguration", "applyConfiguration", "applyConfigurationByChip",
                      "applyConfigurationByCore", "updateSingleParameter", "updateParameterGroup",
                      "getSourceNode", "getHelvo1Api", "getPoissonGen", "getFpgaSpikeGen"}},
    MethodTable{"Helvo1Interface", methodNames<helvo1::Helvo1Interface>(),
                Names{"monitorNeuron", "resetTimestamp", "reset_tau_1", "reset_tau_2", "set_tau_2"}},
    MethodTable{"Helvo1PoissonGen", methodNames<helvo1::Helvo1PoissonGen>(),
                Names{"getModuleType", "writePoissonRateHz", "writePoissonRatesHz", "getPoissonRateHz",
                      "getPoissonRatesHz", "start", "stop", "isRunning", "setChipId"}},
    MethodTable{"Helvo1FpgaSpikeGen", methodNames<helvo1::Helvo1FpgaSpikeGen>(),
                Names{"preloadStimulus", "start", "stop", "isRunning", "setRepeatMode", "getRepeatMode",
                      "setIsi", "getIsi", "setIsiMultiplier", "getIsiMultiplier", "setBaseAddr",
                      "getBaseAddr", "setStimCount", "getStimCount", "setVariableIsiMode", "getModuleType"}},
    MethodTable{"SourceNode", methodNames<graph::nodes::BasicSourceNode<helvo1::Helvo1Event>>(),
                Names{"write", "addDestination"}});

}  // namespace
