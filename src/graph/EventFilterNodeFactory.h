#pragma once

// The process-wide table from a node name to a function that builds a new
// graph node of that kind. Each event family fills in its own names while the
// module loads (GRAPH_REGISTER_FILTER_NODE); Python graphs name their nodes by
// them. It is written only during static initialisation, so it has no lock.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "vessa/NodeInterface.h"

namespace graph {

using NodeBuilder = std::function<std::unique_ptr<vessa::NodeInterface>()>;

class EventFilterNodeFactory {
 public:
  static EventFilterNodeFactory& getInstance();

  // True for a new key; a key already present gets the new builder and the
  // result is false.
  bool registerNodeBuilder(std::string key, NodeBuilder builder);

  // A new node, or an empty pointer for a key that is not registered.
  std::unique_ptr<vessa::NodeInterface> buildEventFilterNode(const std::string& key) const;

 private:
  EventFilterNodeFactory() = default;

  std::unordered_map<std::string, NodeBuilder> builders;
};

// A builder for a node made by its constructor without arguments.
template <class Node>
std::unique_ptr<vessa::NodeInterface> defaultConstructibleFilter() {
  return std::make_unique<Node>();
}

}  // namespace graph

#define GRAPH_FACTORY_CONCAT_(a, b) a##b
#define GRAPH_FACTORY_CONCAT(a, b) GRAPH_FACTORY_CONCAT_(a, b)
// Registers a node builder under a key while the library loads.
#define GRAPH_REGISTER_FILTER_NODE(key, builder)                                             \
  [[maybe_unused]] static const bool GRAPH_FACTORY_CONCAT(graph_filter_node_, __COUNTER__) = \
      ::graph::EventFilterNodeFactory::getInstance().registerNodeBuilder(key, builder)
