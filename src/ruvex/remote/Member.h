#pragma once

// The client-side handle of one data member of a remote element, addressed on
// the wire by its index in the member table of the element's type. The index
// wholeValue stands for the whole value that the element's chain reaches.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "ruvex/TypeInfo.h"
#include "ruvex/remote/Element.h"
#include "ruvex/remote/RPCFuture.h"

namespace ruvex::remote {

class Member : public Element {
 public:
  static constexpr std::uint64_t wholeValue = std::numeric_limits<std::uint64_t>::max();

  Member(const Element& element, traits::TypeInfo typeInfo, std::uint64_t index)
      : Element(element), index_(index), typeInfo_(std::move(typeInfo)) {}
  Member(MessageChannel& channel, StoreRef reference, traits::TypeInfo typeInfo, std::uint64_t index)
      : Element(channel, reference), index_(index), typeInfo_(std::move(typeInfo)) {}

  template <class T>
  T get() const {
    rtcheck<T>();
    messages::Call call;
    call.header = {0, getReference(), StoreCommand::get, index_};
    auto answer = request(std::move(call), timeLimits().memberRead);
    return deserializeElement<T>(answer);
  }

  // Not answered: a write the serving side refuses is not reported back.
  template <class T>
  void set(T value) const {
    rtcheck<T>();
    messages::Set message;
    message.header = {0, getReference(), StoreCommand::set, index_};
    message.buffer = serializeToBuffer(value);
    send(std::move(message));
  }

  template <class T>
  void rtcheck() const {
    if (typeInfo_ == traits::getTypeInfo<T>()) return;
    throw std::runtime_error("Type mismatch in setting member. Member = " + (*this)() +
                             ", provided =  " + traits::getTypeInfo<T>()() + " was provided.");
  }

  // "ruvex::remote::Member{ type = ..., id = 2, ref = ruvex::StoreRef{ ... }}"
  std::string operator()() const;

  std::uint64_t index() const { return index_; }
  const traits::TypeInfo& typeInfo() const { return typeInfo_; }

 private:
  std::uint64_t index_;
  traits::TypeInfo typeInfo_;
};

}  // namespace ruvex::remote
