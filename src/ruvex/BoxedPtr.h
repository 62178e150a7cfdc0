#pragma once

// A pointer of the running process carried as a plain value, so that it can
// pass through Python and remote calls and come back to code of the same
// process. A box is accepted back only if this process issued it for exactly
// the requested type and the object has not revoked it since: address,
// process id and type name alone could be forged by any peer.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "ruvex/Meta.h"
#include "ruvex/TypeName.h"

namespace ruvex {

struct BoxedPtr {
  std::uint64_t address = 0;
  std::int32_t pid = 0;
  std::string type;

  // True for a non-null box made in this process that is still issued.
  bool isValid() const;

  template <class T>
  T get() const {
    static_assert(std::is_pointer_v<T>);
    checkIssued(typeName<T>());
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(address));
  }

 private:
  // Throws the unboxing error unless the box may be used as requestedType.
  void checkIssued(std::string_view requestedType) const;
};

namespace detail {
BoxedPtr issueBox(const void* pointer, std::string_view type);
}  // namespace detail

template <class T>
BoxedPtr makeBoxedPtr(T pointer) {
  static_assert(std::is_pointer_v<T>);
  return detail::issueBox(static_cast<const void*>(pointer), typeName<T>());
}

// Called by an object that handed out boxes of itself before it goes away, so
// that a box kept somewhere no longer reaches it.
void revokeBoxedPtrs(const void* pointer);

}  // namespace ruvex

template <>
struct ruvex::MetaHolder<ruvex::BoxedPtr> {
  static constexpr auto none = property::PythonAccessSpecifier::none;
  static constexpr auto members = std::make_tuple(member<none>("address", &BoxedPtr::address),
                                                  member<none>("pid", &BoxedPtr::pid),
                                                  member<none>("type", &BoxedPtr::type));
};

template <>
struct ruvex::MetaFunctionHolder<ruvex::BoxedPtr> {
  static constexpr auto memberFuncs = std::make_tuple(method("isValid", &BoxedPtr::isValid));
};
