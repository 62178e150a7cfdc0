// One interpreter for the whole test binary: pybind11 does not survive being
// started twice in one process.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

namespace {

class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override { interpreter_ = std::make_unique<pybind11::scoped_interpreter>(); }
  void TearDown() override {
    // The exit hooks run before the interpreter ends, as at a program's end.
    pybind11::module_::import("atexit").attr("_run_exitfuncs")();
    interpreter_.reset();
  }

 private:
  std::unique_ptr<pybind11::scoped_interpreter> interpreter_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace
