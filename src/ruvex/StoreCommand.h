#pragma once

#include <array>
#include <cstdint>

#include "enumnames/EnumNames.h"

namespace ruvex {

// The operation a message asks for. The names are used as text too: the
// dispatcher finds the standing callback of a notification by the name of its
// command.
enum class StoreCommand : std::uint32_t {
  connect = 0,
  set = 1,
  call = 2,
  response = 3,
  directSet = 4,
  connectToDirect = 5,
  report = 6,
  internal = 7,
  get = 8,
  contentUpdate = 9,
  storeClosed = 10,
  // The answer to a request that could not be served: the request's UUID text,
  // then the error text.
  error = 11,
  // The same answer when what failed was an index or number beyond what the
  // served object has (std::out_of_range where it was thrown), so that the
  // caller raises IndexError. A command of its own keeps the payload of every
  // error answer the same two texts.
  indexError = 12,
};

}  // namespace ruvex

template <>
struct enumnames::EnumNames<ruvex::StoreCommand> {
  using C = ruvex::StoreCommand;
  static constexpr std::array entries{
      entry(C::connect, "connect"),
      entry(C::set, "set"),
      entry(C::call, "call"),
      entry(C::response, "response"),
      entry(C::directSet, "directSet"),
      entry(C::connectToDirect, "connectToDirect"),
      entry(C::report, "report"),
      entry(C::internal, "internal"),
      entry(C::get, "get"),
      entry(C::contentUpdate, "contentUpdate"),
      entry(C::storeClosed, "storeClosed"),
      entry(C::error, "error"),
      entry(C::indexError, "indexError"),
  };
};
