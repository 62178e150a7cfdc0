#pragma once

// Fans one stream of event batches out to several destinations, each getting
// only the events that pass a predicate chosen by name when the destination
// is attached. The code that builds the node fills its predicate table.
//
// Destinations change on one thread (a node's dispatcher serving remote
// calls) while another steps the node (the viewer's render loop), so the
// tables and the destination list share the node's destination lock.
//
// The node never owns a destination: when the owner of a named channel lets
// it go (the viewer removing a plot), the channel ends and the node drops its
// entries with the other expired destinations.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/nodes/Handles.h"
#include "ostrel/Event.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class E>
class SplittingNode
    : public vessa::FilterInterface<std::shared_ptr<std::vector<E>>, std::shared_ptr<std::vector<E>>> {
  using Batch = std::shared_ptr<std::vector<E>>;
  using ChannelRef = std::weak_ptr<vessa::Channel<Batch>>;

 public:
  using Predicate = std::function<bool(E)>;
  using vessa::NodeInterface::addDestination;
  using vessa::NodeInterface::removeDestination;

  ~SplittingNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  // Enters a named predicate; a name already present keeps its first one.
  bool addPredicate(std::string name, Predicate predicate) {
    std::lock_guard lock(this->destinationsMutex);
    return predicates.try_emplace(std::move(name), std::move(predicate)).second;
  }

  // Attaches a channel under a predicate name; a channel has one name at a time.
  bool addDestination(std::string predicateName, ruvex::BoxedPtr destination) {
    const auto channel = this->parseDestinationChannel(detail::unboxHandle(destination)).lock();
    std::lock_guard lock(this->destinationsMutex);
    if (predicates.count(predicateName) == 0 || !channel) return false;
    if (!destinationNames.try_emplace(ChannelRef(channel), std::move(predicateName)).second) return false;
    this->destinations.push_back(channel);
    return true;
  }

  bool removeDestination(ruvex::BoxedPtr destination) {
    const auto channel = this->parseDestinationChannel(detail::unboxHandle(destination));
    std::lock_guard lock(this->destinationsMutex);
    const auto removed = vessa::detail::eraseIf(
        this->destinations, [&](const auto& entry) { return vessa::detail::sameOwner(entry, channel); });
    if (removed == 0) return false;
    return destinationNames.erase(channel) != 0;
  }

  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(this->getInputChannel()); }

  // Every destination gets one new batch per step in which events arrived,
  // with the events that pass its predicate, also when none does.
  void apply() override {
    std::vector<E> combined;
    while (auto batch = this->inputChannel->tryReceive())
      combined.insert(combined.end(), (*batch)->begin(), (*batch)->end());
    if (combined.empty()) return;
    std::lock_guard lock(this->destinationsMutex);
    for (const auto& entry : this->destinations) {
      const auto channel = entry.lock();
      if (!channel) continue;
      // A destination attached without a name (through the generic
      // connectTo) has no predicate: it gets nothing.
      const auto named = destinationNames.find(entry);
      if (named == destinationNames.end()) continue;
      const auto predicate = predicates.at(named->second);
      auto selected = std::make_shared<std::vector<E>>();
      for (const auto& event : combined) {
        if (predicate(event)) selected->push_back(event);
      }
      channel->send(std::move(selected));
    }
    vessa::detail::eraseIf(this->destinations, [](const auto& entry) { return entry.expired(); });
    std::erase_if(destinationNames, [](const auto& named) { return named.first.expired(); });
  }

  // How many channels have a predicate name.
  std::size_t namedDestinationCount() const {
    std::lock_guard lock(this->destinationsMutex);
    return destinationNames.size();
  }

 private:
  std::unordered_map<std::string, Predicate> predicates;
  // Keyed by the channel's ownership, which stays comparable after the
  // channel has ended.
  std::map<ChannelRef, std::string, std::owner_less<>> destinationNames;
};

}  // namespace graph::nodes

// The event type's name stays as written ("SplittingNode_ostrel::Event"), so
// the Python class is Event in the submodule SplittingNode_ostrel; it is also
// the type name a store reports for a splitter.
template <class E>
struct ruvex::RegisterImplementation<graph::nodes::SplittingNode<E>> {
  static std::string registerName() { return "SplittingNode_" + ruvex::registeredName<E>(); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::SplittingNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::SplittingNode<E>> {
  using Node = graph::nodes::SplittingNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("addDestination", overload<std::string, BoxedPtr>(&Node::addDestination),
             parameters("predicate_name", "destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")),
      method("getInputChannel", &Node::getInput));
};
