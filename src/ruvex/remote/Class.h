#pragma once

// The client-side proxy of one whole remote element of a reflected type T: a
// member handle per reflected data member and a method handle per reflected
// method, found by reflection name and numbered by table position. Building
// one sends nothing.

#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>

#include "ruvex/Meta.h"
#include "ruvex/TypeInfo.h"
#include "ruvex/remote/Element.h"
#include "ruvex/remote/Member.h"
#include "ruvex/remote/MemberFunction.h"

namespace ruvex::remote {

template <class T>
class Class : public Element {
 public:
  Class(MessageChannel& channel, StoreRef reference) : Element(channel, reference) { bindMembersAndMethods(); }

  // The proxy of what method `index` of the parent's object returns by
  // reference when called with `arguments`.
  template <class... Args>
  Class(const Element& parent, std::uint64_t index, std::tuple<Args...>&& arguments)
      : Element(parent, index, std::move(arguments)) {
    bindMembersAndMethods();
  }

  std::unordered_map<std::string, Member> members;
  std::unordered_map<std::string, MemberFunction> memberFunctions;

 private:
  // A name declared twice keeps its first entry; the counters advance anyway,
  // so every entry keeps its own table position.
  void bindMembersAndMethods() {
    if constexpr (traits::HasMembers<T>) {
      forEachIndexed(MetaHolder<T>::members, [&](const auto& member, auto index) {
        using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
        members.try_emplace(member.name, *this, traits::getTypeInfo<Value>(), index.value);
      });
    }
    if constexpr (traits::HasMethods<T>) {
      forEachIndexed(MetaFunctionHolder<T>::memberFuncs, [&](const auto& method, auto index) {
        using Method = std::remove_cvref_t<decltype(method)>;
        memberFunctions.try_emplace(method.name, *this, traits::getTypeInfo<typename Method::return_type>(),
                                    traits::getTypeInfo<typename Method::params>(), index.value);
      });
    }
  }
};

}  // namespace ruvex::remote
