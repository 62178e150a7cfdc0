#pragma once

// Picks one kind of event out of a chip's output stream. The user chooses by
// name either one alternative of the variant or the whole variant; each step
// takes everything queued, drops the events of other types and sends what is
// left to destinations of the variant (as variant values) and to
// destinations of the chosen alternative (as plain records).

#include <algorithm>
#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/nodes/Handles.h"
#include "graph/nodes/RegisteredNames.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/TypeName.h"
#include "vessa/Channel.h"
#include "vessa/FilterInterface.h"
#include "vessa/NodeInterface.h"

namespace graph::nodes {

template <class Variant>
class EventTypeFilterNode;

template <class... Alternatives>
class EventTypeFilterNode<std::variant<Alternatives...>> : public vessa::NodeInterface {
  using Variant = std::variant<Alternatives...>;
  template <class T>
  using Batch = std::shared_ptr<std::vector<T>>;
  template <class T>
  using ChannelRef = std::weak_ptr<vessa::Channel<Batch<T>>>;

 public:
  static constexpr std::size_t N = sizeof...(Alternatives);
  // Kind 0 is a channel of the whole variant, kind k one of alternative k.
  using DestinationChannel = std::variant<ChannelRef<Variant>, ChannelRef<Alternatives>...>;

  EventTypeFilterNode()
      : inputChannel(std::make_shared<vessa::Channel<Batch<Variant>>>()),
        inputChannelHandle(ChannelRef<Variant>(inputChannel)),
        availableTypes{ruvex::registeredName<Variant>(), std::string(typeName<Alternatives>())...} {}

  ~EventTypeFilterNode() override { detail::revokeHandleBoxes(&inputChannelHandle); }

  void apply() override {
    const int chosen = desiredTypeIndex.load();
    if (chosen < 0 || chosen > static_cast<int>(N)) {
      removeExpiredDestinations();
      return;
    }
    if (chosen == 0) {
      passAll();
    } else {
      passAlternative(static_cast<std::size_t>(chosen));
    }
    removeExpiredDestinations();
  }

  const std::any* getInputChannel() const override { return &inputChannelHandle; }
  // While no type is chosen the input stays queued for a later choice; that
  // is no reason to step again, so holdsQueuedInput keeps its default.
  void watchInput(std::shared_ptr<vessa::Wakeup> watcher) override {
    inputChannel->setWatcher(std::move(watcher));
  }
  bool connectTo(vessa::NodeInterface& other) override { return addDestination(other.getInputChannel()); }
  bool disconnectFrom(vessa::NodeInterface& other) override {
    return removeDestination(other.getInputChannel());
  }

  bool addDestination(const std::any* handle) override {
    auto destination = parseDestinationChannel(handle);
    if (!destination) return false;
    std::lock_guard lock(destinationsMutex);
    if (existingDestination(*destination) != destinations.end()) return false;
    destinations.push_back(std::move(*destination));
    return true;
  }

  bool removeDestination(const std::any* handle) override {
    const auto destination = parseDestinationChannel(handle);
    if (!destination) return false;
    std::lock_guard lock(destinationsMutex);
    return vessa::detail::eraseIf(destinations, [&](const DestinationChannel& entry) {
             return sameChannel(entry, *destination);
           }) != 0;
  }

  // The forms Python calls: input handles boxed.
  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(getInputChannel()); }
  bool addDestination(ruvex::BoxedPtr destination) {
    return addDestination(detail::unboxHandle(destination));
  }
  bool removeDestination(ruvex::BoxedPtr destination) {
    return removeDestination(detail::unboxHandle(destination));
  }

  void setDesiredType(std::string name) const {
    for (std::size_t i = 0; i < availableTypes.size(); ++i) {
      if (availableTypes[i] == name) {
        desiredTypeIndex.exchange(static_cast<std::int32_t>(i));
        // What waited for a choice can pass now: a sleeping runner steps.
        inputChannel->wakeWatcher();
        return;
      }
    }
    throw std::runtime_error("The desired type: \"" + name + "\" is unknown!");
  }

  // The chosen alternative's name; empty while nothing or the whole variant
  // is chosen.
  std::string getDesiredType() const {
    const int chosen = desiredTypeIndex.load();
    return chosen > 0 && chosen <= static_cast<int>(N) ? availableTypes[static_cast<std::size_t>(chosen)]
                                                       : std::string();
  }

  const std::array<std::string, N + 1>& getAvailableTypes() const noexcept { return availableTypes; }

 private:
  void passAll() {
    auto kept = std::make_shared<std::vector<Variant>>();
    while (auto batch = inputChannel->tryReceive())
      kept->insert(kept->end(), (*batch)->begin(), (*batch)->end());
    if (!kept->empty()) sendToDestinations<0>(kept);
  }

  void passAlternative(std::size_t chosen) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      ((chosen == K + 1 ? passAlternative<K + 1>() : void()), ...);
    }
    (std::make_index_sequence<N>{});
  }

  template <std::size_t K>
  void passAlternative() {
    auto kept = std::make_shared<std::vector<Variant>>();
    while (auto batch = inputChannel->tryReceive()) {
      for (const auto& event : **batch) {
        if (event.index() == K - 1) kept->push_back(event);
      }
    }
    if (kept->empty()) return;
    sendToDestinations<0>(kept);
    using Alternative = std::variant_alternative_t<K - 1, Variant>;
    auto records = std::make_shared<std::vector<Alternative>>();
    records->reserve(kept->size());
    for (const auto& event : *kept) records->push_back(std::get<K - 1>(event));
    sendToDestinations<K>(records);
  }

  template <std::size_t K, class T>
  void sendToDestinations(const Batch<T>& batch) const {
    std::lock_guard lock(destinationsMutex);
    for (const auto& entry : destinations) {
      if (entry.index() != K) continue;
      if (auto channel = std::get<K>(entry).lock()) channel->send(batch);
    }
  }

  void removeExpiredDestinations() {
    std::lock_guard lock(destinationsMutex);
    vessa::detail::eraseIf(destinations, [](const DestinationChannel& entry) {
      return std::visit([](const auto& channel) { return channel.expired(); }, entry);
    });
  }

  // The first kind whose channel type the handle holds exactly.
  static std::optional<DestinationChannel> parseDestinationChannel(const std::any* handle) {
    std::optional<DestinationChannel> destination;
    if (handle == nullptr) return destination;
    [&]<std::size_t... K>(std::index_sequence<K...>) { (tryKind<K>(*handle, destination), ...); }
    (std::make_index_sequence<N + 1>{});
    return destination;
  }

  template <std::size_t K>
  static void tryKind(const std::any& handle, std::optional<DestinationChannel>& destination) {
    using Held = std::variant_alternative_t<K, DestinationChannel>;
    if (destination) return;
    if (const auto* channel = std::any_cast<Held>(&handle))
      destination.emplace(std::in_place_index<K>, *channel);
  }

  // Compared by owner, through one visit per side: visiting both at once
  // would instantiate every pair of kinds, (N + 1) squared of them.
  static std::weak_ptr<const void> ownerOf(const DestinationChannel& entry) {
    return std::visit([](const auto& channel) { return std::weak_ptr<const void>(channel); }, entry);
  }

  static bool sameChannel(const DestinationChannel& a, const DestinationChannel& b) {
    return vessa::detail::sameOwner(ownerOf(a), ownerOf(b));
  }

  typename std::vector<DestinationChannel>::const_iterator existingDestination(
      const DestinationChannel& destination) const {
    return std::find_if(destinations.begin(), destinations.end(),
                        [&](const DestinationChannel& entry) { return sameChannel(entry, destination); });
  }

  std::shared_ptr<vessa::Channel<Batch<Variant>>> inputChannel;
  std::any inputChannelHandle;
  // Changed from Python between steps while producers keep pushing.
  mutable std::mutex destinationsMutex;
  std::vector<DestinationChannel> destinations;
  const std::array<std::string, N + 1> availableTypes;
  mutable std::atomic<std::int32_t> desiredTypeIndex{-1};
};

}  // namespace graph::nodes

template <class Variant>
struct ruvex::RegisterImplementation<graph::nodes::EventTypeFilterNode<Variant>> {
  static std::string registerName() {
    return graph::nodes::detail::nodeName<Variant>("graph::nodes::EventTypeFilter_");
  }
};

template <class Variant>
struct ruvex::MetaHolder<graph::nodes::EventTypeFilterNode<Variant>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class Variant>
struct ruvex::MetaFunctionHolder<graph::nodes::EventTypeFilterNode<Variant>> {
  using Node = graph::nodes::EventTypeFilterNode<Variant>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setDesiredType", &Node::setDesiredType, parameters("name")),
      method("getDesiredType", &Node::getDesiredType), method("getAvailableTypes", &Node::getAvailableTypes),
      method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
