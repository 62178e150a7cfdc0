#pragma once

// The viewer's node: a client that reaches other nodes through a hub and
// serves the viewer's graph elements from its store.

#include <cstdint>
#include <string>

#include "ruvex/RuvexNode.h"

namespace visualizer {

class GUINode : public ruvex::RuvexNode<ruvex::Subscriber, ruvex::Pusher> {
 public:
  static constexpr std::uint64_t receivePollTimeoutMs = 100;

  GUINode(std::string senderEndpoint, std::string subscriberEndpoint, std::uint64_t nodeId)
      : RuvexNode(std::move(senderEndpoint), std::move(subscriberEndpoint), nodeId, receivePollTimeoutMs) {}
};

}  // namespace visualizer
