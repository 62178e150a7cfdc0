#pragma once

// What a forked child inherits of an object that owns threads is a copy
// without the threads: its locks and condition variables may be held or
// waited on by threads that exist only in the parent, its sockets belong to a
// context whose I/O threads did not come along. Tearing such a copy down
// would join threads that are not there, wait in pthread_cond_destroy for the
// parent's waiters, or terminate a context without end. So such an object is
// bound to the process that made it: in a forked child it is the parent's,
// left as it is, never destroyed, and its calls are refused.
//
// Every fork counts one generation (a pthread_atfork child handler, set up as
// soon as any object asks for the generation, so before any object that
// could be inherited exists). An object keeps the generation it was made in;
// it is inherited once the process's generation is another. Comparing
// getpid() instead would cost a system call per look and could be fooled: a
// grandchild may get the pid of its grandparent once that has ended.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vessa {

// How many forks this process descends from, counted since the first call.
std::uint64_t forkGeneration() noexcept;

// The error of a call on an inherited object: "<what> was made before this
// process forked: it belongs to the parent process, and a forked child
// cannot use it."
std::runtime_error inheritedObjectError(std::string_view what);

class ProcessBound {
 public:
  ProcessBound() noexcept : generation_(forkGeneration()) {}
  // A copy is the copying process's own.
  ProcessBound(const ProcessBound&) noexcept : ProcessBound() {}
  ProcessBound& operator=(const ProcessBound&) noexcept { return *this; }
  virtual ~ProcessBound() = default;

  // True in a forked child for an object made before the fork.
  bool inheritedByFork() const noexcept { return generation_ != forkGeneration(); }

  // Raises inheritedObjectError(what) for an inherited object.
  void refuseIfInherited(std::string_view what) const {
    if (inheritedByFork()) throw inheritedObjectError(what);
  }

  // Every delete of a bound object, whoever owns it (a Python object, a
  // unique or shared pointer, a store), comes here instead of to the
  // destructor: an inherited object is left as it is, its memory kept, and
  // any other is destroyed and freed as usual.
  void operator delete(ProcessBound* object, std::destroying_delete_t) noexcept;

 private:
  std::uint64_t generation_;
};

}  // namespace vessa
