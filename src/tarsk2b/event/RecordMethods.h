#pragma once

// The two methods every tarsk2b event record shows in Python: its
// field-by-field equality as "__eq__" and its text form as "__str__". Their
// positions are the method indices that remote calls carry.

#include <tuple>

#include "ruvex/Meta.h"

namespace tarsk2b::event::detail {

template <class Record>
struct RecordMethods {
  static constexpr auto memberFuncs = std::make_tuple(ruvex::method("__eq__", &Record::operator==),
                                                      ruvex::method("__str__", &Record::toString));
};

template <class Record>
struct RecordConstructors {
  static constexpr auto constructors = std::tuple<ruvex::Constructor<>>{};
  using bases = ruvex::BaseClasses<>;
};

}  // namespace tarsk2b::event::detail

// The methods entry of one record: TARSK2B_RECORD_METHODS(tarsk2b::event::Spike).
#define TARSK2B_RECORD_METHODS(R) \
  template <>                     \
  struct ruvex::MetaFunctionHolder<R> : tarsk2b::event::detail::RecordMethods<R> {};
