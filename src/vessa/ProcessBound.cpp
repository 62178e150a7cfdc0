#include "vessa/ProcessBound.h"

#include <pthread.h>

#include <atomic>

namespace vessa {

namespace {

std::atomic<std::uint64_t> generation{0};

// The child handler runs in the child's only thread, before fork returns.
void countFork() noexcept { generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::uint64_t forkGeneration() noexcept {
  // Set up on the first call, not by a static initializer: no order among the
  // libraries' static objects to rely on, and an object made by another
  // static initializer still finds it in place.
  static const bool counting = (pthread_atfork(nullptr, nullptr, &countFork) == 0);
  (void)counting;
  return generation.load(std::memory_order_relaxed);
}

namespace {

// Counting is set up at the library's load, before any thread of it runs: a
// fork while a thread was inside that first call would leave the child
// waiting for it.
[[maybe_unused]] const std::uint64_t generationAtLoad = forkGeneration();

}  // namespace

std::runtime_error inheritedObjectError(std::string_view what) {
  return std::runtime_error(std::string(what) +
                            " was made before this process forked: it belongs to the parent process, and a "
                            "forked child cannot use it.");
}

void ProcessBound::operator delete(ProcessBound* object, std::destroying_delete_t) noexcept {
  if (object->inheritedByFork()) return;
  // The whole object's address, taken while its dynamic type is still known.
  void* const whole = dynamic_cast<void*>(object);
  object->~ProcessBound();
  ::operator delete(whole);
}

}  // namespace vessa
