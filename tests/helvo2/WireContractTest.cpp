// The served method tables of the helvo2 dev board and stack and their model:
// peers call by index, so every entry's position is part of the wire
// contract. The two boards share most names at different positions.

#include <gtest/gtest.h>

#include "helvo2/Helvo2DevBoard.h"
#include "helvo2/Helvo2Model.h"
#include "helvo2/Helvo2Stack.h"
#include "support/MethodTables.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

WIRE_CONTRACT_TABLES(
    Helvo2MethodTables,
    MethodTable{"Helvo2DevBoard", methodNames<helvo2::Helvo2DevBoard>(),
                Names{"getDeviceTypeName", "getNumberOfChips", "configureOpalKelly", "resetFpga", "getModel",
                      "setFpgaHelvo2ModuleConfig", "inputInterfaceWriteRaw", "inputInterfaceWriteEvents",
                      "enableOutput", "getOutputEnableStatus", "outputRead", "otherInterfaceWriteEvents",
                      "calibrationDacWrite"}},
    MethodTable{
        "Helvo2Stack", methodNames<helvo2::Helvo2Stack>(),
        Names{"setNumberOfChips", "getDeviceTypeName", "getNumberOfChips", "configureOpalKelly", "resetFpga",
              "getModel", "setFpgaHelvo2ModuleConfig", "inputInterfaceWriteRaw", "inputInterfaceWriteEvents",
              "enableOutput", "getOutputEnableStatus", "outputRead", "gridBusWriteEvents"}},
    MethodTable{"Helvo2Model", methodNames<helvo2::Helvo2Model>(),
                Names{"reset", "getConfig", "setConfig", "getOutputEvents", "setSadcSamplePeriodMs",
                      "getSadcSamplePeriodMs", "getSadcValues", "getSadcValue", "getFiringRates",
                      "getFiringRate", "getErrorEvents", "clearErrorQueue"}});

}  // namespace
