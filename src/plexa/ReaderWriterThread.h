#pragma once

#include <atomic>
#include <functional>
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

  // Does nothing when already running.
  void start(std::function<void()> cycle);
  // Clears the run flag and waits for the current cycle to finish.
  void stop();
  bool isRunning() const { return running; }

 private:
  void run(const std::function<void()>& cycle);

  const char* logCategory;
  std::atomic<bool> running{false};
  std::thread thread;
};

}  // namespace plexa
