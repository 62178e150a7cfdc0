// Method and member indices of the dvs128 types: they name methods and
// members on the wire, so their order is part of the protocol. Every class
// the hub serves for a test board is pinned here, name by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvs128/event/Events.h"
#include "dvs128/testboard/Dvs128Testboard.h"
#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "ruvex/Meta.h"
#include "ruvex/TypeName.h"

namespace {

// Compares reflection tables with names written out in order, so a renamed, added, dropped or
// moved entry fails here. The two helper templates copy the names out of a ruvex tuple into a
// vector; the parameterised test reaches one of them through a function pointer held in its row,
// and the plain tests call them directly. The last test does the same for type texts. A new entry
// in the middle of a table shifts the index of those after it, so a changed expectation here means
// a changed protocol.
template <class T>
std::vector<std::string> methodNames() {
  std::vector<std::string> names;
  // The comma fold appends from left to right, so a name's place in the vector is its index in the
  // tuple. For an empty tuple the fold does nothing and the result is empty, as the reader/writer
  // row expects.
  std::apply([&](const auto&... m) { (names.emplace_back(m.name), ...); },
             ruvex::MetaFunctionHolder<T>::memberFuncs);
  return names;
}

// Works like methodNames, but over the tuple of data members in MetaHolder.
template <class T>
std::vector<std::string> memberNames() {
  std::vector<std::string> names;
  std::apply([&](const auto&... m) { (names.emplace_back(m.name), ...); }, ruvex::MetaHolder<T>::members);
  return names;
}

using Names = std::vector<std::string>;

struct ServedTable {
  const char* served;
  // A function pointer gives rows for different classes one type, and leaves the reading of the
  // reflection tuple until the test runs instead of while the rows are built.
  Names (*actual)();
  Names expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ServedTable. Without it a parameter would be printed as raw bytes.
void PrintTo(const ServedTable& table, std::ostream* out) { *out << table.served; }

class Dvs128ServedMethods : public testing::TestWithParam<ServedTable> {};

// Whole vectors are compared, so an extra name at the end fails as well as a swapped pair.
TEST_P(Dvs128ServedMethods, AreInTheirWireOrder) { EXPECT_EQ(GetParam().actual(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    TestBoardFamily, Dvs128ServedMethods,
    testing::Values(ServedTable{"board",
                                methodNames<dvs128Testboard::Dvs128Testboard>,
                                {"getModel", "getModelSinkNode", "getModelSourceNode", "getReaderWriter",
                                 "startReaderWriter", "stopReaderWriter", "readWrite", "getIoModule",
                                 "getTimestampStopWatch"}},
                    ServedTable{"module",
                                methodNames<dvs128Testboard::PlexaModule>,
                                {"read", "readMorvic", "writeDvs128", "writeMorvic", "setTestingPassThrough",
                                 "writeConfig"}},
                    ServedTable{"model",
                                methodNames<dvs128::Dvs128Model>,
                                {"read", "write", "apply_configuration", "get_source_node", "get_sink_node"}},
                    ServedTable{"source node",
                                methodNames<graph::nodes::BasicSourceNode<dvs128::event::OutputEvent>>,
                                {"write", "addDestination"}},
                    ServedTable{"sink node",
                                methodNames<graph::nodes::BasicSinkNode<dvs128::event::InputEvent>>,
                                {"getEventBuf", "getInputNode"}},
                    ServedTable{"stop watch",
                                methodNames<plexa::timestamp::StopWatch>,
                                {"reset", "setEnableValue", "setBasePeriod"}},
                    ServedTable{"reader/writer", methodNames<plexa::PlexaReaderWriter>, {}}),
    [](const testing::TestParamInfo<ServedTable>& info) {
      // The label becomes the test's name, in which googletest takes no spaces or slashes:
      // "reader/writer" turns into "readerwriter". Labels must still differ after this stripping.
      std::string name = info.param.served;
      // The cast matters because std::isalnum is undefined for negative char values.
      std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return name;
    });

TEST(Dvs128Reflection, EventRecordsReflectEqualityAndText) {
  EXPECT_EQ(methodNames<dvs128::event::DvsEvent>(), (Names{"__eq__", "__str__"}));
}

// The index is the position in the list: for DvsEvent, layer is 0 and timestamp is 4.
TEST(Dvs128Reflection, MemberIndices) {
  EXPECT_EQ(memberNames<dvs128::event::DvsEvent>(), (Names{"layer", "p", "y", "x", "timestamp"}));
  EXPECT_EQ(memberNames<dvs128::event::FilterValuePrevious>(), (Names{"counterData", "y", "x"}));
  EXPECT_EQ(memberNames<dvs128::configuration::Dvs128Configuration>(),
            (Names{"dvsLayer", "factoryConfig", "debugConfig", "dvsFilter"}));
}

// The texts that a call's type check compares and quotes in its mismatch
// error, for the module's signatures.
TEST(Dvs128Reflection, TypeTextsOfTheModuleCalls) {
  // The alias InputEvent is spelled out as its variant, so adding or reordering an alternative
  // changes this text.
  EXPECT_EQ(
      typeName<std::vector<morvic::event::InputEvent>>(),
      "std::vector<std::variant<morvic::event::Spike, morvic::event::RouterEvent, "
      "morvic::event::KillSensorPixel, morvic::event::ResetSensorPixel, morvic::event::WriteNeuronValue, "
      "morvic::event::ReadNeuronValue, morvic::event::WriteWeightValue, morvic::event::ReadWeightValue, "
      "morvic::event::WriteBiasValue, morvic::event::ReadBiasValue, morvic::event::WriteRegisterValue, "
      "morvic::event::ReadRegisterValue, morvic::event::WriteMemoryValue, morvic::event::ReadMemoryValue, "
      "morvic::event::ReadProbe>>");
  // The const and the reference stay in the text, with a space before the ampersand.
  EXPECT_EQ(
      typeName<ruvex::FunctionParams<const std::vector<morvic::event::InputEvent>&>>(),
      "ruvex::FunctionParams<const std::vector<std::variant<morvic::event::Spike, "
      "morvic::event::RouterEvent, morvic::event::KillSensorPixel, morvic::event::ResetSensorPixel, "
      "morvic::event::WriteNeuronValue, morvic::event::ReadNeuronValue, morvic::event::WriteWeightValue, "
      "morvic::event::ReadWeightValue, morvic::event::WriteBiasValue, morvic::event::ReadBiasValue, "
      "morvic::event::WriteRegisterValue, morvic::event::ReadRegisterValue, "
      "morvic::event::WriteMemoryValue, morvic::event::ReadMemoryValue, morvic::event::ReadProbe>> &>");
  EXPECT_EQ(typeName<ruvex::FunctionParams<bool>>(), "ruvex::FunctionParams<bool>");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. std::uint16_t appears as the type it aliases.
  EXPECT_EQ((typeName<ruvex::FunctionParams<std::uint16_t, std::uint16_t>>()),
            "ruvex::FunctionParams<unsigned short, unsigned short>");
  EXPECT_EQ(typeName<dvs128Testboard::PlexaModule&>(), "dvs128Testboard::PlexaModule &");
}

}  // namespace
