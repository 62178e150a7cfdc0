/*
 * Pins down the outward forms of the input and output event records: printed text, equality,
 * reflected names, binary bytes and JSON. The text cases run from a parameter table; the other
 * forms are checked by plain tests on a few chosen records, some of them sent to bytes and back.
 * Records are built by position, so swapped fields would often still compile, and these tests are
 * where a changed field order shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

using testsupport::hex;

namespace tarsk2b::event {
namespace {

// The text is already produced when the table is built, so one case type serves records of
// different C++ types.
struct TextCase {
  std::string text;
  std::string expected;
};

class RecordTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(RecordTextTest, PrintsPrefixAndFieldsInTextOrder) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// Braces follow the record's field order, which need not be the printed order: Spike{3, 5, 7, 9,
// 100} holds y before x and prints x 9, y 7, whereas FilterDvsEvent{4, 3, true} prints x 4, y 3.
// Flags print as 1 or 0, and a weight of -128 must come out as a number, not as a character. The
// prefix may differ from the type name, as in ReadFilterMemValue.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTextTest,
    testing::Values(
        TextCase{Spike{}.toString(), "Spike event layer 0, feature 0, x 0, y 0, timestamp 0"},
        TextCase{Spike{3, 5, 7, 9, 100}.toString(),
                 "Spike event layer 3, feature 5, x 9, y 7, timestamp 100"},
        TextCase{InputInterfaceEvent{5, true}.toString(), "InputInterfaceEvent event value 5, msp 1"},
        TextCase{RegisterValue{12, 0, 14, 64}.toString(),
                 "RegisterValue event layer 12, type 0, index 14, data 64"},
        TextCase{NeuronValue{3, true, -2}.toString(),
                 "NeuronValue event monitorTag 3, kill 1, neuronState -2"},
        TextCase{WeightValue{0, false, -128}.toString(),
                 "WeightValue event monitorTag 0, kill 0, weight -128"},
        TextCase{BiasValue{31, false, -32768}.toString(),
                 "BiasValue event monitorTag 31, kill 0, bias -32768"},
        TextCase{DvsEvent{true, 1, 2, 4294967295u}.toString(),
                 "DvsEvent event p 1, x 2, y 1, timestamp 4294967295"},
        TextCase{ReadoutValue{4294967295u}.toString(), "ReadoutValue event value 4294967295"},
        TextCase{MemoryValue{1, 2, 3, 256, 511}.toString(),
                 "MemoryValue event dataSel 1, id 2, layer 3, address 256, data 511"},
        TextCase{FilterDvsEvent{4, 3, true}.toString(), "FilterDvsEvent event x 4, y 3, p 1"},
        TextCase{FilterValueCurrent{7}.toString(), "FilterValueCurrent event counterData 7"},
        TextCase{FilterValuePrevious{8}.toString(), "FilterValuePrevious event counterData 8"},
        TextCase{S2PMonitorEvent{9}.toString(), "S2PMonitorEvent event value 9"},
        TextCase{ContextSensitiveEvent{10}.toString(), "ContextSensitiveEvent event value 10"},
        TextCase{ReadFilterValue{}.toString(), "ReadFilterMemValue event x 0, y 0"},
        TextCase{WriteFilterValue{1, 2, 3}.toString(), "WriteFilterMemValue event x 1, y 2, data 3"},
        TextCase{WriteNeuronValue{}.toString(),
                 "WriteNeuronValue event layer 0, address 0, kill 0, neuronState 0"},
        TextCase{WriteNeuronValue{0, 4294967295u, false, 0}.toString(),
                 "WriteNeuronValue event layer 0, address 4294967295, kill 0, neuronState 0"},
        TextCase{WriteBiasValue{1, 2, true, -5}.toString(),
                 "WriteBiasValue event layer 1, address 2, kill 1, bias -5"},
        TextCase{WriteWeightValue{1, 2, false, -128}.toString(),
                 "WriteWeightValue event layer 1, address 2, kill 0, weight -128"},
        TextCase{ReadNeuronValue{1, 2, 3}.toString(),
                 "ReadNeuronValue event layer 1, address 2, monitorTag 3"},
        TextCase{ReadWeightValue{1, 2, 3}.toString(),
                 "ReadWeightValue event layer 1, address 2, monitorTag 3"},
        TextCase{ReadBiasValue{1, 2, 3}.toString(), "ReadBiasValue event layer 1, address 2, monitorTag 3"},
        TextCase{RouterEvent{2, 17, 5, 9}.toString(), "Router event layer 2, feature 17, x 9, y 5"},
        TextCase{RouterEvent{0, 1500, 0, 0}.toString(), "Router event layer 0, feature 1500, x 0, y 0"},
        TextCase{KillSensorPixel{5, 6}.toString(), "KillSensorPixel event x 6, y 5"},
        TextCase{ResetSensorPixel{5, 6}.toString(), "ResetSensorPixel event x 6, y 5"},
        TextCase{WriteRegisterValue{1, 2, 3, 4}.toString(),
                 "WriteRegisterValue event layer 1, type 2, index 3, data 4"},
        TextCase{ReadRegisterValue{1, 2, 3}.toString(), "ReadRegisterValue event layer 1, type 2, index 3"},
        TextCase{WriteMemoryValue{1, 2, 3, 1, 5, 6}.toString(),
                 "WriteMemoryValue event dataSel 1, id 2, layer 3, type 1, address 5, data 6"},
        TextCase{ReadMemoryValue{1, 2, 3, 1, 5}.toString(),
                 "ReadMemoryValue event dataSel 1, id 2, layer 3, type 1, address 5"}));

TEST(RecordEqualityTest, ComparesEveryFieldAndNothingElse) {
  EXPECT_TRUE(Spike{} == Spike{});
  // Only the timestamp differs. The inner parentheses keep the preprocessor from splitting the
  // macro argument at the commas inside the braces.
  EXPECT_FALSE((Spike{1, 2, 3, 4, 5} == Spike{1, 2, 3, 4, 6}));
  EXPECT_FALSE((WriteNeuronValue{0, 0, true, 0} == WriteNeuronValue{0, 0, false, 0}));
  EXPECT_FALSE((ReadBiasValue{0, 0, 1} == ReadBiasValue{0, 0, 2}));
  EXPECT_FALSE((ReadMemoryValue{0, 0, 0, 1, 0} == ReadMemoryValue{0, 0, 0, 2, 0}));
}

TEST(RecordReflectionTest, MethodsAreEqThenStr) {
  // The position in this tuple is checked too: a method registered ahead of these two would shift
  // both lookups.
  const auto& methods = ruvex::MetaFunctionHolder<NeuronValue>::memberFuncs;
  EXPECT_STREQ(std::get<0>(methods).name, "__eq__");
  EXPECT_STREQ(std::get<1>(methods).name, "__str__");
  EXPECT_EQ(ruvex::registeredName<OutputEvent>(), "tarsk2b::event::OutputEvent");
  EXPECT_EQ(ruvex::registeredName<InputEvent>(), "tarsk2b::event::InputEvent");
  EXPECT_EQ(std::string(typeName<RouterEvent>()), "tarsk2b::event::RouterEvent");
}

TEST(RecordBinaryFormTest, FieldsInTableOrderLittleEndian) {
  // The feature 0x105 takes two bytes, 05 01, and the timestamp 100 takes four, 64 00 00 00;
  // layer, y and x take one each. A feature above 255 makes a wrong width or byte order visible.
  EXPECT_EQ(ruvex::serializeToBuffer(Spike{3, 0x105, 7, 9, 100}), hex("03 05 01 07 09 64 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(RouterEvent{2, 0x105, 5, 9}), hex("02 05 01 05 09"));
  // A variant puts four bytes ahead of the record to say which alternative follows, 0 for
  // RouterEvent and 4 for NeuronValue below; the record's own bytes do not change.
  EXPECT_EQ(ruvex::serializeToBuffer(InputEvent{RouterEvent{2, 0x105, 5, 9}}),
            hex("00 00 00 00 02 05 01 05 09"));
  EXPECT_EQ(ruvex::serializeToBuffer(OutputEvent{NeuronValue{3, true, -2}}), hex("04 00 00 00 03 01 FE FF"));
}

TEST(RecordBinaryFormTest, VariantKeepsItsAlternativeAcrossTwinRecords) {
  // FilterValueCurrent and FilterValuePrevious both hold just a counter, so only the prefix can
  // tell them apart.
  const auto previous =
      testsupport::fromBinaryForm<OutputEvent>(ruvex::serializeToBuffer(OutputEvent{FilterValuePrevious{7}}));
  EXPECT_TRUE(std::holds_alternative<FilterValuePrevious>(previous));
  const auto readout =
      testsupport::fromBinaryForm<OutputEvent>(ruvex::serializeToBuffer(OutputEvent{ReadoutValue{7}}));
  EXPECT_TRUE(std::holds_alternative<ReadoutValue>(readout));
  const auto reset =
      testsupport::fromBinaryForm<InputEvent>(ruvex::serializeToBuffer(InputEvent{ResetSensorPixel{1, 2}}));
  EXPECT_TRUE((reset == InputEvent{ResetSensorPixel{1, 2}}));
  // A feature of 1500 survives the binary form, though it is too wide for the 10 bits an input
  // word gives it.
  const auto feature = testsupport::fromBinaryForm<InputEvent>(
      ruvex::serializeToBuffer(InputEvent{RouterEvent{0, 1500, 0, 0}}));
  EXPECT_TRUE((feature == InputEvent{RouterEvent{0, 1500, 0, 0}}));
}

TEST(RecordJsonTest, KeysAreReflectionNamesInTableOrder) {
  const std::string json = ruvex::saveStateToJSON(NeuronValue{3, true, -2});
  EXPECT_EQ(json,
            "{\n    \"value0\": {\n        \"monitor_tag\": 3,\n        \"kill\": true,\n"
            "        \"neuron_state\": -2\n    }\n}");
  // Starts with all fields zero or false, so each value compared below must have come from the
  // JSON. Keys are matched by name: they arrive in another order, and the unknown key extra is
  // ignored.
  WriteNeuronValue loaded;
  ruvex::loadStateFromJSON(
      loaded, R"({"value0": {"neuron_state": -7, "kill": true, "address": 9, "layer": 2, "extra": 1}})");
  EXPECT_TRUE((loaded == WriteNeuronValue{2, 9, true, -7}));
}

}  // namespace
}  // namespace tarsk2b::event
