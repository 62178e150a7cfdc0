// The binary forms of the tensor arrays and two-dimensional vectors, and the
// nested lists that arrayFromVector turns into arrays, as they arrive in
// member values and configuration payloads. The first input byte picks the
// type, the rest is read. A binary array that is read has fields that agree
// and encodes back to the bytes it was read from; a nested list becomes an
// array only when it is rectangular, and that array lists back to it. Only the
// documented exceptions come out, and nothing is allocated beyond what the
// input can carry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "FuzzSupport.h"
#include "ruvex/Serialization.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using fuzzsupport::check;
using util::tensor::Array;
using util::tensor::Nested;

namespace {

// A bool reads any non-zero byte as true, so only values without bools must
// encode back to exactly the bytes they came from.
template <class T>
inline constexpr bool holdsBool = false;
template <std::size_t N>
inline constexpr bool holdsBool<Array<bool, N>> = true;
template <>
inline constexpr bool holdsBool<util::Vec2<bool>> = true;

template <class T>
void readBinary(const ruvex::Bytes& bytes) {
  std::stringstream stream = ruvex::sstreamFromBuffer(bytes);
  T value;
  try {
    value = ruvex::deserializeElement<T>(stream);
  } catch (const cereal::Exception&) {
    return;
  }
  if constexpr (requires { util::tensor::describeInconsistency(value); }) {
    check(util::tensor::describeInconsistency(value).empty(), "a read array is inconsistent");
  }
  const auto consumed = static_cast<std::size_t>(stream.tellg());
  const ruvex::Bytes again = ruvex::serializeToBuffer(value);
  if constexpr (holdsBool<T>) {
    check(again.size() == consumed, "a read value does not encode to as many bytes as it was read from");
  } else {
    check(again.size() == consumed && std::equal(again.begin(), again.end(), bytes.begin()),
          "a read value does not encode back to the bytes it was read from");
  }
}

template <class T, std::size_t N>
void fromNested(const ruvex::Bytes& bytes) {
  std::stringstream stream = ruvex::sstreamFromBuffer(bytes);
  Nested<T, N> nested;
  try {
    nested = ruvex::deserializeElement<Nested<T, N>>(stream);
  } catch (const cereal::Exception&) {
    return;
  }
  Array<T, N> array;
  try {
    array = util::tensor::arrayFromVector<T, N>(nested);
  } catch (const std::invalid_argument&) {
    return;
  }
  check(util::tensor::describeInconsistency(array).empty(), "an array from a nested list is inconsistent");
  const Nested<T, N> listed = util::tensor::buildList(array);
  // A level without entries cannot say how long its inner levels are, so an
  // empty level lists back without them; everything else lists back as read.
  if (array.values.empty()) return;
  check(listed == nested, "an array from a nested list does not list back to it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  const ruvex::Bytes bytes(data + 1, data + size);
  switch (data[0] % 14) {
    case 0: readBinary<Array<signed char, 2>>(bytes); break;
    case 1: readBinary<Array<signed char, 4>>(bytes); break;
    case 2: readBinary<Array<bool, 4>>(bytes); break;
    case 3: readBinary<Array<short, 1>>(bytes); break;
    case 4: readBinary<Array<bool, 1>>(bytes); break;
    case 5: readBinary<Array<short, 3>>(bytes); break;
    case 6: readBinary<Array<bool, 3>>(bytes); break;
    case 7: readBinary<util::Vec2<unsigned int>>(bytes); break;
    case 8: readBinary<util::Vec2<int>>(bytes); break;
    case 9: readBinary<util::Vec2<unsigned char>>(bytes); break;
    case 10: readBinary<util::Vec2<bool>>(bytes); break;
    case 11: fromNested<signed char, 2>(bytes); break;
    case 12: fromNested<short, 3>(bytes); break;
    case 13: fromNested<bool, 4>(bytes); break;
  }
  return 0;
}
