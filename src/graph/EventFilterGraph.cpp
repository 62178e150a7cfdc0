#include "graph/EventFilterGraph.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Handles.h"
#include "vessa/Interruption.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace graph {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"graph::EventFilterGraph"};
  return category;
}

std::string edgeText(std::uint64_t from, std::uint64_t to) {
  return std::to_string(from) + " -> " + std::to_string(to);
}

// A holder of the lifecycle lock may wait a whole pass for the runner to
// end, so the lock is taken and held outside the interpreter: no thread waits
// for it holding the interpreter lock, and none holds it while waiting to take
// the interpreter lock back. The interpreter's other threads run meanwhile.
class LifecycleLock {
 public:
  explicit LifecycleLock(std::mutex& mutex) : held(mutex) {}

 private:
  // Declared first so that it ends last, after the lock is released.
  vessa::BlockingRegion outsideInterpreter;
  std::lock_guard<std::mutex> held;
};

}  // namespace

EventFilterGraph::~EventFilterGraph() {
  enlistment.discharge();
  stop();
}

template <class Change>
auto EventFilterGraph::changeWhileStopped(const Change& change) -> Outcome {
  LifecycleLock lifecycle(lifecycleMutex);
  if (running) return Outcome::refusedWhileRunning;
  return change() ? Outcome::made : Outcome::refused;
}

auto EventFilterGraph::tryAddFilterNode(const std::string& key, std::uint64_t& id) -> Outcome {
  return changeWhileStopped([&] {
    std::shared_ptr<vessa::NodeInterface> node =
        EventFilterNodeFactory::getInstance().buildEventFilterNode(key);
    if (!node || !Graph::add(nextNodeId, std::move(node))) return false;
    id = nextNodeId++;
    return true;
  });
}

auto EventFilterGraph::tryConnect(std::uint64_t from, std::uint64_t to) -> Outcome {
  return changeWhileStopped([&] { return Graph::connect(from, to); });
}

auto EventFilterGraph::tryDisconnect(std::uint64_t from, std::uint64_t to) -> Outcome {
  return changeWhileStopped([&] { return Graph::disconnect(from, to); });
}

auto EventFilterGraph::tryRemove(std::uint64_t id) -> Outcome {
  return changeWhileStopped([&] { return Graph::remove(id); });
}

auto EventFilterGraph::tryAddDestination(std::uint64_t id, const ruvex::BoxedPtr& destination) -> Outcome {
  return changeWhileStopped(
      [&] { return Graph::addDestination(id, nodes::detail::unboxHandle(destination)); });
}

auto EventFilterGraph::tryRemoveDestination(std::uint64_t id, const ruvex::BoxedPtr& destination) -> Outcome {
  return changeWhileStopped(
      [&] { return Graph::removeDestination(id, nodes::detail::unboxHandle(destination)); });
}

std::optional<std::uint64_t> EventFilterGraph::addFilterNode(const std::string& key) {
  std::uint64_t id = 0;
  if (tryAddFilterNode(key, id) != Outcome::made) return std::nullopt;
  return id;
}

bool EventFilterGraph::connect(std::uint64_t from, std::uint64_t to) {
  return tryConnect(from, to) == Outcome::made;
}

bool EventFilterGraph::disconnect(std::uint64_t from, std::uint64_t to) {
  return tryDisconnect(from, to) == Outcome::made;
}

bool EventFilterGraph::remove(std::uint64_t id) { return tryRemove(id) == Outcome::made; }

bool EventFilterGraph::addDestination(std::uint64_t id, ruvex::BoxedPtr destination) {
  return tryAddDestination(id, destination) == Outcome::made;
}

bool EventFilterGraph::removeDestination(std::uint64_t id, ruvex::BoxedPtr destination) {
  return tryRemoveDestination(id, destination) == Outcome::made;
}

ruvex::BoxedPtr EventFilterGraph::getNodeInput(std::uint64_t id) const {
  return ruvex::makeBoxedPtr(getTypeErasedNodeInputChannel(id));
}

bool EventFilterGraph::start() {
  LifecycleLock lifecycle(lifecycleMutex);
  if (running) return false;
  // A runner that ended by a failure is still to be joined; only then may
  // `running` be set, as that runner clears it on its way out.
  joinRunner();
  watchInputs(wakeup);
  running = true;
  runnerThread = std::thread([this] { run(); });
  // Enlisted until the graph goes; the process's end stops a graph that
  // still runs then, and starts none after.
  enlistment = vessa::enlistThread(this, vessa::ThreadRank::graph, [](void* self) noexcept {
    try {
      static_cast<EventFilterGraph*>(self)->stop();
    } catch (...) {
      // The runner is joined before anything can throw; only the lock can.
    }
  });
  if (!enlistment) {
    running = false;
    wakeup->notify();
    joinRunner();
    return false;
  }
  return true;
}

bool EventFilterGraph::stop() {
  LifecycleLock lifecycle(lifecycleMutex);
  const bool wasRunning = running.exchange(false);
  // A sleeping runner sees the change at once.
  if (wasRunning) wakeup->notify();
  joinRunner();
  return wasRunning;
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
  runnerThread.join();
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
  {
    LifecycleLock lifecycle(lifecycleMutex);
    // Running again: another caller's start has joined the runner that failed.
    if (!running) joinRunner();
  }
  std::rethrow_exception(failure);
}

bool EventFilterGraph::madeOrRefuse(Outcome outcome, const char* whileRunning, const std::string& otherwise) {
  if (outcome == Outcome::made) return true;
  throw std::invalid_argument(outcome == Outcome::refusedWhileRunning ? std::string(whileRunning)
                                                                      : otherwise);
}

std::uint64_t EventFilterGraph::addFilterNodeOrRaise(const std::string& key) {
  raiseRunnerFailure();
  std::uint64_t id = 0;
  madeOrRefuse(tryAddFilterNode(key, id), "Cannot add node while graph is running!", "Unknown type: " + key);
  return id;
}

ruvex::BoxedPtr EventFilterGraph::getNodeInputOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  auto input = getNodeInput(id);
  if (!input.isValid()) throw std::invalid_argument("Node " + std::to_string(id) + " doesn't exist!");
  return input;
}

bool EventFilterGraph::connectOrRaise(std::uint64_t from, std::uint64_t to) {
  raiseRunnerFailure();
  return madeOrRefuse(tryConnect(from, to), "Cannot connect nodes while graph is running!",
                      "Cannot create connection " + edgeText(from, to));
}

bool EventFilterGraph::removeOrRaise(std::uint64_t id) {
  raiseRunnerFailure();
  return madeOrRefuse(tryRemove(id), "Cannot remove node while graph is running!",
                      "Cannot remove node " + std::to_string(id));
}

bool EventFilterGraph::disconnectOrRaise(std::uint64_t from, std::uint64_t to) {
  raiseRunnerFailure();
  return madeOrRefuse(tryDisconnect(from, to), "Cannot disconnect nodes while graph is running!",
                      "Cannot disconnect " + edgeText(from, to));
}

bool EventFilterGraph::addDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination) {
  raiseRunnerFailure();
  return madeOrRefuse(tryAddDestination(id, destination),
                      "Cannot add destination to node while graph is running!", "Cannot add destination!");
}

bool EventFilterGraph::removeDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination) {
  raiseRunnerFailure();
  return madeOrRefuse(tryRemoveDestination(id, destination),
                      "Cannot remove destination to node while graph is running!",
                      "Cannot remove destination!");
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
