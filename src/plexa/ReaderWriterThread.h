#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "plexa/PacketQueue.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace plexa {

// How long a close waits for a board that takes none of its queued packets.
inline constexpr std::chrono::milliseconds ClosePatience{1000};

// The run flag and thread of a reader/writer. The thread runs one cycle after
// another while running; whatever escapes a cycle is logged at fatal level under
// the owner's category and ends the thread cleanly instead of reaching
// std::terminate.
//
// A write or a configuration returns once its packets are queued, so a board
// that is closed at once still has to send them: its close first waits for
// the outgoing queue (sendQueued), then stops. While the thread runs, the
// process's end sends every such queue too (sendEveryQueue).
class ReaderWriterThread {
 public:
  // `outgoingQueue` is the queue that the cycles send from; it must outlive
  // this object.
  ReaderWriterThread(const char* logCategory, const PacketQueue& outgoingQueue)
      : logger(logCategory), outgoingQueue(outgoingQueue) {}
  ReaderWriterThread(const ReaderWriterThread&) = delete;
  ReaderWriterThread& operator=(const ReaderWriterThread&) = delete;
  ~ReaderWriterThread() { stop(); }

  // Does nothing when already running. `wake`, when given, makes a cycle
  // that sleeps (in a blocking read) return soon; stop calls it.
  void start(std::function<void()> cycle, std::function<void()> wake = {});
  // Clears the run flag, wakes the cycle and waits for it to finish. What is
  // still queued stays queued. Any thread may start or stop the stream, the
  // process's end among them (it stops every stream still running).
  void stop() noexcept;
  bool isRunning() const { return running; }
  // Why the thread ended on its own (a board that has gone, a stream that
  // failed for good); empty while it runs or after a plain stop. Owners
  // report it on their next call.
  std::string failure() const;

  // The board's name in the line that a close logs when it cannot send
  // everything. Set before start().
  void nameBoard(std::string name) { boardName = std::move(name); }

  // Held by a cycle from the moment it takes packets out of the queue until
  // the board has them: a close does not take an empty queue for a sent one
  // while its last packets are still on their way, and counts those of a
  // write that has not returned among the packets it left.
  class Writing {
   public:
    explicit Writing(ReaderWriterThread& thread) : thread(thread) {
      thread.takenBeforeWrite.store(thread.outgoingQueue.taken());
      thread.writing.store(true);
    }
    ~Writing() { thread.writing.store(false); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ReaderWriterThread& thread;
  };

  // Waits until the running thread has sent every queued packet. The wait
  // goes on as long as packets leave the queue, and ends once none has for
  // `patience`, or once the thread has ended (a board that has gone, a
  // transfer that failed for good); then it logs one error line with the
  // packets left, those of a write still under way included. Returns them:
  // 0 when everything went out. A thread that is
  // not running, or that a forked child inherited, sends nothing and is not
  // waited for; once stopped, what it left is reported by the first close
  // only. No lock of the embedding is held meanwhile.
  std::size_t sendQueued(std::chrono::milliseconds patience = ClosePatience) noexcept;

 private:
  void stopLocked() noexcept;
  void run(const std::function<void()>& cycle);
  void fail(std::string reason);
  bool sent() const { return outgoingQueue.empty() && !writing.load(); }
  // The packets that a write under way took out of the queue.
  std::size_t heldByWrite() const;
  // Returns why the queue could not be sent, or nothing once it was.
  std::string awaitSent(std::chrono::milliseconds patience);

  const vessa::Logger logger;
  const PacketQueue& outgoingQueue;
  std::string boardName;
  std::atomic<bool> running{false};
  std::atomic<bool> writing{false};
  // The queue's count of packets taken out when the last write began.
  std::atomic<std::uint64_t> takenBeforeWrite{0};
  // Whether a close has reported what it left since the thread last started.
  std::atomic<bool> unsentReported{false};
  // The fork generation that started the thread: a child's copy has no thread.
  std::uint64_t generation = 0;
  mutable std::mutex failureMutex;
  std::string failureReason;
  // Held by start and stop: one joins the thread that the other started.
  std::mutex lifecycleMutex;
  std::function<void()> wakeCycle;
  std::thread thread;
  // Last, so that it goes first: the end may be inside stop meanwhile.
  vessa::ThreadEnlistment enlistment;
};

// Sends the queue of every reader/writer thread of this process that is
// running, as its close would, without stopping it: for the process's end,
// where a board's owner may never be destroyed. Added to vessa::finishProcess
// by the first thread that starts.
void sendEveryQueue() noexcept;

}  // namespace plexa
