#pragma once

// A pair of per-axis values: pixel positions and window corners, sizes and
// kernel shapes, strides, pooling and per-axis flags. The JSON and binary
// forms live in util/Vec2Archive.h, so that this header stays free of cereal.

#include <string>
#include <tuple>
#include <type_traits>

#include "ruvex/Meta.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/TypeName.h"

namespace util {

template <class T>
struct Vec2 {
  T x{};
  T y{};

  Vec2() = default;
  Vec2(T x, T y) : x(x), y(y) {}

  // "(-1,7)"; 8-bit and bool components are written as numbers.
  std::string toString() const {
    return "(" + std::to_string(static_cast<Wide>(x)) + "," + std::to_string(static_cast<Wide>(y)) + ")";
  }

  bool operator==(const Vec2&) const = default;

 private:
  using Wide = std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>;
};

// Binary and JSON forms; defined in util/Vec2Archive.h and instantiated there
// for the system's archives.
template <class Archive, class T>
void serialize(Archive& archive, Vec2<T>& vector);

}  // namespace util

template <class T>
struct ruvex::MetaHolder<util::Vec2<T>> {
  static constexpr auto members = std::make_tuple(member("x", &util::Vec2<T>::x), member("y", &util::Vec2<T>::y));
  static constexpr auto constructors =
      std::make_tuple(Constructor<>{}, constructor<T, T>(parameters("x", "y")));
  using bases = BaseClasses<>;
};

template <class T>
struct ruvex::MetaFunctionHolder<util::Vec2<T>> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &util::Vec2<T>::toString));
};

// "Vec2_unsigned_int": a name without namespace, so the class lands in the
// top-level module.
template <class T>
struct ruvex::RegisterImplementation<util::Vec2<T>> {
  static std::string registerName() { return "Vec2_" + snakeCase(std::string(typeName<T>())); }
};

#define TALVO_VEC2_INSTANCES(X) \
  X(unsigned int)               \
  X(int)                        \
  X(unsigned char)              \
  X(bool)

#define TALVO_VEC2_EXTERN(T) extern template struct util::Vec2<T>;
TALVO_VEC2_INSTANCES(TALVO_VEC2_EXTERN)
#undef TALVO_VEC2_EXTERN
