/*
 * Keeps the node table and the DAG in step and runs the nodes in the DAG's order, either on the
 * calling thread or through an executor. Structural changes take the graph's lock first and the
 * table's second, so a pass can read the table under the first alone. A change may leave the sort
 * or the executor cache stale, and the next pass or validateExecutorCache rebuilds it. runWhile
 * repeats passes and sleeps between them when nothing is queued.
 */
#include "vessa/Graph.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "vessa/GraphExecutor.h"
#include "vessa/Interruption.h"

namespace vessa {

namespace {

// A change waits for the pass under way; a Python thread does that without
// the interpreter lock, so the interpreter's other threads go on meanwhile.
using GraphLock = LockOutsideEmbedding<SpinLock>;

[[noreturn]] void throwMissingNode(std::uint64_t id) {
  throw std::out_of_range("Node " + std::to_string(id) + " doesn't exist!");
}

}  // namespace

void Graph::compute() {
  std::unique_lock guard(lock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  if (!dag.sortValid) dag.computeTopologicalSort();
  for (const auto id : dag.order) nodes.find(id)->second->apply();
}

void Graph::compute(GraphExecutor& executor) {
  validateExecutorCache();
  executor.execute(executorCache);
}

// The share taken for the lookup ends with this call, so the reference stays good only while the
// table or another holder owns the node.
NodeInterface& Graph::getNode(std::uint64_t id) const { return *getSharedNode(id); }

std::shared_ptr<NodeInterface> Graph::getSharedNode(std::uint64_t id) const {
  std::lock_guard table(tableMutex);
  const auto found = nodes.find(id);
  if (found == nodes.end()) throwMissingNode(id);
  return found->second;
}

bool Graph::add(std::uint64_t id, std::shared_ptr<NodeInterface> node) {
  if (!node) return false;
  if (hasNode(id)) return false;
  GraphLock guard(lock);
  executorCacheValid = false;
  std::lock_guard table(tableMutex);
  // The check above ran before the locks were taken, so another thread may have added the same id
  // since; emplace decides.
  if (!nodes.emplace(id, std::move(node)).second) return false;
  return dag.addNode(id);
}

bool Graph::remove(std::uint64_t id) {
  // Declared ahead of both guards because locals are destroyed in reverse order, which lets this
  // share outlast them.
  std::shared_ptr<NodeInterface> removed;
  GraphLock guard(lock);
  executorCacheValid = false;
  std::lock_guard table(tableMutex);
  auto found = nodes.find(id);
  if (found == nodes.end()) return false;
  // The node may be destroyed here; that happens once the locks are released.
  removed = std::move(found->second);
  nodes.erase(found);
  return dag.removeNode(id);
}

bool Graph::hasNode(std::uint64_t id) const {
  std::lock_guard table(tableMutex);
  return nodes.count(id) != 0 && dag.hasNode(id);
}

bool Graph::connect(std::uint64_t from, std::uint64_t to) {
  if (!hasNode(from) || !hasNode(to)) return false;
  GraphLock guard(lock);
  std::lock_guard table(tableMutex);
  const bool existed = dag.hasEdge(from, to);
  // Also refuses when either node was removed since the unlocked check, so both at() calls below
  // find their ids.
  if (!dag.addEdge(from, to)) return false;
  if (nodes.at(from)->connectTo(*nodes.at(to))) {
    executorCacheValid = false;
    return true;
  }
  // The node refused the channel, for instance for a different batch type. Only an edge made by
  // this call is undone; one from an earlier connect stays.
  if (!existed) dag.removeEdge(from, to);
  return false;
}

bool Graph::disconnect(std::uint64_t from, std::uint64_t to) {
  if (!hasNode(from) || !hasNode(to)) return false;
  GraphLock guard(lock);
  std::lock_guard table(tableMutex);
  if (!dag.hasEdge(from, to)) return false;
  executorCacheValid = false;
  if (!nodes.at(from)->disconnectFrom(*nodes.at(to))) return false;
  return dag.removeEdge(from, to);
}

bool Graph::addDestination(std::uint64_t id, const std::any* handle) {
  if (!hasNode(id)) return false;
  return getNode(id).addDestination(handle);
}

bool Graph::removeDestination(std::uint64_t id, const std::any* handle) {
  if (!hasNode(id)) return false;
  return getNode(id).removeDestination(handle);
}

const std::any* Graph::getTypeErasedNodeInputChannel(std::uint64_t id) const {
  std::lock_guard table(tableMutex);
  auto found = nodes.find(id);
  return found != nodes.end() ? found->second->getInputChannel() : nullptr;
}

void Graph::validateExecutorCache() {
  if (executorCacheValid) return;
  GraphLock guard(lock);
  executorCache.clear();
  if (!dag.sortValid) dag.computeTopologicalSort();
  // The cache shares ownership, so a removed node can live on here until the next rebuild.
  for (const auto id : dag.order) executorCache.push_back(nodes.at(id));
  executorCacheValid = true;
}

void Graph::runWhile(const std::atomic<bool>& running, Wakeup& wakeup, std::chrono::nanoseconds idleLimit) {
  while (running) {
    // Notices counted before the pass: one given during it, by a put into an
    // input the pass had already looked at, means another pass.
    const auto seen = wakeup.count();
    compute();
    // If seen was 7 and a put during the pass made the count 8, the loop goes straight to another
    // pass. Input left over from before the pass gives no new notice, hence the separate look at
    // the queues.
    if (running && wakeup.count() == seen && !holdsQueuedInput()) wakeup.waitFor(seen, idleLimit);
  }
}

void Graph::watchInputs(const std::shared_ptr<Wakeup>& watcher) {
  std::lock_guard table(tableMutex);
  for (const auto& [id, node] : nodes) node->watchInput(watcher);
}

bool Graph::holdsQueuedInput() const {
  std::lock_guard table(tableMutex);
  for (const auto& [id, node] : nodes) {
    if (node->holdsQueuedInput()) return true;
  }
  return false;
}

}  // namespace vessa
