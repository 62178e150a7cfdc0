#pragma once

// The client-side handle of one method of a remote element. invoke checks the
// caller's signature against the recorded one, sends the call and waits for
// its answer; for a method that returns a reference to a plain value held by
// the object it sends nothing and returns a member for that value instead.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "ruvex/Invoker.h"
#include "ruvex/TypeInfo.h"
#include "ruvex/remote/Element.h"
#include "ruvex/remote/Member.h"
#include "ruvex/remote/RPCFuture.h"

namespace ruvex {
namespace traits {
template <class R>
inline constexpr bool held_resource_is_property_v =
    is_held_resource_v<R>&& is_property_v<std::remove_cvref_t<R>>;
}  // namespace traits

namespace remote {

class MemberFunction : public Element {
 public:
  MemberFunction(const Element& element, traits::TypeInfo returnType, traits::TypeInfo paramType,
                 std::uint64_t id)
      : Element(element), id_(id), returnType_(std::move(returnType)), paramType_(std::move(paramType)) {}
  MemberFunction(MessageChannel& channel, StoreRef reference, traits::TypeInfo returnType,
                 traits::TypeInfo paramType, std::uint64_t id)
      : Element(channel, reference),
        id_(id),
        returnType_(std::move(returnType)),
        paramType_(std::move(paramType)) {}

  // Runs the method remotely. R and Args are the method's declared result and
  // parameter types: invoke<void, const std::string&>("abc").
  template <class R, class... Args>
  auto invoke(std::type_identity_t<Args>... args) const {
    rtcheck<R, FunctionParams<Args...>>();
    if constexpr (traits::is_held_resource_v<R>) {
      static_assert(traits::held_resource_is_property_v<R>,
                    "a method returning a held class is reached through a child proxy, not invoked");
      return Member(Element(*this, id_, std::tuple<std::remove_cvref_t<Args>...>(args...)),
                    traits::getTypeInfo<std::remove_cvref_t<R>>(), Member::wholeValue);
    } else {
      messages::Call call;
      call.header = {0, getReference(), StoreCommand::call, id_};
      call.buffer = serializeToBuffer(std::forward_as_tuple(args...));
      auto answer = request(std::move(call), timeLimits().methodCall);
      if constexpr (!std::is_void_v<R>) return deserializeElement<R>(answer);
    }
  }

  template <class R, class Params>
  void rtcheck() const {
    if (returnType_ == traits::getTypeInfo<R>() && paramType_ == traits::getTypeInfo<Params>()) return;
    throw std::runtime_error("Type mismatch in member function invokation.\nThis = " + (*this)() +
                             ".\nGiven return = " + traits::getTypeInfo<R>()() +
                             ".\nGiven param = " + traits::getTypeInfo<Params>()() + ".\n");
  }

  // "ruvex::remote::MemberFunction{ return = ..., param = ..., id = 3, ref = ...}"
  std::string operator()() const;

  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  traits::TypeInfo returnType_;
  traits::TypeInfo paramType_;
};

}  // namespace remote
}  // namespace ruvex
