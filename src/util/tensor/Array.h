#pragma once

// Dense tensors of fixed rank: the weight, bias and neuron-state tables of the
// chip configurations and the kill-bit masks that go with them. The values lie
// in one row-major vector so that a whole layer is one allocation.
//
// Configurations show their arrays to Python as nested lists; arrayFromVector
// and buildList convert between the two forms. The JSON and binary forms live
// in util/tensor/ArrayArchive.h, so that this header stays free of cereal.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace util::tensor {

template <std::size_t N>
using Extents = std::array<std::uint64_t, N>;

inline constexpr const char* inconsistentInput = "Input vector dimensions are not consistent.";

// The number of values that extents call for, or nothing when the product does
// not fit in 64 bits (a wrapped product would size the values wrongly).
template <std::size_t N>
constexpr std::optional<std::uint64_t> elementCount(const Extents<N>& dimensions) {
  std::uint64_t count = 1;
  for (const std::uint64_t extent : dimensions) {
    if (__builtin_mul_overflow(count, extent, &count)) return std::nullopt;
  }
  return count;
}

// Row-major strides: the last is 1, each other one the product of the extents
// after it.
template <std::size_t N>
constexpr Extents<N> stridesOf(const Extents<N>& dimensions) {
  Extents<N> strides{};
  std::uint64_t stride = 1;
  for (std::size_t k = N; k-- > 0;) {
    strides[k] = stride;
    stride *= dimensions[k];
  }
  return strides;
}

// "[2][3]"
template <std::size_t N>
std::string extentsText(const Extents<N>& extents) {
  std::string text;
  for (const std::uint64_t extent : extents) text += "[" + std::to_string(extent) + "]";
  return text;
}

template <class T, std::size_t N>
class Array {
  static_assert(N > 0, "a tensor has at least one axis");

 public:
  Extents<N> dimensions{};
  Extents<N> offsets{};
  std::vector<T> values;

  // Every extent and offset 0, no values.
  Array() = default;

  // Value-initialised elements; extents whose product exceeds 64 bits are
  // refused instead of wrapping to a small count.
  explicit Array(const Extents<N>& extents) : Array(T{}, extents) {}

  template <std::convertible_to<std::uint64_t>... D>
    requires(sizeof...(D) == N)
  explicit Array(D... extents) : Array(Extents<N>{static_cast<std::uint64_t>(extents)...}) {}

  template <std::convertible_to<std::uint64_t>... D>
    requires(sizeof...(D) == N)
  Array(const T& fill, D... extents) : Array(fill, Extents<N>{static_cast<std::uint64_t>(extents)...}) {}

  Array(const T& fill, const Extents<N>& extents);

  // The element at the given indices; an index outside its axis or a flat
  // index past the values raises std::out_of_range.
  typename std::vector<T>::const_reference at(const Extents<N>& index) const { return values[flatIndex(index)]; }
  typename std::vector<T>::reference at(const Extents<N>& index) { return values[flatIndex(index)]; }

  // Offsets are derived data and take no part in equality.
  bool operator==(const Array& other) const { return dimensions == other.dimensions && values == other.values; }

 private:
  std::size_t flatIndex(const Extents<N>& index) const;
};

// Why the three fields of an array disagree, or an empty text when they agree:
// the values must be as many as the extents call for and the offsets must be
// their strides. The default array (no extents, no offsets, no values) agrees.
template <class T, std::size_t N>
std::string describeInconsistency(const Array<T, N>& array);

// The nested-list form: a vector of vectors, N deep, outermost axis first.
template <class T, std::size_t N>
struct RecursiveVector {
  using Internal = std::vector<typename RecursiveVector<T, N - 1>::Internal>;
};
template <class T>
struct RecursiveVector<T, 1> {
  using Internal = std::vector<T>;
};
template <class T, std::size_t N>
using Nested = typename RecursiveVector<T, N>::Internal;

// The extents of a nested vector, each taken from the first element of the
// level above. A level with no first element gives itself and every deeper
// level the extent 0 ([[]] of rank 3 is 1 x 0 x 0).
template <class T, std::size_t N>
Extents<N> shapeOf(const Nested<T, N>& nested);

// Whether a nested vector of depth M matches the last M of the extents.
template <class T, std::size_t N, std::size_t M = N>
bool checkArray(Extents<N> dimensions, const Nested<T, M>& nested);

// Copies the leaves of a nested vector of depth M to it, in order. Refuses to
// write at or past end.
template <class T, class It, std::size_t N, std::size_t M>
void fillArray(It& it, It end, Extents<N> dimensions, const Nested<T, M>& nested);

// Appends to out the entries of axis N - M, read from it. Refuses to read at or
// past end.
template <class T, class It, std::size_t N, std::size_t M>
void fillVector(It& it, It end, Extents<N> dimensions, Nested<T, M>& out);

// The array of a nested vector. A ragged vector is refused with
// std::invalid_argument "Input vector dimensions are not consistent.".
template <class T, std::size_t N>
Array<T, N> arrayFromVector(const Nested<T, N>& nested);

// The nested-list form of an array. An array whose value count differs from
// what its extents call for is refused with std::invalid_argument.
template <class T, std::size_t N>
Nested<T, N> buildList(const Array<T, N>& array);

// The converter pair through which configurations show an array member as a
// nested list: reads build a new list, writes replace the member only when the
// list is rectangular.
template <auto MemberPointer>
struct NestedListAccess;
template <class Owner, class T, std::size_t N, Array<T, N> Owner::*MemberPointer>
struct NestedListAccess<MemberPointer> {
  static Nested<T, N> get(const Owner& owner) { return buildList(owner.*MemberPointer); }
  static void set(Owner& owner, const Nested<T, N>& nested) { owner.*MemberPointer = arrayFromVector<T, N>(nested); }
};

// A reflection entry for an array member shown as a nested list:
// util::tensor::nestedListMember<&CNNLayerConfig::weights>("weights").
template <auto MemberPointer>
constexpr auto nestedListMember(const char* name) {
  return ruvex::member(name, MemberPointer, &NestedListAccess<MemberPointer>::get,
                       &NestedListAccess<MemberPointer>::set);
}

// Binary and JSON forms; defined in util/tensor/ArrayArchive.h and
// instantiated there for the system's archives. Reading refuses arrays whose
// fields disagree.
template <class Archive, class T, std::size_t N>
void serialize(Archive& archive, Array<T, N>& array);

namespace detail {

template <std::size_t>
using Extent = std::uint64_t;

template <class T, class Indices>
struct ArrayConstructors;
// The extents' names in a constructor's signature, outermost first.
inline constexpr const char* extentNames[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};

template <class T, std::size_t... I>
struct ArrayConstructors<T, std::index_sequence<I...>> {
  static_assert(sizeof...(I) <= std::size(extentNames), "a name for every extent");
  static constexpr auto value = std::make_tuple(
      ruvex::Constructor<>{}, ruvex::constructor<Extents<sizeof...(I)>>(ruvex::parameters("dimensions")),
      ruvex::constructor<Extent<I>...>(ruvex::parameters(extentNames[I]...)),
      ruvex::constructor<T, Extent<I>...>(ruvex::parameters("fill_value", extentNames[I]...)));
};

template <class T>
const char* elementWord() {
  if constexpr (std::is_same_v<T, signed char>) {
    return "Int8";
  } else if constexpr (std::is_same_v<T, short>) {
    return "Int16";
  } else {
    static_assert(std::is_same_v<T, bool>, "no registered name for this element type");
    return "Bool";
  }
}

template <class T, std::size_t N, std::size_t M>
void takeShape(Extents<N>& shape, const Nested<T, M>& level) {
  shape[N - M] = level.size();
  if constexpr (M > 1) {
    if (!level.empty()) takeShape<T, N, M - 1>(shape, level.front());
  }
}

}  // namespace detail

template <class T, std::size_t N>
Array<T, N>::Array(const T& fill, const Extents<N>& extents) : dimensions(extents), offsets(stridesOf(extents)) {
  const auto count = elementCount(extents);
  if (!count) {
    throw std::length_error("Tensor array dimensions " + extentsText(extents) +
                            " call for more values than 64 bits can count.");
  }
  values.assign(*count, fill);
}

template <class T, std::size_t N>
std::size_t Array<T, N>::flatIndex(const Extents<N>& index) const {
  std::uint64_t flat = 0;
  for (std::size_t k = 0; k < N; ++k) {
    if (index[k] >= dimensions[k]) {
      throw std::out_of_range("Tensor index " + extentsText(index) + " is outside the dimensions " +
                              extentsText(dimensions) + ".");
    }
    flat += index[k] * offsets[k];
  }
  if (flat >= values.size()) {
    throw std::out_of_range("Tensor index " + extentsText(index) + " is past the " + std::to_string(values.size()) +
                            " values.");
  }
  return static_cast<std::size_t>(flat);
}

template <class T, std::size_t N>
std::string describeInconsistency(const Array<T, N>& array) {
  const std::string prefix = "Tensor array is inconsistent: ";
  const auto count = elementCount(array.dimensions);
  if (!count) {
    return prefix + "dimensions " + extentsText(array.dimensions) + " call for more values than 64 bits can count.";
  }
  if (*count != array.values.size()) {
    return prefix + "dimensions " + extentsText(array.dimensions) + " call for " + std::to_string(*count) +
           " values, but it holds " + std::to_string(array.values.size()) + ".";
  }
  const bool isDefault = array.dimensions == Extents<N>{} && array.offsets == Extents<N>{};
  if (!isDefault && array.offsets != stridesOf(array.dimensions)) {
    return prefix + "offsets " + extentsText(array.offsets) + " are not the strides " +
           extentsText(stridesOf(array.dimensions)) + " of dimensions " + extentsText(array.dimensions) + ".";
  }
  return {};
}

template <class T, std::size_t N>
Extents<N> shapeOf(const Nested<T, N>& nested) {
  Extents<N> shape{};
  detail::takeShape<T, N, N>(shape, nested);
  return shape;
}

template <class T, std::size_t N, std::size_t M>
bool checkArray(Extents<N> dimensions, const Nested<T, M>& nested) {
  if (nested.size() != dimensions[N - M]) return false;
  if constexpr (M == 1) {
    return true;
  } else {
    for (const auto& element : nested) {
      if (!checkArray<T, N, M - 1>(dimensions, element)) return false;
    }
    return true;
  }
}

template <class T, class It, std::size_t N, std::size_t M>
void fillArray(It& it, It end, Extents<N> dimensions, const Nested<T, M>& nested) {
  if constexpr (M == 1) {
    if (static_cast<std::size_t>(end - it) < nested.size()) throw std::invalid_argument(inconsistentInput);
    it = std::copy(nested.begin(), nested.end(), it);
  } else {
    for (const auto& element : nested) fillArray<T, It, N, M - 1>(it, end, dimensions, element);
  }
}

template <class T, class It, std::size_t N, std::size_t M>
void fillVector(It& it, It end, Extents<N> dimensions, Nested<T, M>& out) {
  const std::uint64_t extent = dimensions[N - M];
  if constexpr (M == 1) {
    if (static_cast<std::uint64_t>(end - it) < extent) {
      throw std::invalid_argument("Tensor array holds fewer values than its dimensions " + extentsText(dimensions) +
                                  " call for.");
    }
    out.insert(out.end(), it, it + static_cast<std::ptrdiff_t>(extent));
    it += static_cast<std::ptrdiff_t>(extent);
  } else {
    out.reserve(out.size() + extent);
    for (std::uint64_t i = 0; i < extent; ++i) {
      fillVector<T, It, N, M - 1>(it, end, dimensions, out.emplace_back());
    }
  }
}

template <class T, std::size_t N>
Array<T, N> arrayFromVector(const Nested<T, N>& nested) {
  const Extents<N> shape = shapeOf<T, N>(nested);
  if (!checkArray<T, N, N>(shape, nested)) throw std::invalid_argument(inconsistentInput);
  Array<T, N> array(shape);
  auto it = array.values.begin();
  fillArray<T, decltype(it), N, N>(it, array.values.end(), shape, nested);
  return array;
}

template <class T, std::size_t N>
Nested<T, N> buildList(const Array<T, N>& array) {
  const auto count = elementCount(array.dimensions);
  if (!count || *count != array.values.size()) throw std::invalid_argument(describeInconsistency(array));
  Nested<T, N> nested;
  auto it = array.values.cbegin();
  fillVector<T, decltype(it), N, N>(it, array.values.cend(), array.dimensions, nested);
  return nested;
}

}  // namespace util::tensor

namespace util {

// Writes "<name> must have dimensions [16][2][3][3]" (for rank 1 "dimension",
// singular) with the expected extents when the array's differ.
template <class ArrayType, class Extent, std::size_t N>
bool reportIfDimensionNotMatch(const ArrayType& array, const std::array<Extent, N>& expected, const char* name,
                               std::ostream& out) {
  bool equal = true;
  for (std::size_t k = 0; k < N; ++k) equal = equal && array.dimensions[k] == expected[k];
  if (equal) return true;
  out << name << (N == 1 ? " must have dimension " : " must have dimensions ");
  for (const auto& extent : expected) out << '[' << extent << ']';
  out << '\n';
  return false;
}

}  // namespace util

template <class T, std::size_t N>
struct ruvex::MetaHolder<util::tensor::Array<T, N>> {
  using Type = util::tensor::Array<T, N>;
  static constexpr auto members = std::make_tuple(member("dimensions", &Type::dimensions),
                                                  member("offsets", &Type::offsets), member("values", &Type::values));
  static constexpr auto constructors =
      util::tensor::detail::ArrayConstructors<T, std::make_index_sequence<N>>::value;
  using bases = BaseClasses<>;
};

// "util::tensor::Array2Int8": the rank and the element word.
template <class T, std::size_t N>
struct ruvex::RegisterImplementation<util::tensor::Array<T, N>> {
  static std::string registerName() {
    return "util::tensor::Array" + std::to_string(N) + util::tensor::detail::elementWord<T>();
  }
};

// The instances in use, each compiled once in util/tensor/Array.cpp.
#define TALVO_TENSOR_ARRAY_INSTANCES(X) \
  X(signed char, 2)                     \
  X(signed char, 4)                     \
  X(bool, 4)                            \
  X(short, 1)                           \
  X(bool, 1)                            \
  X(short, 3)                           \
  X(bool, 3)

#define TALVO_TENSOR_ARRAY_EXTERN(T, N)                                                                          \
  extern template class util::tensor::Array<T, N>;                                                               \
  extern template std::string util::tensor::describeInconsistency(const util::tensor::Array<T, N>&);             \
  extern template util::tensor::Array<T, N> util::tensor::arrayFromVector<T, N>(const util::tensor::Nested<T, N>&); \
  extern template util::tensor::Nested<T, N> util::tensor::buildList(const util::tensor::Array<T, N>&);          \
  extern template bool util::tensor::checkArray<T, N, N>(util::tensor::Extents<N>,                               \
                                                         const util::tensor::Nested<T, N>&);                     \
  extern template util::tensor::Extents<N> util::tensor::shapeOf<T, N>(const util::tensor::Nested<T, N>&);       \
  extern template bool util::reportIfDimensionNotMatch(const util::tensor::Array<T, N>&,                         \
                                                       const util::tensor::Extents<N>&, const char*, std::ostream&);
TALVO_TENSOR_ARRAY_INSTANCES(TALVO_TENSOR_ARRAY_EXTERN)
#undef TALVO_TENSOR_ARRAY_EXTERN
