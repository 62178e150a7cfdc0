#pragma once

// A pool of worker threads that run the nodes handed to them, in no fixed
// order and outside the graph's lock. Idle workers sleep on their queue until
// a node comes or the pool ends, which wakes each of them with an empty item.
// Nothing in the system steps a graph this way; it exists for graphs whose
// nodes are independent enough to run in parallel.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "vessa/Channel.h"
#include "vessa/NodeInterface.h"
#include "vessa/ProcessEnd.h"

namespace vessa {

// Half the hardware threads the platform reports (0 when it reports 0 or 1).
extern const std::uint32_t DEFAULT_THREAD_NUMBER;

class GraphExecutor {
 public:
  // Longer than anything waits for a pool: a worker wakes for a node or for
  // the pool's end, not for this bound.
  static constexpr std::chrono::hours idleWorkerWait{1};

  explicit GraphExecutor(std::uint64_t workerCount);
  GraphExecutor(const GraphExecutor&) = delete;
  GraphExecutor& operator=(const GraphExecutor&) = delete;
  ~GraphExecutor();

  // Queues every node for one step and returns without waiting for them.
  void execute(const std::vector<std::shared_ptr<NodeInterface>>& nodes);

 private:
  // Ends and joins every worker, once: the pool's destructor, or the
  // process's end for a pool that is never destroyed.
  void stopWorkers() noexcept;
  void task();
  // A node is stepped by one worker at a time: one that is busy goes back to
  // the queue.
  bool claim(NodeInterface* node);
  void release(NodeInterface* node);

  Channel<std::shared_ptr<NodeInterface>> workQueue;
  std::vector<std::thread> workers;
  std::atomic<bool> running{false};
  std::mutex busyMutex;
  std::unordered_set<NodeInterface*> busy;
  // Last, so that it goes first, after the destructor has discharged it.
  ThreadEnlistment enlistment;
};

}  // namespace vessa
