#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plexa {

// The run flag and thread of a reader/writer. The thread runs one cycle after
// another while running; whatever escapes a cycle is logged at fatal level under
// the owner's category and ends the thread cleanly instead of reaching
// std::terminate.
class ReaderWriterThread {
 public:
  explicit ReaderWriterThread(const char* logCategory) : logCategory(logCategory) {}
  ReaderWriterThread(const ReaderWriterThread&) = delete;
  ReaderWriterThread& operator=(const ReaderWriterThread&) = delete;
  ~ReaderWriterThread() { stop(); }

  // Does nothing when already running. `wake`, when given, makes a cycle
  // that sleeps (in a blocking read) return soon; stop calls it.
  void start(std::function<void()> cycle, std::function<void()> wake = {});
  // Clears the run flag, wakes the cycle and waits for it to finish.
  void stop();
  bool isRunning() const { return running; }
  // Why the thread ended on its own (a board that has gone, a stream that
  // failed for good); empty while it runs or after a plain stop. Owners
  // report it on their next call.
  std::string failure() const;

 private:
  void run(const std::function<void()>& cycle);

  void fail(std::string reason);

  const char* logCategory;
  std::atomic<bool> running{false};
  mutable std::mutex failureMutex;
  std::string failureReason;
  std::function<void()> wakeCycle;
  std::thread thread;
};

}  // namespace plexa
