#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "ruvex/python/Binder.h"

namespace {

TEST(Binder, RunsBindingFunctionsInByteOrderOfTheirKeysAndRefusesDuplicates) {
  pybind11::module_ module;  // the recording functions never touch it
  ruvex::python::Binder binder;
  std::vector<std::string> ran;
  const auto recorder = [&](std::string key) {
    return [&ran, key](pybind11::module_&) { ran.push_back(key); };
  };
  for (const char* key : {"ruvex_bind_remote_type_A", "ruvex_bind_local_type_graph::nodes::X",
                          "ruvex_bind_local_type_TalvoNode", "ruvex_bind_free_function_ \"\\\"f\\\"\"",
                          "ruvex_bind_free_function_g"}) {
    EXPECT_TRUE(binder.addBindingFunction(key, recorder(key)));
  }
  binder.bindModule(module);
  EXPECT_EQ(ran, (std::vector<std::string>{"ruvex_bind_free_function_ \"\\\"f\\\"\"", "ruvex_bind_free_function_g",
                                           "ruvex_bind_local_type_TalvoNode", "ruvex_bind_local_type_graph::nodes::X",
                                           "ruvex_bind_remote_type_A"}));

  EXPECT_FALSE(binder.addBindingFunction("ruvex_bind_free_function_g", recorder("second")));
  try {
    binder.bindModule(module);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Binding function for \"ruvex_bind_free_function_g\" was already registered!\n");
  }
}

}  // namespace
