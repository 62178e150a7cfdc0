#pragma once

// The client-side proxy of one whole remote element of a reflected type T: a
// member handle per reflected data member and a method handle per reflected
// method, found by reflection name and numbered by table position. Building
// one sends nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

#include "ruvex/Meta.h"
#include "ruvex/TypeInfo.h"
#include "ruvex/remote/Element.h"
#include "ruvex/remote/Member.h"
#include "ruvex/remote/MemberFunction.h"

namespace ruvex::remote {

// What a proxy needs to know of one member or method of its type: its name
// and the records of its declared types.
struct MemberRecord {
  const char* name;
  traits::TypeInfo (*type)();
};
struct MethodRecord {
  const char* name;
  traits::TypeInfo (*returnType)();
  traits::TypeInfo (*paramType)();
};

// The handles of a proxy, whatever its type.
class ClassBase : public Element {
 public:
  using Element::Element;

  std::unordered_map<std::string, Member> members;
  std::unordered_map<std::string, MemberFunction> memberFunctions;

 protected:
  // A name declared twice keeps its first entry; every entry keeps its own
  // table position as its index.
  void bind(std::span<const MemberRecord> memberRecords, std::span<const MethodRecord> methodRecords);
};

template <class T>
class Class : public ClassBase {
 public:
  Class(MessageChannel& channel, StoreRef reference) : ClassBase(channel, reference) { bindTables(); }

  // The proxy of what method `index` of the parent's object returns by
  // reference when called with `arguments`.
  template <class... Args>
  Class(const Element& parent, std::uint64_t index, std::tuple<Args...>&& arguments)
      : ClassBase(parent, index, std::move(arguments)) {
    bindTables();
  }

 private:
  static constexpr auto memberRecords = [] {
    if constexpr (traits::HasMembers<T>) {
      return std::apply(
          [](const auto&... member) {
            return std::array<MemberRecord, sizeof...(member)>{MemberRecord{
                member.name,
                &traits::getTypeInfo<typename std::remove_cvref_t<decltype(member)>::value_type>}...};
          },
          MetaHolder<T>::members);
    } else {
      return std::array<MemberRecord, 0>{};
    }
  }();
  static constexpr auto methodRecords = [] {
    if constexpr (traits::HasMethods<T>) {
      return std::apply(
          [](const auto&... method) {
            return std::array<MethodRecord, sizeof...(method)>{MethodRecord{
                method.name,
                &traits::getTypeInfo<typename std::remove_cvref_t<decltype(method)>::return_type>,
                &traits::getTypeInfo<typename std::remove_cvref_t<decltype(method)>::params>}...};
          },
          MetaFunctionHolder<T>::memberFuncs);
    } else {
      return std::array<MethodRecord, 0>{};
    }
  }();

  void bindTables() { bind(memberRecords, methodRecords); }
};

}  // namespace ruvex::remote
