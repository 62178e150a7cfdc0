#pragma once

// Building requests by hand, as a remote proxy and a requesting dispatcher
// would, and reading answers off a channel.

#include <optional>
#include <string>

#include "ruvex/MessageChannel.h"
#include "ruvex/Serialization.h"
#include "ruvex/Uuid.h"
#include "ruvex/messages/Messages.h"

namespace testsupport {

inline ruvex::Bytes trailer(std::uint64_t replyNode, std::uint64_t counter) {
  return ruvex::serializeToBuffer(replyNode, ruvex::uuid{0, counter}.str());
}

inline ruvex::Bytes headerBytes(const ruvex::messages::Header& header) { return ruvex::serializeToBuffer(header); }

inline std::optional<ruvex::messages::Response> takeResponse(ruvex::MessageChannel& channel) {
  auto message = channel.tryReceive();
  if (!message || !std::holds_alternative<ruvex::messages::Response>(*message)) return std::nullopt;
  return std::get<ruvex::messages::Response>(std::move(*message));
}

}  // namespace testsupport
