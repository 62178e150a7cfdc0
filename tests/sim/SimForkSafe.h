#pragma once

#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

// Locks and condition variables of the simulated boards that a forked child
// can use, whatever the parent's threads were doing at the fork. A child
// inherits every lock in the state it had, but none of the parent's threads:
// a lock that one of them held would stay taken in the child for good, and a
// condition variable that one of them waited on counts a waiter that never
// leaves, so that a later notify there waits for it for good.
//
// So each of them enrols itself for its lifetime, and the process's fork
// handlers (pthread_atfork) take every enrolled lock before the fork, and
// release them in the parent and in the child afterwards; the child makes its
// condition variables anew. The locks are taken without a deadlock whatever
// order the simulator nests them in: the handler blocks on one lock with no
// other lock of the simulator held, then only tries the rest. A thread that
// holds one of these locks must therefore never wait for what the forking
// thread may hold (the Python interpreter's lock, a lock of talvo above the
// bus) and never fork itself. The preloaded bus installs its handlers as it
// loads, before talvo's module does: prepare handlers run in the reverse
// order, so a fork takes talvo's locks first and the simulator's, beneath
// them, last.
//
// Locking and unlocking cost what a std::mutex costs; a lock's construction
// and destruction take the list's lock. A fork while nothing runs tries each
// lock once.
namespace sim {

// An entry of the list of what a fork puts right. It lives apart from its
// lock or condition variable, so that enrolling one while the libraries
// load writes nothing into another library's objects.
struct ForkEntry;

class ForkSafeMutex : public std::mutex {
 public:
  ForkSafeMutex();
  ~ForkSafeMutex();
  ForkSafeMutex(const ForkSafeMutex&) = delete;
  ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;

 private:
  ForkEntry* entry;
};

// A std::condition_variable (waits take a std::unique_lock<std::mutex>, a
// ForkSafeMutex is one) that a forked child makes anew.
class ForkSafeConditionVariable {
 public:
  ForkSafeConditionVariable();
  ~ForkSafeConditionVariable();
  ForkSafeConditionVariable(const ForkSafeConditionVariable&) = delete;
  ForkSafeConditionVariable& operator=(const ForkSafeConditionVariable&) = delete;

  void notify_one() noexcept { variable.notify_one(); }
  void notify_all() noexcept { variable.notify_all(); }
  template <class... Arguments>
  decltype(auto) wait(std::unique_lock<std::mutex>& lock, Arguments&&... arguments) {
    return variable.wait(lock, std::forward<Arguments>(arguments)...);
  }
  template <class... Arguments>
  decltype(auto) wait_for(std::unique_lock<std::mutex>& lock, Arguments&&... arguments) {
    return variable.wait_for(lock, std::forward<Arguments>(arguments)...);
  }
  template <class... Arguments>
  decltype(auto) wait_until(std::unique_lock<std::mutex>& lock, Arguments&&... arguments) {
    return variable.wait_until(lock, std::forward<Arguments>(arguments)...);
  }

 private:
  friend struct ForkList;
  std::condition_variable variable;
  ForkEntry* entry;
};

}  // namespace sim
