// morvic against tarsk: the same design under other names, whose sensor,
// input-interface and read-back records reflect their chip time. Everything
// else behaves alike: the table below pins where the two differ.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "morvic/MorvicModel.h"
#include "morvic/ValidateConfiguration.h"
#include "morvic/event/Translation.h"
#include "ruvex/RegisteredName.h"
#include "tarsk/TarskModel.h"
#include "tarsk/ValidateConfiguration.h"
#include "tarsk/event/Translation.h"

namespace {

// Puts morvic and tarsk through the same steps and compares the results with literals or with each
// other: reflected names, decoded and encoded words, validation reports and translated
// configurations. Two helpers turn reflection data into lists of names, and since these are
// compared as vectors, the order of the names counts too. The configuration tests make the same
// change to one configuration of each design before comparing. No state is shared between tests,
// so they can run in any order.
template <class T>
std::vector<std::string> memberNames() {
  std::vector<std::string> names;
  ruvex::forEach(ruvex::MetaHolder<T>::members, [&](const auto& m) { names.emplace_back(m.name); });
  return names;
}

// Reads the registered names from the type alone, so no model has to be built and no method is
// called. The names keep their registration order.
template <class T>
std::vector<std::string> methodNames() {
  std::vector<std::string> names;
  ruvex::forEach(ruvex::MetaFunctionHolder<T>::memberFuncs,
                 [&](const auto& m) { names.emplace_back(m.name); });
  return names;
}

using Names = std::vector<std::string>;

// Holds both what reflection yields and what is expected. The tarsk list comes first, in the macro
// and in the literals alike.
struct RecordRow {
  const char* record;
  Names tarsk;
  Names morvic;
};

// Looks up one record name in both namespaces, so a record missing from either design stops the
// build.
#define ROW(Record) \
  RecordRow { #Record, memberNames < tarsk::event::Record>(), memberNames < morvic::event::Record>() }

TEST(MorvicDifferencesTest, FiveOutputRecordsReflectTheirChipTime) {
  const std::vector<RecordRow> rows{ROW(DvsEvent),      ROW(InputInterfaceEvent), ROW(NeuronValue),
                                    ROW(BiasValue),     ROW(WeightValue),         ROW(Spike),
                                    ROW(RegisterValue), ROW(RouterEvent),         ROW(BistValue)};
  // The chip time is listed for morvic alone in the sensor, input-interface, neuron, bias and
  // weight records. Spike and RegisterValue list it in both designs, RouterEvent and BistValue in
  // neither.
  const std::vector<RecordRow> expected{
      {"DvsEvent", {"p", "y", "x", "layer"}, {"p", "y", "x", "layer", "timestamp"}},
      {"InputInterfaceEvent", {"value", "msp"}, {"value", "msp", "timestamp"}},
      {"NeuronValue",
       {"monitor_tag", "kill", "neuron_state"},
       {"monitor_tag", "kill", "neuron_state", "timestamp"}},
      {"BiasValue", {"monitor_tag", "kill", "bias"}, {"monitor_tag", "kill", "bias", "timestamp"}},
      {"WeightValue", {"monitor_tag", "kill", "weight"}, {"monitor_tag", "kill", "weight", "timestamp"}},
      {"Spike", {"layer", "feature", "y", "x", "timestamp"}, {"layer", "feature", "y", "x", "timestamp"}},
      {"RegisterValue", {"layer", "index", "data", "timestamp"}, {"layer", "index", "data", "timestamp"}},
      {"RouterEvent", {"layer", "feature", "y", "x"}, {"layer", "feature", "y", "x"}},
      {"BistValue",
       {"layer", "address", "block", "wordPart", "type", "data", "expected", "errorCode"},
       {"layer", "address", "block", "wordPart", "type", "data", "expected", "errorCode"}}};
  // Rows are matched by position, so the loop may index both lists only once their sizes agree.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].record);
    EXPECT_EQ(rows[k].tarsk, expected[k].tarsk);
    EXPECT_EQ(rows[k].morvic, expected[k].morvic);
  }
}
#undef ROW

TEST(MorvicDifferencesTest, NamesOfTheTwins) {
  EXPECT_EQ(ruvex::registeredName<morvic::configuration::MorvicConfiguration>(),
            "morvic::configuration::MorvicConfiguration");
  EXPECT_EQ(ruvex::registeredName<tarsk::configuration::TarskConfiguration>(),
            "tarsk::configuration::TarskConfiguration");
  EXPECT_EQ(ruvex::registeredName<morvic::event::OutputEvent>(), "morvic::event::OutputEvent");
  EXPECT_EQ(ruvex::registeredName<tarsk::event::InputEvent>(), "tarsk::event::InputEvent");
  EXPECT_EQ(ruvex::registeredName<morvic::configuration::CNNLayerConfig>(),
            "morvic::configuration::CNNLayerConfig");
  EXPECT_EQ(ruvex::registeredName<morvic::configuration::ProbePointRouter3>(),
            "morvic::configuration::ProbePointRouter3");
  EXPECT_EQ(ruvex::registeredName<morvic::MorvicModel>(), "morvic::MorvicModel");
  EXPECT_EQ(ruvex::registeredName<tarsk::TarskModel>(), "tarsk::TarskModel");
  // Checked while compiling: the twins are distinct types, and a tarsk configuration cannot be
  // passed by accident where a morvic one is wanted.
  static_assert(!std::is_same_v<tarsk::event::Spike, morvic::event::Spike>);
  static_assert(!std::is_convertible_v<tarsk::configuration::TarskConfiguration,
                                       morvic::configuration::MorvicConfiguration>);
}

TEST(MorvicDifferencesTest, BothModelsReflectTheSameMethods) {
  // One list serves both models, so a method added to or moved in just one of them fails here.
  const Names methods{"read", "write", "apply_configuration", "getSourceNode", "getSinkNode"};
  EXPECT_EQ(methodNames<tarsk::TarskModel>(), methods);
  EXPECT_EQ(methodNames<morvic::MorvicModel>(), methods);
}

TEST(MorvicDifferencesTest, AWordDecodesToTheSameFieldsInBoth) {
  // Kind 13 with chip time 1000: a neuron value.
  const std::uint64_t word = 0x000003E80D2BFFFE;
  // The upper 32 bits, 0x3E8, are the time 1000. In the lower half, 0x0D is the kind 13, 0x2B is
  // 21 * 2 + 1 for tag 21 with the kill bit set, and 0xFFFE is -2 as a signed 16-bit number.
  EXPECT_EQ(std::get<morvic::event::NeuronValue>(morvic::event::decodeOutputEvent(word)),
            (morvic::event::NeuronValue{21, true, -2, 1000}));
  // The tarsk record stores the time as well; it only leaves it out of its reflected members.
  EXPECT_EQ(std::get<tarsk::event::NeuronValue>(tarsk::event::decodeOutputEvent(word)),
            (tarsk::event::NeuronValue{21, true, -2, 1000}));
  EXPECT_EQ(morvic::event::encodeInputInterfaceEvent(morvic::event::ResetSensorPixel{}), 0x1C000004000u);
  // The low part 0x14389 is 5 * 16384 + 7 * 128 + 9, which gives feature 5, y 7 and x 9.
  EXPECT_EQ(std::get<morvic::event::Spike>(morvic::event::decodeInputEvent(0x38000014389, true)),
            (morvic::event::Spike{0, 5, 7, 9, 1024}));
}

// A template because the two configurations are unrelated types with the same member names. It
// spoils two arrays of layer 2 by one dimension each, and one sensor setting by its range.
template <class Configuration>
void misshape(Configuration& config) {
  config.cnn_layers[2].weights = util::tensor::Array<signed char, 4>(1, 2, 1, 1);
  config.cnn_layers[2].neurons_value_kill_bit = util::tensor::Array<bool, 3>(1, 1, 2);
  config.dvs_layer.cut.x = 200;
}

TEST(MorvicDifferencesTest, ValidationReportsTheSameLines) {
  morvic::configuration::MorvicConfiguration morvicConfig;
  tarsk::configuration::TarskConfiguration tarskConfig;
  // The untouched configuration passes with an empty report, so the lines expected below stem from
  // the changes made next.
  EXPECT_EQ(morvic::validateConfiguration(morvicConfig), std::make_tuple(true, std::string()));
  misshape(morvicConfig);
  misshape(tarskConfig);
  // Validation does not stop at the first error: it gathers all three and closes each faulty
  // section with a line naming it. The text is compared exactly, down to the full stop that only
  // the last line has.
  const std::string expected =
      "Weights array must have dimensions [1][1][1][1]\n"
      "Neuron values kill bit must have dimensions [1][1][1]\n"
      "Layer[2] is configured incorrectly ^^^^^^\n"
      "Cut x must be in [0,127]. Actual: 200\n"
      "DVS Layer is configured incorrectly ^^^^^^.\n";
  EXPECT_EQ(morvic::validateConfiguration(morvicConfig), std::make_tuple(false, expected));
  EXPECT_EQ(tarsk::validateConfiguration(tarskConfig), std::make_tuple(false, expected));
}

TEST(MorvicDifferencesTest, TranslationGivesTheSameStream) {
  morvic::configuration::MorvicConfiguration morvicConfig;
  tarsk::configuration::TarskConfiguration tarskConfig;
  // 300 is 0x12C, too large for one byte, so the register checked at the end can hold only part of
  // it.
  morvicConfig.cnn_layers[1].threshold_high = 300;
  tarskConfig.cnn_layers[1].threshold_high = 300;
  const auto morvicEvents = morvic::event::morvicConfigurationToEvent(morvicConfig);
  const auto tarskEvents = tarsk::event::tarskConfigurationToEvent(tarskConfig);
  // Both sizes are asserted first, because the loop indexes the two lists with one counter and the
  // last check reads position 57.
  ASSERT_EQ(morvicEvents.size(), 337u);
  ASSERT_EQ(tarskEvents.size(), 337u);
  for (std::size_t k = 0; k < morvicEvents.size(); ++k) {
    // The events are of unrelated types and cannot be compared directly. Their position in the
    // variant and their encoded word stand in for them.
    EXPECT_EQ(morvicEvents[k].index(), tarskEvents[k].index());
    EXPECT_EQ(morvic::event::encodeInputInterfaceEvent(morvicEvents[k]),
              tarsk::event::encodeInputInterfaceEvent(tarskEvents[k]));
  }
  // Register 39 of layer 1: the low byte of 300.
  EXPECT_EQ(std::get<morvic::event::WriteRegisterValue>(morvicEvents[34 + 23]),
            (morvic::event::WriteRegisterValue{1, 39, 0x2C}));
}

}  // namespace
