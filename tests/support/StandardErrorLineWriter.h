#pragma once

// A thread that writes one line through talvo's writer of standard error, and
// the cases' process of their own under an alarm: a line that waits for good
// ends the case with SIGALRM, which fails it.

#include <unistd.h>

#include <atomic>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "support/RunAlone.h"
#include "support/StandardErrorFiles.h"
#include "support/ThreadSleeps.h"
#include "vessa/StandardError.h"

namespace testsupport {

inline void runWithin10Seconds(const std::function<std::string()>& scenario) {
  testsupport::runAlone([&] {
    ::alarm(10);
    return scenario();
  });
}

// A thread that has begun its body. A case that takes every descriptor
// starts its threads first: the undefined behaviour check of a virtual call
// (a thread's first, or a promise's end) makes a pipe, and reports a fault
// where it cannot. So the hand-shake is a flag, and the body holds nothing
// whose end calls a virtual function.
template <typename Body>
std::thread startedThread(Body body) {
  std::atomic<bool> begun{false};
  std::thread thread([&begun, body]() mutable {
    begun = true;
    body();
  });
  while (!begun) std::this_thread::yield();
  return thread;
}

// A thread that writes one line, started once the case has learnt its id: so
// that the case can watch its system calls where no descriptor is left.
class LineWriter {
 public:
  // `prepare` runs on the thread before it waits to go (a sandbox of the
  // thread's own, say).
  explicit LineWriter(std::string line, const std::function<void()>& prepare = {}) : line_(std::move(line)) {
    thread_ = std::thread([this, prepare] {
      tid_ = thisThread();
      if (prepare) prepare();
      started_.count_down();
      go_.wait();
      writing_ = true;
      written_ = vessa::writeToStandardError(line_);
      done_ = true;
    });
    started_.wait();
    calls_.emplace(tid_);
  }
  ~LineWriter() {
    go();
    if (thread_.joinable()) thread_.join();
  }

  void go() {
    if (!went_.exchange(true)) go_.count_down();
  }
  // Until the thread waits for room, or is done with its line.
  void awaitInsidePoll() const {
    while (!done_ && !calls_->insidePoll()) std::this_thread::yield();
  }
  // Until the thread sleeps while it writes the line: in poll for room, or
  // for the writer's own thread to write a piece of it; or is done.
  void awaitWaiting() const {
    while (!done_ && !(writing_ && waiting())) std::this_thread::yield();
  }
  // True once the line was written whole.
  bool join() {
    thread_.join();
    return written_;
  }
  bool done() const { return done_; }
  bool written() const { return written_; }
  bool insidePoll() const { return calls_->insidePoll(); }
  // Asleep inside the call `call`: the kernel names the call of a thread
  // that waits off the processor too, and so of one that is only preempted.
  bool waitsInside(long call) const {
    return calls_->now() == call && sleepsInTheKernel(tid_) && calls_->now() == call;
  }
  pthread_t handle() { return thread_.native_handle(); }
  pid_t id() const { return tid_; }

 private:
  std::string line_;
  std::latch started_{1}, go_{1};
  pid_t tid_ = 0;
  std::optional<SystemCallOf> calls_;
  bool waiting() const {
    const long call = calls_->now();
    return (call == SYS_poll || call == SYS_ppoll || call == SYS_futex) && calls_->asleep() &&
           calls_->now() == call;
  }

  std::atomic<bool> went_{false}, writing_{false}, written_{false}, done_{false};
  std::thread thread_;
};

}  // namespace testsupport
