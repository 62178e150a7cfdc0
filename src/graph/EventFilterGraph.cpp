#include "graph/EventFilterGraph.h"

#include <log4cpp/Category.hh>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Handles.h"
#include "vessa/Interruption.h"

namespace graph {

namespace {

log4cpp::Category& logger() { return log4cpp::Category::getInstance("graph::EventFilterGraph"); }

std::string edgeText(std::uint64_t from, std::uint64_t to) {
  return std::to_string(from) + " -> " + std::to_string(to);
}

}  // namespace

EventFilterGraph::~EventFilterGraph() {
  running = false;
  wakeup->notify();
  joinRunner();
}

std::optional<std::uint64_t> EventFilterGraph::addFilterNode(const std::string& key) {
  if (running) return std::nullopt;
  std::shared_ptr<vessa::NodeInterface> node =
      EventFilterNodeFactory::getInstance().buildEventFilterNode(key);
  if (!node) return std::nullopt;
  if (!Graph::add(nextNodeId, std::move(node))) return std::nullopt;
  return nextNodeId++;
}

bool EventFilterGraph::connect(std::uint64_t from, std::uint64_t to) {
  return !running && Graph::connect(from, to);
}

bool EventFilterGraph::disconnect(std::uint64_t from, std::uint64_t to) {
  return !running && Graph::disconnect(from, to);
}

bool EventFilterGraph::remove(std::uint64_t id) { return !running && Graph::remove(id); }

bool EventFilterGraph::addDestination(std::uint64_t id, ruvex::BoxedPtr destination) {
  return !running && Graph::addDestination(id, nodes::detail::unboxHandle(destination));
}

bool EventFilterGraph::removeDestination(std::uint64_t id, ruvex::BoxedPtr destination) {
  return !running && Graph::removeDestination(id, nodes::detail::unboxHandle(destination));
}

ruvex::BoxedPtr EventFilterGraph::getNodeInput(std::uint64_t id) const {
  return ruvex::makeBoxedPtr(getTypeErasedNodeInputChannel(id));
}

bool EventFilterGraph::start() {
  if (running.exchange(true)) return false;
  // A runner that ended by a failure is still to be joined.
  joinRunner();
  watchInputs(wakeup);
  runnerThread = std::thread([this] { run(); });
  return true;
}

bool EventFilterGraph::stop() {
  if (!running.exchange(false)) {
    joinRunner();
    return false;
  }
  // A sleeping runner sees the change at once.
  wakeup->notify();
  joinRunner();
  return true;
}

bool EventFilterGraph::isRunning() const { return running; }

void EventFilterGraph::run() noexcept {
  try {
    runWhile(running, *wakeup, idleStepInterval);
  } catch (const std::exception& error) {
    stopAfterFailure(std::string("The graph stopped because a node failed: ") + error.what());
  } catch (...) {
    stopAfterFailure("The graph stopped because a node failed with an unknown error");
  }
}

void EventFilterGraph::stopAfterFailure(const std::string& reason) noexcept {
  try {
    logger().fatal(reason);
    std::lock_guard lock(failureMutex);
    runnerFailure = std::make_exception_ptr(std::runtime_error(reason));
  } catch (...) {
    // Nothing is left to report with; the graph stops all the same.
  }
  running = false;
}

void EventFilterGraph::joinRunner() noexcept {
  if (!runnerThread.joinable() || runnerThread.get_id() == std::this_thread::get_id()) return;
  // The pass under way may take a while; the interpreter's other threads run
  // meanwhile.
  {
    vessa::BlockingRegion outsideInterpreter;
    runnerThread.join();
  }
  // Puts into a stopped graph's nodes wake nothing.
  watchInputs(nullptr);
}

void EventFilterGraph::raiseRunnerFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard lock(failureMutex);
    failure = std::exchange(runnerFailure, nullptr);
  }
  if (!failure) return;
  joinRunner();
  std::rethrow_exception(failure);
}

void EventFilterGraph::refuse(const char* whileRunning, const std::string& otherwise) {
  throw std::invalid_argument(running ? std::string(whileRunning) : otherwise);
}

std::uint64_t EventFilterGraph::addFilterNodeOrRaise(const std::string& key) {
  raiseRunnerFailure();
  if (auto id = addFilterNode(key)) return *id;
  refuse("Cannot add node while graph is running!", "Unknown type: " + key);
}

ruvex::BoxedPtr EventFilterGraph::getNodeInputOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  auto input = getNodeInput(id);
  if (!input.isValid()) throw std::invalid_argument("Node " + std::to_string(id) + " doesn't exist!");
  return input;
}

bool EventFilterGraph::connectOrRaise(std::uint64_t from, std::uint64_t to) {
  raiseRunnerFailure();
  if (connect(from, to)) return true;
  refuse("Cannot connect nodes while graph is running!", "Cannot create connection " + edgeText(from, to));
}

bool EventFilterGraph::removeOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  if (remove(id)) return true;
  refuse("Cannot remove node while graph is running!", "Cannot remove node " + std::to_string(id));
}

bool EventFilterGraph::disconnectOrRaise(std::uint64_t from, std::uint64_t to) {
  raiseRunnerFailure();
  if (disconnect(from, to)) return true;
  refuse("Cannot disconnect nodes while graph is running!", "Cannot disconnect " + edgeText(from, to));
}

bool EventFilterGraph::addDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination) {
  raiseRunnerFailure();
  if (addDestination(id, std::move(destination))) return true;
  refuse("Cannot add destination to node while graph is running!", "Cannot add destination!");
}

bool EventFilterGraph::removeDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination) {
  raiseRunnerFailure();
  if (removeDestination(id, std::move(destination))) return true;
  refuse("Cannot remove destination to node while graph is running!", "Cannot remove destination!");
}

vessa::NodeInterface& EventFilterGraph::getNodeOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  return getNode(id);
}

std::shared_ptr<vessa::NodeInterface> EventFilterGraph::getSharedNodeOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  return getSharedNode(id);
}

bool EventFilterGraph::hasNodeOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  return hasNode(id);
}

bool EventFilterGraph::startOrRaise() {
  raiseRunnerFailure();
  return start();
}

bool EventFilterGraph::stopOrRaise() {
  raiseRunnerFailure();
  return stop();
}

}  // namespace graph
