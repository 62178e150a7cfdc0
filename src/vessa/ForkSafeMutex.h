#pragma once

// A process-wide lock that a forked child can take.
//
// A child has only the thread that forked: a lock that another thread held at
// the fork stays held in the child, where nothing will release it. So every
// lock of this kind is taken by the fork itself, as the C library does for its
// allocator: one pthread_atfork prepare handler takes every lock that has been
// used, and the parent and child handlers release them. No other thread is
// inside any of them at the fork, and the child finds them all free.
//
// The fork waits for each of them, so a thread holds one only for quick work
// in memory, and never waits meanwhile for anything that may take long or
// that the forking thread may hold: no input or output (a log line's write
// included: logging takes such a lock only to count the threads inside the
// logging library), no other process, not the Python interpreter lock
// (os.fork forks with it held), no thread join, and no code that the program
// supplies. Work that must wait while it keeps others out takes a plain lock
// instead, which a forked child makes anew.

#include <atomic>
#include <mutex>
#include <string_view>

namespace vessa {

// For locks that live as long as the process: at namespace scope, or in an
// object that is never destroyed. Once used, the fork takes it to the end.
class ForkSafeMutex {
 public:
  // Constant-initialized, so usable by any static initializer: the lock is
  // enrolled with the fork on its first use.
  constexpr explicit ForkSafeMutex(const char* name) noexcept : name_(name) {}
  ForkSafeMutex(const ForkSafeMutex&) = delete;
  ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;

  void lock() {
    enrol();
    mutex_.lock();
  }
  bool try_lock() {
    enrol();
    return mutex_.try_lock();
  }
  void unlock() noexcept { mutex_.unlock(); }

  const char* name() const noexcept { return name_; }
  std::mutex::native_handle_type native_handle() noexcept { return mutex_.native_handle(); }

  // The enrolled lock of that name, or nullptr: for a test that holds a
  // particular one.
  static ForkSafeMutex* find(std::string_view name) noexcept;

 private:
  friend struct ForkSafeMutexes;

  void enrol() {
    if (!enrolled_.load(std::memory_order_acquire)) enrolNow();
  }
  void enrolNow();

  std::mutex mutex_;
  const char* name_;
  std::atomic<bool> enrolled_{false};
  ForkSafeMutex* next_ = nullptr;
};

}  // namespace vessa
