#include "vessa/ProcessEnd.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "vessa/ForkSafeMutex.h"
#include "vessa/Interruption.h"
#include "vessa/StandardError.h"

namespace vessa {

namespace {

struct EndWork {
  ForkSafeMutex mutex{"process end's work"};
  std::vector<void (*)() noexcept> work;
};

// Never destroyed: the work may be added or run after the static objects go.
EndWork& endWork() {
  static auto* const work = new EndWork;
  return *work;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const EndWork& endWorkAtLoad = endWork();

struct EnlistedThread {
  void* owner;
  ThreadRank rank;
  void (*stop)(void*) noexcept;
};

struct EnlistedThreads {
  std::mutex mutex;
  std::condition_variable stopped;
  std::vector<EnlistedThread> threads;
  // Whether the end has stopped the threads (of this process: a forked
  // child's list is its own, below).
  bool ended = false;
  // The owner whose stop the end is in, and the end's thread.
  void* stopping = nullptr;
  std::thread::id endThread;
};

// Never destroyed: owners that outlive the static objects discharge into it.
// A forked child gets a list of its own, empty: the parent's threads mean
// nothing to it, and the parent's may have held the lock or waited on the
// condition at the fork (a condition with waiters that the child lacks would
// never let its own notify return). The parent's copy is left as it is.
EnlistedThreads*& enlistedThreadsSlot() {
  static EnlistedThreads* threads = [] {
    pthread_atfork(nullptr, nullptr, [] { enlistedThreadsSlot() = new EnlistedThreads; });
    return new EnlistedThreads;
  }();
  return threads;
}

EnlistedThreads& enlistedThreads() { return *enlistedThreadsSlot(); }

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const EnlistedThreads& enlistedThreadsAtLoad = enlistedThreads();

// The thread to stop next: of the lowest rank, the last enlisted.
std::vector<EnlistedThread>::iterator nextToStop(EnlistedThreads& all) {
  auto next = all.threads.end();
  for (auto it = all.threads.begin(); it != all.threads.end(); ++it) {
    if (next == all.threads.end() || it->rank <= next->rank) next = it;
  }
  return next;
}

void stopEveryThread() noexcept {
  auto& all = enlistedThreads();
  // A join may take a while: the interpreter's other threads run meanwhile.
  const BlockingRegion outsideEmbedding;
  std::unique_lock lock(all.mutex);
  all.ended = true;
  all.endThread = std::this_thread::get_id();
  for (auto next = nextToStop(all); next != all.threads.end(); next = nextToStop(all)) {
    const EnlistedThread thread = *next;
    all.threads.erase(next);
    // Unlocked, so that the stop may discharge other owners, and so that an
    // owner destroyed meanwhile waits in its discharge instead.
    all.stopping = thread.owner;
    lock.unlock();
    thread.stop(thread.owner);
    lock.lock();
    all.stopping = nullptr;
    all.stopped.notify_all();
  }
}

}  // namespace

void atProcessEnd(void (*work)() noexcept) {
  auto& end = endWork();
  std::lock_guard lock(end.mutex);
  if (std::find(end.work.begin(), end.work.end(), work) == end.work.end()) end.work.push_back(work);
}

void finishProcess() noexcept {
  // The work and the stops wait for threads that may be inside a log line's
  // write, and nothing may read standard error any more.
  stopWaitingForStandardError();
  std::vector<void (*)() noexcept> work;
  {
    auto& end = endWork();
    std::lock_guard lock(end.mutex);
    work = end.work;
  }
  for (auto* piece : work) piece();
  stopEveryThread();
}

ThreadEnlistment enlistThread(void* owner, ThreadRank rank, void (*stop)(void* owner) noexcept) {
  auto& all = enlistedThreads();
  std::lock_guard lock(all.mutex);
  if (all.ended) return {};
  const bool enlisted = std::any_of(all.threads.begin(), all.threads.end(),
                                    [&](const EnlistedThread& thread) { return thread.owner == owner; });
  if (!enlisted) all.threads.push_back({owner, rank, stop});
  return ThreadEnlistment(owner);
}

ThreadEnlistment& ThreadEnlistment::operator=(ThreadEnlistment&& other) noexcept {
  void* const next = other.owner.exchange(nullptr);
  // The same owner enlisted again stays on the list.
  if (next != owner.load()) discharge();
  owner = next;
  return *this;
}

void ThreadEnlistment::discharge() noexcept {
  void* const owner = this->owner.load();
  if (owner == nullptr) return;
  auto& all = enlistedThreads();
  std::unique_lock lock(all.mutex);
  std::erase_if(all.threads, [owner](const EnlistedThread& thread) { return thread.owner == owner; });
  if (all.stopping == owner && std::this_thread::get_id() != all.endThread) {
    all.stopped.wait(lock, [&] { return all.stopping != owner; });
  }
}

}  // namespace vessa
