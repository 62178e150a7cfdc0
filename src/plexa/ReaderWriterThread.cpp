#include "plexa/ReaderWriterThread.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "vessa/ForkSafeMutex.h"
#include "vessa/Interruption.h"
#include "vessa/Logger.h"
#include "vessa/ProcessBound.h"
#include "vessa/ProcessEnd.h"

namespace plexa {

namespace {

// How often a close looks at the queue: a close takes at most this much
// longer than its board.
constexpr std::chrono::milliseconds PollInterval{2};

struct RunningThreads {
  // Held only to change the list or read an entry: a fork waits for it.
  vessa::ForkSafeMutex mutex{"reader/writer threads"};
  std::vector<ReaderWriterThread*> threads;
  // Held while the process end sends every queue, so that no thread is
  // discharged meanwhile. That waits for the boards, and for the embedding
  // that the wait gives up, which the forking thread may hold: the fork does
  // not take it, and a child, which sends none of its parent's queues, makes
  // it anew.
  std::mutex sending;
};

// Never destroyed: threads that outlive the static objects discharge into it.
RunningThreads& runningThreads() {
  static auto* const threads = new RunningThreads;
  return *threads;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const bool runningThreadsAtLoad = [] {
  runningThreads();
  if (pthread_atfork(nullptr, nullptr, [] { new (&runningThreads().sending) std::mutex; }) != 0) std::abort();
  return true;
}();

// Once, however often the thread starts: one that ended on its own stays
// enlisted until its stop.
void enlist(ReaderWriterThread* thread) {
  vessa::atProcessEnd(&sendEveryQueue);
  auto& running = runningThreads();
  std::lock_guard lock(running.mutex);
  if (std::find(running.threads.begin(), running.threads.end(), thread) == running.threads.end()) {
    running.threads.push_back(thread);
  }
}

// Waits while sendEveryQueue runs.
void discharge(ReaderWriterThread* thread) {
  auto& running = runningThreads();
  std::lock_guard sending(running.sending);
  std::lock_guard lock(running.mutex);
  std::erase(running.threads, thread);
}

std::string secondsText(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

}  // namespace

void ReaderWriterThread::start(std::function<void()> cycle, std::function<void()> wake) {
  std::lock_guard lifecycle(lifecycleMutex);
  if (running) {
    return;
  }
  // A thread that ended on its own after a failure still has to be joined.
  if (thread.joinable()) {
    thread.join();
  }
  {
    std::lock_guard lock(failureMutex);
    failureReason.clear();
  }
  wakeCycle = std::move(wake);
  generation = vessa::forkGeneration();
  unsentReported = false;
  running = true;
  enlist(this);
  thread = std::thread([this, cycle = std::move(cycle)] { run(cycle); });
  enlistment = vessa::enlistThread(this, vessa::ThreadRank::stream, [](void* self) noexcept {
    static_cast<ReaderWriterThread*>(self)->stop();
  });
  if (!enlistment) {
    // The process is ending: its end stopped every stream already.
    stopLocked();
  }
}

void ReaderWriterThread::stop() noexcept {
  enlistment.discharge();
  std::lock_guard lifecycle(lifecycleMutex);
  stopLocked();
}

void ReaderWriterThread::stopLocked() noexcept {
  discharge(this);
  running = false;
  if (thread.joinable()) {
    if (wakeCycle) wakeCycle();
    thread.join();
  }
}

void ReaderWriterThread::run(const std::function<void()>& cycle) {
  try {
    while (running) {
      cycle();
    }
  } catch (const std::exception& error) {
    logger.fatal("Reader/writer thread stopped: %s", error.what());
    fail(error.what());
  } catch (...) {
    logger.fatal("Reader/writer thread stopped by an unknown exception");
    fail("unknown exception");
  }
  running = false;
}

void ReaderWriterThread::fail(std::string reason) {
  std::lock_guard lock(failureMutex);
  failureReason = std::move(reason);
}

std::string ReaderWriterThread::failure() const {
  std::lock_guard lock(failureMutex);
  return failureReason;
}

std::size_t ReaderWriterThread::sendQueued(std::chrono::milliseconds patience) noexcept {
  // A forked child's copy has no thread, and the board is the parent's.
  if (generation != vessa::forkGeneration()) return 0;
  try {
    const std::string unsent = awaitSent(patience);
    if (unsent.empty()) return 0;
    // A write that hangs has emptied the queue of what it holds.
    const std::size_t left = outgoingQueue.size() + heldByWrite();
    if (left == 0) return 0;
    // A board's owner and its stream may each close it; the packets left are
    // reported once.
    if (unsentReported.exchange(true) && !running) return left;
    logger.error("Board %s closed with %zu queued packets unsent: %s", boardName.c_str(), left,
                 unsent.c_str());
    return left;
  } catch (...) {
    // A close must go on; only the report of what it left is lost.
    return outgoingQueue.size();
  }
}

std::size_t ReaderWriterThread::heldByWrite() const {
  if (!writing.load()) return 0;
  // The guard sets `writing` after the count, which is read after it: a write
  // begun since gives its own count, and the queue's, read last, is never
  // below it.
  const std::uint64_t before = takenBeforeWrite.load();
  const std::uint64_t now = outgoingQueue.taken();
  return now > before ? static_cast<std::size_t>(now - before) : 0;
}

std::string ReaderWriterThread::awaitSent(std::chrono::milliseconds patience) {
  if (sent()) return {};
  // A long queue takes a while: the interpreter's other threads run meanwhile.
  const vessa::BlockingRegion outsideEmbedding;
  std::uint64_t lastTaken = outgoingQueue.taken();
  auto lastProgress = std::chrono::steady_clock::now();
  std::string unsent;
  for (;;) {
    if (sent()) break;
    if (!running) {
      unsent = failure();
      if (unsent.empty()) unsent = "its stream was stopped";
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (const std::uint64_t taken = outgoingQueue.taken(); taken != lastTaken) {
      lastTaken = taken;
      lastProgress = now;
    } else if (now - lastProgress >= patience) {
      unsent = "it took none for " + secondsText(patience);
      break;
    }
    std::this_thread::sleep_until(std::min(lastProgress + patience, now + PollInterval));
  }
  return unsent;
}

void sendEveryQueue() noexcept {
  auto& running = runningThreads();
  std::lock_guard sending(running.sending);
  for (std::size_t next = 0;; ++next) {
    ReaderWriterThread* thread = nullptr;
    {
      std::lock_guard lock(running.mutex);
      if (next >= running.threads.size()) return;
      thread = running.threads[next];
    }
    thread->sendQueued();
  }
}

}  // namespace plexa
