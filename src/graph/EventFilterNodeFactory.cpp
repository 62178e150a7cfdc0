#include "graph/EventFilterNodeFactory.h"

namespace graph {

EventFilterNodeFactory& EventFilterNodeFactory::getInstance() {
  // Never destroyed: a call served while the process exits may still add a
  // node.
  static auto* const factory = new EventFilterNodeFactory;
  return *factory;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const EventFilterNodeFactory& factoryAtLoad = EventFilterNodeFactory::getInstance();

bool EventFilterNodeFactory::registerNodeBuilder(std::string key, NodeBuilder builder) {
  auto [entry, inserted] = builders.try_emplace(std::move(key), builder);
  if (!inserted) entry->second = std::move(builder);
  return inserted;
}

std::unique_ptr<vessa::NodeInterface> EventFilterNodeFactory::buildEventFilterNode(
    const std::string& key) const {
  const auto found = builders.find(key);
  if (found == builders.end() || !found->second) return nullptr;
  return found->second();
}

}  // namespace graph
