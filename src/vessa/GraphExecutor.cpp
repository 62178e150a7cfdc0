/*
 * Runs queued nodes on a fixed set of threads: execute fills workQueue, and each task loop takes
 * an item, claims its node, applies it and releases it. stopWorkers clears running, wakes the
 * sleepers and joins them.
 */
#include "vessa/GraphExecutor.h"

#include <exception>

#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace vessa {

namespace {

constinit const Logger logger{"vessa::GraphExecutor"};

}  // namespace

const std::uint32_t DEFAULT_THREAD_NUMBER = std::thread::hardware_concurrency() / 2;

GraphExecutor::GraphExecutor(std::uint64_t workerCount) {
  // Set before the first thread starts, since task leaves its loop as soon as it reads false.
  running = true;
  workers.reserve(workerCount);
  for (std::uint64_t i = 0; i < workerCount; ++i) workers.emplace_back([this] { task(); });
  enlistment = enlistThread(this, ThreadRank::graph,
                            [](void* self) noexcept { static_cast<GraphExecutor*>(self)->stopWorkers(); });
  if (!enlistment) {
    stopWorkers();
  }
}

GraphExecutor::~GraphExecutor() {
  enlistment.discharge();
  stopWorkers();
}

void GraphExecutor::stopWorkers() noexcept {
  // Only the first caller gets past the exchange, so no thread is joined twice.
  if (!running.exchange(false)) return;
  // One empty item per worker ends every sleep; a worker takes at most one
  // before it sees the pool end, so each sleeper gets one.
  for (std::size_t i = 0; i < workers.size(); ++i) workQueue.send(nullptr);
  for (auto& worker : workers) worker.join();
}

void GraphExecutor::execute(const std::vector<std::shared_ptr<NodeInterface>>& nodes) {
  workQueue.sendBulk(std::vector<std::shared_ptr<NodeInterface>>(nodes));
}

bool GraphExecutor::claim(NodeInterface* node) {
  std::lock_guard lock(busyMutex);
  return busy.insert(node).second;
}

void GraphExecutor::release(NodeInterface* node) {
  std::lock_guard lock(busyMutex);
  busy.erase(node);
}

void GraphExecutor::task() {
  while (running) {
    auto node = workQueue.receiveOrTimeout(idleWorkerWait);
    if (!node || !*node) continue;
    if (!claim(node->get())) {
      // A node queued twice can reach two workers at once; the second puts its item back, so that
      // step is delayed and not lost.
      workQueue.send(std::move(*node));
      continue;
    }
    try {
      (*node)->apply();
    } catch (const std::exception& error) {
      logger.fatal("A node failed its step: %s", error.what());
    } catch (...) {
      logger.fatal("A node failed its step with an unknown error");
    }
    // The local share has kept the node alive, so its address could not pass to a new node while
    // it stood in busy.
    release(node->get());
  }
}

}  // namespace vessa
