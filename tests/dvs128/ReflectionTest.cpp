// Method and member indices of the dvs128 types: they name methods and
// members on the wire, so their order is part of the protocol.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvs128/event/Events.h"
#include "dvs128/testboard/Dvs128Testboard.h"
#include "ruvex/Meta.h"

namespace {

template <class T>
std::vector<std::string> methodNames() {
  std::vector<std::string> names;
  std::apply([&](const auto&... m) { (names.emplace_back(m.name), ...); },
             ruvex::MetaFunctionHolder<T>::memberFuncs);
  return names;
}

template <class T>
std::vector<std::string> memberNames() {
  std::vector<std::string> names;
  std::apply([&](const auto&... m) { (names.emplace_back(m.name), ...); }, ruvex::MetaHolder<T>::members);
  return names;
}

using Names = std::vector<std::string>;

TEST(Dvs128Reflection, MethodIndices) {
  EXPECT_EQ(
      methodNames<dvs128Testboard::Dvs128Testboard>(),
      (Names{"getModel", "getModelSinkNode", "getModelSourceNode", "getReaderWriter", "startReaderWriter",
             "stopReaderWriter", "readWrite", "getIoModule", "getTimestampStopWatch"}));
  EXPECT_EQ(methodNames<dvs128::Dvs128Model>(),
            (Names{"read", "write", "apply_configuration", "get_source_node", "get_sink_node"}));
  EXPECT_EQ(methodNames<dvs128Testboard::PlexaModule>(), (Names{"read", "writeDvs128", "writeConfig"}));
  EXPECT_EQ(methodNames<dvs128::event::DvsEvent>(), (Names{"__eq__", "__str__"}));
}

TEST(Dvs128Reflection, MemberIndices) {
  EXPECT_EQ(memberNames<dvs128::event::DvsEvent>(), (Names{"layer", "p", "y", "x", "timestamp"}));
  EXPECT_EQ(memberNames<dvs128::event::FilterValuePrevious>(), (Names{"counterData", "y", "x"}));
  EXPECT_EQ(memberNames<dvs128::configuration::Dvs128Configuration>(),
            (Names{"dvsLayer", "factoryConfig", "debugConfig", "dvsFilter"}));
}

}  // namespace
