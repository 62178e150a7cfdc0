// The reflection tables of the helvo1 types are what Python names, JSON keys,
// binary forms and wire indices come from: members and methods under their
// reflection names, in reflection order.

#include <gtest/gtest.h>

#include <string>

#include "helvo1/Helvo1Model.h"
#include "ruvex/Meta.h"

namespace {

// Joins the names held in a type's reflection table into one line of text and compares it with a
// literal, so a renamed, missing, added or moved entry fails a test. The member and method helpers
// read static tables and need no object, which lets device classes be checked without a board. The
// cases are split into plain records and device-side classes, and a last test covers the names
// under which whole types are registered.
template <class Tuple>
std::string names(const Tuple& entries) {
  std::string text;
  ruvex::forEach(entries, [&text](const auto& entry) {
    // The separator goes before each entry but the first, so the text has no trailing space to
    // upset the comparison.
    text += text.empty() ? "" : " ";
    text += entry.name;
  });
  return text;
}

template <class T>
std::string members() {
  return names(ruvex::MetaHolder<T>::members);
}

template <class T>
std::string methods() {
  return names(ruvex::MetaFunctionHolder<T>::memberFuncs);
}

// The type text is only a label for the reader and is never compared. The names are an owned
// string because the helpers return a temporary.
struct NamesCase {
  const char* type;
  std::string names;
  const char* expected;
};

class Helvo1ReflectionTest : public testing::TestWithParam<NamesCase> {};

TEST_P(Helvo1ReflectionTest, InReflectionOrder) { EXPECT_EQ(GetParam().names, GetParam().expected); }

using namespace helvo1;

// This order is not that of the constructors. Helvo1ParameterGroup is built from chip and then
// core, but lists coreId before chipId, and a Spike is built from its chip first but lists its
// timestamp first. Reordering an entry to match a constructor would change the binary form.
INSTANTIATE_TEST_SUITE_P(
    Records, Helvo1ReflectionTest,
    testing::Values(
        NamesCase{"Synapse", members<Helvo1Synapse>(), "synType listenNeuronId listenCoreId"},
        NamesCase{"Destination", members<Helvo1Destination>(),
                  "targetChipId inUse virtualCoreId coreMask sx sy dx dy"},
        NamesCase{"Neuron", members<Helvo1Neuron>(), "chipId coreId neuronId synapses destinations"},
        NamesCase{"Spike", members<Spike>(), "timestamp neuronId coreId chipId"},
        NamesCase{"TimestampWrapEvent", members<TimestampWrapEvent>(), "timestamp"},
        NamesCase{"Parameter", members<Helvo1Parameter>(), "paramName coarseValue fineValue type"},
        NamesCase{"ParameterGroup", members<Helvo1ParameterGroup>(), "paramMap coreId chipId"},
        NamesCase{"ParameterGroupMethods", methods<Helvo1ParameterGroup>(),
                  "getParameterByName getCoreId getChipId getLinearParameter"},
        NamesCase{"Core", members<Helvo1Core>(), "chipId coreId neurons parameterGroup"},
        NamesCase{"Chip", members<Helvo1Chip>(), "cores chipId"},
        NamesCase{"Configuration", members<Helvo1Configuration>(), "chips"},
        NamesCase{"FpgaSpikeEvent", members<FpgaSpikeEvent>(), "coreMask neuronId targetChip isi"}));

// Names are compared letter by letter, so reset_tau_1 must keep its underscores even though the
// wrapper's method is resetTau1. Position matters as much: getModuleType comes first in the
// Poisson generator and last in the spike generator. A method added in the middle would move those
// after it.
INSTANTIATE_TEST_SUITE_P(
    DeviceSide, Helvo1ReflectionTest,
    testing::Values(
        NamesCase{"Model", methods<Helvo1Model>(),
                  "getConfiguration applyConfiguration applyConfigurationByChip applyConfigurationByCore "
                  "updateSingleParameter updateParameterGroup getSourceNode getHelvo1Api getPoissonGen "
                  "getFpgaSpikeGen"},
        NamesCase{"Interface", methods<Helvo1Interface>(),
                  "monitorNeuron resetTimestamp reset_tau_1 reset_tau_2 set_tau_2"},
        NamesCase{
            "PoissonGen", methods<Helvo1PoissonGen>(),
            "getModuleType writePoissonRateHz writePoissonRatesHz getPoissonRateHz getPoissonRatesHz start "
            "stop isRunning setChipId"},
        NamesCase{
            "FpgaSpikeGen", methods<Helvo1FpgaSpikeGen>(),
            "preloadStimulus start stop isRunning setRepeatMode getRepeatMode setIsi getIsi setIsiMultiplier "
            "getIsiMultiplier setBaseAddr getBaseAddr setStimCount getStimCount setVariableIsiMode "
            "getModuleType"},
        NamesCase{"SourceNode", methods<graph::nodes::BasicSourceNode<Helvo1Event>>(),
                  "write addDestination"}));

// The variant and the model are registered under their qualified C++ names, whereas the source
// node template has a flattened name with underscores in place of the template brackets.
TEST(Helvo1RegisteredNames, NameTheEventVariantAndTheModel) {
  EXPECT_EQ(ruvex::registeredName<Helvo1Event>(), "helvo1::Helvo1Event");
  EXPECT_EQ(ruvex::registeredName<Helvo1Model>(), "helvo1::Helvo1Model");
  EXPECT_EQ(ruvex::registeredName<graph::nodes::BasicSourceNode<Helvo1Event>>(),
            "BasicSourceNode_helvo1_helvo1_event");
}

}  // namespace
