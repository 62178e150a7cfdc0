#pragma once

// The two methods an event record shows in Python: its field-by-field
// equality as "__eq__" and its text form as "__str__". Their positions are the
// method indices that remote calls carry. Any family's records use them.

#include <tuple>

#include "ruvex/Meta.h"

namespace ruvex::detail {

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

}  // namespace ruvex::detail

// The methods entry of one record: RUVEX_RECORD_METHODS(tarsk2b::event::Spike).
#define RUVEX_RECORD_METHODS(R) \
  template <>                   \
  struct ruvex::MetaFunctionHolder<R> : ruvex::detail::RecordMethods<R> {};

namespace ruvex::detail {

// Records that show no text form: equality alone.
template <class Record>
struct RecordEquality {
  static constexpr auto memberFuncs = std::make_tuple(ruvex::method("__eq__", &Record::operator==));
};

}  // namespace ruvex::detail

// The methods entry of a record without a text form: RUVEX_RECORD_EQUALITY(zephin::event::Spike).
#define RUVEX_RECORD_EQUALITY(R) \
  template <>                    \
  struct ruvex::MetaFunctionHolder<R> : ruvex::detail::RecordEquality<R> {};
