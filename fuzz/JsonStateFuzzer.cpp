// A JSON state text loaded into a reflected record, a tensor array and a
// two-dimensional vector, as configurations are loaded from files. The first
// input byte picks the type, the rest is the text. Loading either succeeds
// with a value that saves and loads back to itself (an array with consistent
// fields), or fails with cereal's or RapidJSON's exception and leaves the
// target exactly as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ruvex/json/JsonState.h"
#include "support/ServedTypes.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using fuzzsupport::check;

namespace {

template <class T>
bool sameState(const T& a, const T& b) {
  return ruvex::saveStateToJSON(a) == ruvex::saveStateToJSON(b);
}

template <class T>
void load(T before, const std::string& text) {
  T target = before;
  try {
    ruvex::loadStateFromJSON(target, text);
  } catch (const cereal::Exception&) {
    check(sameState(target, before), "a refused text changed the target");
    return;
  } catch (const cereal::RapidJSONException&) {
    check(sameState(target, before), "a malformed text changed the target");
    return;
  }
  if constexpr (requires { util::tensor::describeInconsistency(target); }) {
    check(util::tensor::describeInconsistency(target).empty(), "a loaded array is inconsistent");
  }
  const std::string saved = ruvex::saveStateToJSON(target);
  T reloaded = before;
  ruvex::loadStateFromJSON(reloaded, saved);
  check(ruvex::saveStateToJSON(reloaded) == saved, "a loaded value does not save and load back to itself");
}

// Targets that hold something, so that a partial load would show.
testtypes::Settings settings() { return {7, "kept", {0.5, -1.0}}; }
template <class T, std::size_t N>
util::tensor::Array<T, N> filled(T value) {
  util::tensor::Extents<N> extents;
  extents.fill(2);
  return util::tensor::Array<T, N>(value, extents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: load(settings(), text); break;
    case 1: load(filled<signed char, 2>(-3), text); break;
    case 2: load(filled<short, 3>(300), text); break;
    case 3: load(filled<bool, 4>(true), text); break;
    case 4: load(util::Vec2<unsigned char>(200, 3), text); break;
    case 5: load(util::Vec2<int>(-5, 9), text); break;
    case 6: load(util::Vec2<bool>(true, false), text); break;
    case 7: load(util::Vec2<unsigned int>(4000000000u, 1), text); break;
  }
  return 0;
}
