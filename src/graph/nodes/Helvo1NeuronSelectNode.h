#pragma once

// Passes on only the spikes of a chosen list of neurons, each named by its
// global id (chip × 1024 + core × 256 + neuron); timestamp-wrap events never
// pass a selecting node. Until a list is set, and after reset, the node
// passes every event.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "graph/nodes/Handles.h"
#include "graph/nodes/RegisteredNames.h"
#include "ruvex/Meta.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class Event>
class Helvo1NeuronSelectNode : public vessa::FilterInterface<std::shared_ptr<std::vector<Event>>,
                                                             std::shared_ptr<std::vector<Event>>> {
 public:
  using Predicate = std::function<bool(const Event&)>;
  using vessa::NodeInterface::addDestination;
  using vessa::NodeInterface::removeDestination;

  Helvo1NeuronSelectNode() : predicate(passAll) {}
  ~Helvo1NeuronSelectNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  void setNeurons(std::vector<int> neurons) {
    Predicate selecting = [neurons = std::move(neurons)](const Event& event) {
      // Only spikes have a neuron: alternative 0.
      const auto* spike = std::get_if<0>(&event);
      if (spike == nullptr) return false;
      const int global = spike->chipId * 1024 + spike->coreId * 256 + spike->neuronId;
      return std::find(neurons.begin(), neurons.end(), global) != neurons.end();
    };
    std::lock_guard lock(predicateMutex);
    predicate = std::move(selecting);
  }

  void reset() {
    std::lock_guard lock(predicateMutex);
    predicate = passAll;
  }

  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(this->getInputChannel()); }
  bool addDestination(ruvex::BoxedPtr destination) {
    return addDestination(detail::unboxHandle(destination));
  }
  bool removeDestination(ruvex::BoxedPtr destination) {
    return removeDestination(detail::unboxHandle(destination));
  }

  // Gathers the passing events of every queued batch into one batch; never
  // waits for input, and sends nothing when nothing passed.
  void apply() override {
    std::lock_guard lock(predicateMutex);
    auto selected = std::make_shared<std::vector<Event>>();
    while (auto batch = this->inputChannel->tryReceive()) {
      const Predicate test = predicate;
      for (const auto& event : **batch) {
        if (test(event)) selected->push_back(event);
      }
    }
    if (selected->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(selected));
  }

 private:
  static bool passAll(const Event&) { return true; }

  std::mutex predicateMutex;
  Predicate predicate;
};

}  // namespace graph::nodes

template <class Event>
struct ruvex::RegisterImplementation<graph::nodes::Helvo1NeuronSelectNode<Event>> {
  static std::string registerName() {
    return graph::nodes::detail::nodeName<Event>("graph::nodes::Helvo1NeuronSelect_");
  }
};

template <class Event>
struct ruvex::MetaHolder<graph::nodes::Helvo1NeuronSelectNode<Event>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class Event>
struct ruvex::MetaFunctionHolder<graph::nodes::Helvo1NeuronSelectNode<Event>> {
  using Node = graph::nodes::Helvo1NeuronSelectNode<Event>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setNeurons", &Node::setNeurons, parameters("neurons")), method("reset", &Node::reset),
      method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
