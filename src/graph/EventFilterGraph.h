#pragma once

// A graph that Python builds from nodes named by factory key and runs on a
// thread of its own. While the thread runs every change is refused, which is
// what keeps the structure fixed under the runner.
//
// The runner steps the graph pass after pass while input comes and sleeps
// while none does: a put into any node's input wakes it at once, and so do
// stop and a type filter's choice of type (which releases the events it
// kept). A sleep lasts at most idleStepInterval, after which the runner makes
// one pass all the same, for any node whose work came by another way.
//
// A node that throws while the graph runs stops the graph: the runner logs
// the failure at fatal level and ends, and the next call on the graph raises
// a std::runtime_error that says the graph stopped and why.
//
// Any thread may start, stop or change the graph. Start, stop, the runner's
// join and every change of nodes, edges or destinations take one lifecycle
// lock in turn, so that calls made at once have the effect of the same calls
// made one after another: a runner is joined by one caller only, a change
// never meets a running graph, and a refusal names the cause that held when
// the change was refused.

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ruvex/BoxedPtr.h"
#include "ruvex/Meta.h"
#include "vessa/Graph.h"
#include "vessa/ProcessEnd.h"

namespace graph {

class EventFilterGraph : public vessa::Graph {
 public:
  static constexpr std::chrono::milliseconds idleStepInterval{50};

  EventFilterGraph() = default;
  // Stops and joins the runner before the nodes go.
  ~EventFilterGraph() override;

  // The id of the new node, or none for an unknown key or while running.
  std::optional<std::uint64_t> addFilterNode(const std::string& key);
  bool connect(std::uint64_t from, std::uint64_t to) override;
  bool disconnect(std::uint64_t from, std::uint64_t to) override;
  bool remove(std::uint64_t id) override;
  using vessa::Graph::addDestination;
  using vessa::Graph::removeDestination;
  bool addDestination(std::uint64_t id, ruvex::BoxedPtr destination);
  bool removeDestination(std::uint64_t id, ruvex::BoxedPtr destination);
  // A box holding null when the graph has no node of that id.
  ruvex::BoxedPtr getNodeInput(std::uint64_t id) const;

  // False when already running; raises a failure of the previous run first.
  bool start();
  // False when not running; joins the runner (the pass under way finishes).
  bool stop();
  bool isRunning() const;

  // The forms Python calls: refusals raise std::invalid_argument with the
  // graph's texts, and a failure of the runner is raised by the next call.
  std::uint64_t addFilterNodeOrRaise(const std::string& key);
  ruvex::BoxedPtr getNodeInputOrRaise(std::uint64_t id);
  bool connectOrRaise(std::uint64_t from, std::uint64_t to);
  bool removeOrRaise(std::uint64_t id);
  bool disconnectOrRaise(std::uint64_t from, std::uint64_t to);
  bool addDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination);
  bool removeDestinationOrRaise(std::uint64_t id, ruvex::BoxedPtr destination);
  vessa::NodeInterface& getNodeOrRaise(std::uint64_t id);
  std::shared_ptr<vessa::NodeInterface> getSharedNodeOrRaise(std::uint64_t id);
  bool hasNodeOrRaise(std::uint64_t id);
  bool startOrRaise();
  bool stopOrRaise();

 private:
  // What a change came to, decided once under the lifecycle lock together
  // with the change itself.
  enum class Outcome { made, refusedWhileRunning, refused };

  // Makes the change (a call that says whether it succeeded) unless the graph
  // runs.
  template <class Change>
  Outcome changeWhileStopped(const Change& change);
  Outcome tryAddFilterNode(const std::string& key, std::uint64_t& id);
  Outcome tryConnect(std::uint64_t from, std::uint64_t to);
  Outcome tryDisconnect(std::uint64_t from, std::uint64_t to);
  Outcome tryRemove(std::uint64_t id);
  Outcome tryAddDestination(std::uint64_t id, const ruvex::BoxedPtr& destination);
  Outcome tryRemoveDestination(std::uint64_t id, const ruvex::BoxedPtr& destination);

  void run() noexcept;
  void stopAfterFailure(const std::string& reason) noexcept;
  // Joins a runner that ended by itself and rethrows what ended it, once.
  void raiseRunnerFailure();
  // The caller holds the lifecycle lock and has cleared `running`.
  void joinRunner() noexcept;
  // True for a change made; otherwise raises the text of the outcome's cause.
  static bool madeOrRefuse(Outcome outcome, const char* whileRunning, const std::string& otherwise);

  // Held, outside the interpreter, by start, stop, the runner's join and
  // every change; it guards runnerThread and nextNodeId, and `running` only
  // becomes true under it.
  std::mutex lifecycleMutex;
  std::uint64_t nextNodeId = 0;
  // Read by the runner and by isRunning without the lock; the runner clears
  // it by itself when a node fails.
  std::atomic<bool> running{false};
  // Shared with the nodes' input channels while the graph runs.
  std::shared_ptr<vessa::Wakeup> wakeup = std::make_shared<vessa::Wakeup>();
  std::thread runnerThread;
  std::mutex failureMutex;
  std::exception_ptr runnerFailure;
  // Last, so that it goes first, after the destructor has discharged it.
  vessa::ThreadEnlistment enlistment;
};

}  // namespace graph

template <>
struct ruvex::MetaHolder<graph::EventFilterGraph> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaFunctionHolder<graph::EventFilterGraph> {
  using Graph = graph::EventFilterGraph;
  static constexpr auto memberFuncs = std::make_tuple(
      method("addFilterNode", &Graph::addFilterNodeOrRaise, parameters("key")),
      method("getNodeInput", &Graph::getNodeInputOrRaise, parameters("id")),
      method("connect", &Graph::connectOrRaise, parameters("from_id", "to_id")),
      method("remove", &Graph::removeOrRaise, parameters("id")),
      method("disconnect", &Graph::disconnectOrRaise, parameters("from_id", "to_id")),
      method("addDestination", &Graph::addDestinationOrRaise, parameters("id", "handle")),
      method("removeDestination", &Graph::removeDestinationOrRaise, parameters("id", "handle")),
      method("getNode", &Graph::getNodeOrRaise, parameters("id")),
      method("hasNode", &Graph::hasNodeOrRaise, parameters("id")), method("start", &Graph::startOrRaise),
      method("stop", &Graph::stopOrRaise));
};
