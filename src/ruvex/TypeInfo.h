#pragma once

// Run-time records of types. A remote proxy never sees the object it stands
// for, so before it sends anything it compares the record of the types the
// caller uses with the record of the types the member or method was declared
// with. Records live in one process only; they never travel.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "ruvex/Meta.h"
#include "ruvex/TypeName.h"

namespace ruvex::traits {

struct TypeInfo {
  const std::type_info* type = nullptr;
  std::uint32_t meta = 0xFFFFFFFFu;
  std::string name;

  // A record without identity equals no record, not even itself.
  bool operator==(const TypeInfo& other) const {
    return type != nullptr && other.type != nullptr && *type == *other.type && meta == other.meta &&
           name == other.name;
  }

  // "ruvex::traits::TypeInfo {name = unsigned long, meta = 983048}"
  std::string operator()() const;
};

// The kind word: one bit per category that T belongs to.
template <class T>
constexpr std::uint32_t kindWord() {
  using std::is_const_v, std::is_reference_v, std::remove_reference_t;
  const auto bit = [](bool set, int position) { return set ? (std::uint32_t{1} << position) : 0u; };
  return bit(std::is_null_pointer_v<T>, 0) | bit(std::is_void_v<T>, 1) | bit(std::is_array_v<T>, 2) |
         bit(std::is_integral_v<T>, 3) | bit(std::is_floating_point_v<T>, 4) | bit(std::is_union_v<T>, 5) |
         bit(std::is_enum_v<T>, 6) | bit(std::is_function_v<T>, 7) | bit(std::is_class_v<T>, 8) |
         bit(std::is_pointer_v<T>, 9) | bit(std::is_lvalue_reference_v<T>, 10) |
         bit(std::is_rvalue_reference_v<T>, 11) | bit(is_reference_v<T>, 12) |
         bit(std::is_member_object_pointer_v<T>, 13) | bit(std::is_member_function_pointer_v<T>, 14) |
         bit(std::is_member_pointer_v<T>, 15) | bit(std::is_fundamental_v<T>, 16) |
         bit(std::is_arithmetic_v<T>, 17) | bit(std::is_scalar_v<T>, 18) | bit(std::is_object_v<T>, 19) |
         bit(std::is_compound_v<T>, 20) | bit(!is_reference_v<T> && is_const_v<T>, 21) |
         bit(std::is_volatile_v<T>, 22) | bit(is_reference_v<T> && is_const_v<remove_reference_t<T>>, 23);
}

template <class T>
TypeInfo getTypeInfo() {
  return TypeInfo{&typeid(T), kindWord<T>(), std::string(typeName<T>())};
}

}  // namespace ruvex::traits
