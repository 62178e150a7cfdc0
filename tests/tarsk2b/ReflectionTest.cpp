// The reflection tables of the tarsk2b records are what the Python classes,
// JSON keys, binary forms and remote member indices are generated from: every
// member under its reflection name, in reflection order.

#include <gtest/gtest.h>

#include <string>

#include "ruvex/Meta.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace {

// Joins the names in a type's reflection table with single spaces, in table order. This may differ
// from the order in which the fields are set in an initialiser: DvsLayerDestination is built as
// {true, 3} but lists layer before enable. A type whose table is empty gives an empty string.
template <class T>
std::string memberNames() {
  std::string names;
  // The lambda is generic because each entry of the table can have a type of its own. It captures
  // the string by reference so that the names add up across the calls.
  ruvex::forEach(ruvex::MetaHolder<T>::members, [&names](const auto& member) {
    // The separator goes in front of a name, and only once something has been collected, so the
    // result has no space at either end and can be compared exactly.
    names += names.empty() ? "" : " ";
    names += member.name;
  });
  return names;
}

// A type cannot be passed as a run-time test parameter, so each case carries the string already
// computed by memberNames for its type, and the test body needs no template. The type text is only
// a label: it becomes the suffix of the test's name and must be unique within its group, and
// nothing ties it to the template argument beside it.
struct NamesCase {
  const char* type;
  std::string names;
  const char* expected;
};

class ReflectionNamesTest : public testing::TestWithParam<NamesCase> {};

// The left side is a std::string, so this compares characters rather than pointers. A renamed,
// added, removed or moved member changes the text and fails the case for that type alone.
TEST_P(ReflectionNamesTest, MembersInReflectionOrder) { EXPECT_EQ(GetParam().names, GetParam().expected); }

namespace e = tarsk2b::event;
namespace c = tarsk2b::configuration;

// Similar events differ in small ways that are easy to lose in an edit. Most records that carry
// coordinates list y before x, but the filter events list x first. Write events for neurons,
// weights and biases have kill and the value where the matching read events have monitor_tag.
// WriteMemoryValue and ReadMemoryValue carry a type between layer and address, while MemoryValue
// goes straight from layer to address.
INSTANTIATE_TEST_SUITE_P(
    Events, ReflectionNamesTest,
    testing::Values(
        NamesCase{"Spike", memberNames<e::Spike>(), "layer feature y x timestamp"},
        NamesCase{"DvsEvent", memberNames<e::DvsEvent>(), "p y x timestamp"},
        NamesCase{"InputInterfaceEvent", memberNames<e::InputInterfaceEvent>(), "value msp"},
        NamesCase{"S2PMonitorEvent", memberNames<e::S2PMonitorEvent>(), "value"},
        NamesCase{"NeuronValue", memberNames<e::NeuronValue>(), "monitor_tag kill neuron_state"},
        NamesCase{"BiasValue", memberNames<e::BiasValue>(), "monitor_tag kill bias"},
        NamesCase{"WeightValue", memberNames<e::WeightValue>(), "monitor_tag kill weight"},
        NamesCase{"RegisterValue", memberNames<e::RegisterValue>(), "layer type index data"},
        NamesCase{"MemoryValue", memberNames<e::MemoryValue>(), "dataSel id layer address data"},
        NamesCase{"ReadoutValue", memberNames<e::ReadoutValue>(), "value"},
        NamesCase{"ContextSensitiveEvent", memberNames<e::ContextSensitiveEvent>(), "value"},
        NamesCase{"FilterDvsEvent", memberNames<e::FilterDvsEvent>(), "x y p"},
        NamesCase{"FilterValueCurrent", memberNames<e::FilterValueCurrent>(), "counterData"},
        NamesCase{"FilterValuePrevious", memberNames<e::FilterValuePrevious>(), "counterData"},
        NamesCase{"RouterEvent", memberNames<e::RouterEvent>(), "layer feature y x"},
        NamesCase{"KillSensorPixel", memberNames<e::KillSensorPixel>(), "y x"},
        NamesCase{"ResetSensorPixel", memberNames<e::ResetSensorPixel>(), "y x"},
        NamesCase{"WriteNeuronValue", memberNames<e::WriteNeuronValue>(), "layer address kill neuron_state"},
        NamesCase{"ReadNeuronValue", memberNames<e::ReadNeuronValue>(), "layer address monitor_tag"},
        NamesCase{"WriteWeightValue", memberNames<e::WriteWeightValue>(), "layer address kill weight"},
        NamesCase{"ReadWeightValue", memberNames<e::ReadWeightValue>(), "layer address monitor_tag"},
        NamesCase{"WriteBiasValue", memberNames<e::WriteBiasValue>(), "layer address kill bias"},
        NamesCase{"ReadBiasValue", memberNames<e::ReadBiasValue>(), "layer address monitor_tag"},
        NamesCase{"WriteRegisterValue", memberNames<e::WriteRegisterValue>(), "layer type index data"},
        NamesCase{"ReadRegisterValue", memberNames<e::ReadRegisterValue>(), "layer type index"},
        NamesCase{"WriteMemoryValue", memberNames<e::WriteMemoryValue>(),
                  "dataSel id layer type address data"},
        NamesCase{"ReadMemoryValue", memberNames<e::ReadMemoryValue>(), "dataSel id layer type address"},
        NamesCase{"WriteFilterValue", memberNames<e::WriteFilterValue>(), "x y data"},
        NamesCase{"ReadFilterValue", memberNames<e::ReadFilterValue>(), "x y"}),
    [](const auto& info) { return std::string(info.param.type); });

// Adjacent string literals are joined by the compiler, so each piece but the last must end in a
// space or two names would run together. The spelling threashold is the name in the table and has
// to be matched as it stands. DebugConfig lists four members and leaves out its filter, although
// DvsFilterDebugConfig has a table of its own.
INSTANTIATE_TEST_SUITE_P(
    Configuration, ReflectionNamesTest,
    testing::Values(
        NamesCase{"TarskConfiguration", memberNames<c::TarskConfiguration>(),
                  "cnnLayers dvsLayer dvsFilter readout factoryConfig debugConfig"},
        NamesCase{"CnnLayerConfig", memberNames<c::CnnLayerConfig>(),
                  "destinations returnToZero leakEnable thresholdHigh thresholdLow monitorEnable dimensions "
                  "weights "
                  "weightsKillBit biases biasesKillBit neuronsInitialValue neuronsValueKillBit"},
        NamesCase{"CnnLayerDestination", memberNames<c::CnnLayerDestination>(),
                  "layer enable featureShift pooling"},
        NamesCase{"CnnLayerDimensions", memberNames<c::CnnLayerDimensions>(),
                  "padding stride kernelSize inputShape outputShape"},
        NamesCase{"IOShape", memberNames<c::IOShape>(), "featureCount size"},
        NamesCase{
            "DvsLayerConfig", memberNames<c::DvsLayerConfig>(),
            "monitorSensorEnable monitorEnable destinations mirrorDiagonal merge onChannel offChannel origin "
            "pooling cut mirror passSensorEvents"},
        NamesCase{"DvsLayerDestination", memberNames<c::DvsLayerDestination>(), "layer enable"},
        NamesCase{"DvsFilterConfig", memberNames<c::DvsFilterConfig>(), "filterBypass threashold filterSize"},
        NamesCase{
            "ReadoutConfig", memberNames<c::ReadoutConfig>(),
            "threshold lowPassFilterDisable lowPassFilter32Not16 inputAddressInterpretation bypassEnable "
            "p2sInputSelection"},
        NamesCase{"FactoryConfig", memberNames<c::FactoryConfig>(),
                  "cnnLayers neurons outDataRequestDelay monitorInputEnable s2pMonitorEnable "
                  "delayHandshakeToDecoder "
                  "decoderDelay outNumChannels concatEnable ioPinPullDownEnable ioTestPinPullDownEnable dvs "
                  "filter"},
        NamesCase{"CnnLayerFactoryConfig", memberNames<c::CnnLayerFactoryConfig>(),
                  "enableKernelSkipMemoryCell enableLeakSkipMemoryCell enableNeuronSkipMemoryDefect kernel "
                  "leak neuron"},
        NamesCase{"TimingControlSRAM", memberNames<c::TimingControlSRAM>(),
                  "clockPulse clockSetup macroRead"},
        NamesCase{"NeuronConfig", memberNames<c::NeuronConfig>(), "clockDelay resetDelay"},
        NamesCase{"DvsCoreFactoryConfig", memberNames<c::DvsCoreFactoryConfig>(),
                  "sensorConfigTiming currentControlP3 currentControlP4 currentControlP5 currentControlP6 "
                  "currentControlP7 currentOut1 currentOut2 currentOut3 currentOut4"},
        NamesCase{"DvsFilterFactoryConfig", memberNames<c::DvsFilterFactoryConfig>(),
                  "clkPulseTiming readDataReadyTiming clkSetupTiming filterClkEnable"},
        NamesCase{"DebugConfig", memberNames<c::DebugConfig>(), "dvs inputInterface cnnLayersConfig readout"},
        NamesCase{
            "DvsDebugConfig", memberNames<c::DvsDebugConfig>(),
            "scanChainEnable testEnable sensorEnableStartup1 sensorEnableStartup2 sensorPulse sensorSelPulse "
            "digSensorTest"},
        NamesCase{"IIDebugConfig", memberNames<c::IIDebugConfig>(),
                  "inInterfaceScanChainEnable routerScanChainEnable"},
        NamesCase{
            "CnnLayerDebugConfig", memberNames<c::CnnLayerDebugConfig>(),
            "kernelScanEn decoderScanEn leakScanEn neuronScanEn kernelBistReadTiming leakBistReadTiming "
            "neuronBistReadTiming"},
        NamesCase{"ReadoutDebugConfig", memberNames<c::ReadoutDebugConfig>(), "readoutScanEn"},
        NamesCase{"DvsFilterDebugConfig", memberNames<c::DvsFilterDebugConfig>(),
                  "monitorEnable monitorTag"}),
    [](const auto& info) { return std::string(info.param.type); });

// The position of an alternative is the number written in front of an event's fields in the binary
// form, so inserting or moving a type in the middle renumbers those after it. The sizes catch
// additions and removals, and the sampled positions catch shifts. They are samples, so a swap
// between two unsampled positions would not be noticed here.
TEST(ReflectionTest, VariantAlternativesInWireOrder) {
  EXPECT_EQ(std::variant_size_v<e::OutputEvent>, 14u);
  // Sixteen alternatives make 0 to 15 the valid indices of an input event, so 16 is the first that
  // a decoder has to refuse.
  EXPECT_EQ(std::variant_size_v<e::InputEvent>, 16u);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // argument at the commas inside the template arguments.
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<10, e::OutputEvent>, e::ContextSensitiveEvent>));
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<13, e::OutputEvent>, e::FilterValuePrevious>));
  // DvsEvent is at index 1 here, and the wire form tests expect the same index in the output
  // variant, which makes the bytes of a sensor event identical in both directions.
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<1, e::InputEvent>, e::DvsEvent>));
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<13, e::InputEvent>, e::ReadMemoryValue>));
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<15, e::InputEvent>, e::ReadFilterValue>));
}

}  // namespace
