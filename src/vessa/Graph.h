#pragma once

// A set of graph nodes under numeric ids, their connections kept as a
// directed acyclic graph, stepped one processing step per node in topological
// order. The graph's lock guards the nodes, the edges and the executor
// cache; compute holds it across a whole pass, so a structural change from
// another thread waits for the pass to end and a node's destinations never
// change while it runs. The lock serves waiters in turn, so a runner that
// starts pass after pass cannot keep changes out, and a thread of the
// embedding waits for it without the interpreter lock. Lookups (hasNode,
// getNode, getTypeErasedNodeInputChannel) do not wait for a pass: a second,
// short lock guards the node table and the edges against them, taken by
// changes only while they write. Neither lock is recursive: no operation
// calls another while holding one. A graph, its runner and its executor's
// workers are bound to the process that made them (ProcessBound).

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vessa/DAG.h"
#include "vessa/NodeInterface.h"
#include "vessa/ProcessBound.h"
#include "vessa/SpinLock.h"
#include "vessa/Wakeup.h"

namespace vessa {

class GraphExecutor;

class Graph : public ProcessBound {
 public:
  Graph() = default;
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;
  ~Graph() override = default;

  // One pass over every node in topological order; returns at once, running
  // nothing, when another thread holds the lock.
  virtual void compute();
  // Hands the nodes, in order, to the executor's workers and returns.
  virtual void compute(GraphExecutor& executor);

  // Throws std::out_of_range "Node <id> doesn't exist!" for an id the graph
  // does not hold.
  virtual NodeInterface& getNode(std::uint64_t id) const;
  // The same node with a share of its ownership, for holders that may outlive
  // its place in the graph.
  std::shared_ptr<NodeInterface> getSharedNode(std::uint64_t id) const;
  virtual bool add(std::uint64_t id, std::shared_ptr<NodeInterface> node);
  virtual bool remove(std::uint64_t id);
  virtual bool hasNode(std::uint64_t id) const;
  virtual bool connect(std::uint64_t from, std::uint64_t to);
  virtual bool disconnect(std::uint64_t from, std::uint64_t to);
  // Attach or detach a channel outside the graph; no edge is made, and the
  // caller keeps these from overlapping with compute.
  virtual bool addDestination(std::uint64_t id, const std::any* handle);
  virtual bool removeDestination(std::uint64_t id, const std::any* handle);
  // Null for an id the graph does not hold.
  virtual const std::any* getTypeErasedNodeInputChannel(std::uint64_t id) const;

  void validateExecutorCache();

  // Steps the graph pass after pass while `running` holds. Between passes
  // it sleeps while no node has work: until a put into a watched input (see
  // watchInputs) or any other notice of the wakeup, at most idleLimit at a
  // time. Whoever clears `running` notifies the wakeup to end a sleep.
  void runWhile(const std::atomic<bool>& running, Wakeup& wakeup, std::chrono::nanoseconds idleLimit);

  // Makes every node's input notify the watcher (none: stop notifying).
  void watchInputs(const std::shared_ptr<Wakeup>& watcher);
  // Whether a node still holds queued input after its step.
  bool holdsQueuedInput() const;

 private:
  mutable SpinLock lock;
  mutable std::mutex tableMutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<NodeInterface>> nodes;
  detail::DAG<std::uint64_t> dag;
  std::atomic<bool> executorCacheValid{false};
  std::vector<std::shared_ptr<NodeInterface>> executorCache;
};

}  // namespace vessa
