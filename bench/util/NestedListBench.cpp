// A 64x64x3x3 int8 tensor shown to Python as nested lists, read and assigned
// back through a generated property, against building and flattening the same
// nested list in pure Python in the same interpreter.

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include "ruvex/python/Local.h"
#include "util/tensor/Array.h"

namespace py = pybind11;

namespace benchtypes {
struct Kernel {
  util::tensor::Array<std::int8_t, 4> weights{std::array<std::uint64_t, 4>{64, 64, 3, 3}};
};
}  // namespace benchtypes

template <>
struct ruvex::MetaHolder<benchtypes::Kernel> {
  static constexpr auto members =
      std::make_tuple(util::tensor::nestedListMember<&benchtypes::Kernel::weights>("weights"));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

namespace {

py::dict& scope() {
  // Declared before globals, so it is constructed first and destroyed last: the dict still has a
  // live interpreter when its references are released.
  static py::scoped_interpreter interpreter;
  static py::dict globals = [] {
    py::module_ root = py::module_::import("types").attr("ModuleType")("benchroot");
    // The module has no source on disk; the entry in sys.modules is what lets the script's import
    // find it.
    py::module_::import("sys").attr("modules")["benchroot"] = root;
    ruvex::python::Local::addType<benchtypes::Kernel>(root);
    py::dict g;
    // Values run from -127 to 127, so each fits an int8. The index in build is row-major: i=63,
    // j=63, k=2, l=2 gives (4095 * 3 + 2) * 3 + 2 = 36863, the last element of flat.
    py::exec(
        "import benchroot\n"
        "kernel = benchroot.benchtypes.Kernel()\n"
        "flat = [(i % 255) - 127 for i in range(64 * 64 * 3 * 3)]\n"
        "def build():\n"
        "    return [[[[flat[((i * 64 + j) * 3 + k) * 3 + l] for l in range(3)] for k in range(3)]\n"
        "             for j in range(64)] for i in range(64)]\n"
        "def flatten(nested):\n"
        "    return [v for a in nested for b in a for c in b for v in c]\n",
        g);
    return g;
  }();
  return globals;
}

void reference(benchmark::State& state) {
  // Looked up before the loop, so neither interpreter start-up nor the dict lookup is timed.
  py::object build = scope()["build"];
  py::object flatten = scope()["flatten"];
  for (auto _ : state) benchmark::DoNotOptimize(flatten(build()).ptr());
}

void property(benchmark::State& state) {
  py::object kernel = scope()["kernel"];
  for (auto _ : state) {
    py::object nested = kernel.attr("weights");
    // Assigning back the list just read gives every iteration the same values to convert.
    kernel.attr("weights") = nested;
  }
  state.SetLabel("goal<=0.5");
}

// Initialising this constant registers both benchmarks; the interpreter starts only once one of
// them runs and calls scope().
const bool registered = [] {
  benchmark::RegisterBenchmark("NestedList/reference", reference);
  benchmark::RegisterBenchmark("NestedList/property", property);
  return true;
}();

}  // namespace
