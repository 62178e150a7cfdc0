/*
 * Checks two name helpers against tables of input and expected output: snakeCase, which turns C++
 * names into lower-case ones joined by underscores, and splitNamespaceString, which cuts a
 * qualified name into its parts.
 */
#include <gtest/gtest.h>

#include "ruvex/Names.h"

namespace {

// A run of capitals stays one word up to the capital that starts the next, so CNNLayer gives
// cnn_layer. Digits stay with the word before them, and a capital after them starts a new one.
TEST(SnakeCase, WorkedExamples) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"getDVSLayer", "get_dvs_layer"},
      {"CNNLayerConfig", "cnn_layer_config"},
      {"dvs128", "dvs128"},
      {"writeDvs128", "write_dvs128"},
      {"lowPassFilter32Not16", "low_pass_filter32_not16"},
      {"getNEvents", "get_n_events"},
      {"setROI", "set_roi"},
      {"S2PMonitorEvent", "s2_p_monitor_event"},
      {"IOError", "io_error"},
      {"tarsk2EncodeInputInterfaceEvent", "tarsk2_encode_input_interface_event"},
      {"get_atisModule", "get_atis_module"},
      {"_initialType", "_initial_type"},
      {"__eq__", "__eq__"},
      {"ostrel::Event", "ostrel_event"},
      {"camera::event::DvsEvent", "camera_event_dvs_event"},
      {"unsigned int", "unsigned_int"},
      {"std::vector<double>", "std_vector_double"},
      {"ADC_read", "_read"},
      {"X::Y", "y"},
      {"", ""},
      {"flash_firmware", "flash_firmware"},
      {"is_open", "is_open"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(ruvex::snakeCase(input), expected) << input;
}

// Colons are paired from the left, so a:::b leaves ":b", while empty parts are dropped. Angle
// brackets become underscores within each part.
TEST(SplitNamespaceString, SplitsOnDoubleColonsEvenInsideTemplateArguments) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> cases = {
      {"graph::nodes::ZMQStreamingNode<ostrel::Event>", {"graph", "nodes", "ZMQStreamingNode_ostrel", "Event_"}},
      {"a:::b", {"a", ":b"}},
      {"a::::b", {"a", "b"}},
      {"::a", {"a"}},
      {"a::", {"a"}},
      {"a:::", {"a"}},
      {"TalvoNode", {"TalvoNode"}},
      {"a:b", {"a:b"}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(ruvex::splitNamespaceString(input), expected) << input;
}

}  // namespace
