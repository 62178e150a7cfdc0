// The served method tables of the plexa modules and I2C chip drivers that the
// boards hand out (or that a store holds on its own): peers call by index, so
// every entry's position is part of the wire contract.

#include <gtest/gtest.h>

#include "plexa/Adc.h"
#include "plexa/Ads1119.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/Ina226.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "support/MethodTables.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

// Each row pairs the names that methodNames reads from a type with a literal list, and the
// position in that list is the index a peer sends. In the Adc row "start" is index 4; a method put
// in before it would move it to 5, and a peer that still sends 4 would reach the newcomer.
// Appending at the end keeps the existing indexes. An index means something only together with its
// type: "read" is 3 for Cluster, 1 for AtisModule, 11 for Dac7678 and 12 for Ina226. Change a list
// only together with the peers that call by these numbers.
WIRE_CONTRACT_TABLES(
    PlexaMethodTables,
    MethodTable{"Adc", methodNames<plexa::modules::adc::Adc>(),
                Names{"set_sample_rate", "get_sample_rate", "update_sample_rate", "get_samples", "start",
                      "stop", "reset", "single_shot"}},
    MethodTable{"Dac", methodNames<plexa::modules::dac::Dac>(),
                Names{"set_channel_value", "set_channel_values", "get_channel_values",
                      "update_channel_values", "reset"}},
    MethodTable{"Cluster", methodNames<plexa::modules::cluster::Cluster>(),
                Names{"start", "sendEvent", "sendConfig", "read"}},
    MethodTable{"AtisModule", methodNames<plexa::modules::atismodule::AtisModule>(),
                Names{"sendConfig", "read"}},
    MethodTable{"StopWatch", methodNames<plexa::timestamp::StopWatch>(),
                Names{"reset", "setEnableValue", "setBasePeriod"}},
    MethodTable{"Dac7678", methodNames<plexa::dac::dac7678::Dac7678>(),
                Names{"reset", "writeRegister", "issueReadRegister", "writeChannel", "writeAllChannels",
                      "updateChannel", "updateAllChannels", "writeSingleChannelAndUpdate",
                      "writeAllChannelsAndUpdate", "writeSingleChannelAndUpdateAll",
                      "setInternalReferenceEnable", "read"}},
    MethodTable{"Ads1119", methodNames<plexa::adc::ads1119::Ads1119>(),
                Names{"reset", "startConversion", "powerDown", "configure", "setChannelConfiguration",
                      "issueReadRegister", "issueReadData", "read", "getCurConfig"}},
    MethodTable{"Ina226", methodNames<plexa::monitor::ina226::Ina226>(),
                Names{"reset", "powerDown", "powerUp", "configure", "calibrate",
                      "calibrateForMaximumAccuracy", "writeRegister", "issueReadRegister",
                      "issueReadShuntVoltage", "issueReadBusVoltage", "issueReadCurrent", "issueReadPower",
                      "read", "getCurrentMeasurementAccuracy", "getPowerMeasurementAccuracy"}},
    // Reached by reference from every board, but serves nothing.
    MethodTable{"PlexaReaderWriter", methodNames<plexa::PlexaReaderWriter>(), Names{}});

}  // namespace
