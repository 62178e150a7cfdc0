#pragma once

// Readers of the pieces of a served payload: a method's arguments, the header
// of the next link of an internal chain, and the reply trailer (reply node id
// and request UUID text) that the requesting dispatcher appended. Each opens a
// fresh archive on the same stream, so each read continues where the last one
// stopped.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ruvex/Meta.h"
#include "ruvex/Serialization.h"
#include "ruvex/messages/Messages.h"

namespace ruvex::messages {

inline constexpr std::size_t uuidTextSize = 36;
inline constexpr std::size_t replyTrailerSize = 8 + 8 + uuidTextSize;

struct ReplyTrailer {
  std::uint64_t replyNode = 0;
  std::string uuid;
};

// The reply node id, then the UUID text.
inline std::pair<std::uint64_t, std::string> deserializeDestinationAndUUID(std::istream& stream) {
  return deserializeElement<std::pair<std::uint64_t, std::string>>(stream);
}

template <class... Args>
std::tuple<std::remove_cvref_t<Args>...> deserializeArguments(std::istream& stream) {
  if constexpr (sizeof...(Args) == 0) {
    return {};
  } else {
    return deserializeElement<std::tuple<std::remove_cvref_t<Args>...>>(stream);
  }
}

// The arguments, then the reply trailer.
template <class... Args>
std::tuple<std::tuple<std::remove_cvref_t<Args>...>, std::uint64_t, std::string> deserializePayload(
    FunctionParams<Args...>, std::istream& stream) {
  auto arguments = deserializeArguments<Args...>(stream);
  auto [node, uuid] = deserializeDestinationAndUUID(stream);
  return {std::move(arguments), node, std::move(uuid)};
}

// The arguments of a getter, then the header of the next link.
template <class... Args>
std::pair<std::tuple<std::remove_cvref_t<Args>...>, Header> deserializeInternal(FunctionParams<Args...>,
                                                                                std::istream& stream) {
  auto arguments = deserializeArguments<Args...>(stream);
  return {std::move(arguments), deserializeElement<Header>(stream)};
}

// The reply trailer at the end of a request's payload, if it carries one. It is
// looked for from the back, so that a request whose arguments cannot be
// decoded can still be answered with an error.
std::optional<ReplyTrailer> findReplyTrailer(const Bytes& payload);

}  // namespace ruvex::messages
