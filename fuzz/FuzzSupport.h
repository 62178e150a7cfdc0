#pragma once

// What every fuzz target checks besides its own invariants: the largest single
// allocation made while one input is decoded stays within a small multiple of
// the input's size. A decoder that trusted a count would ask for gigabytes from
// a few bytes; this catches it long before libFuzzer's absolute limits do.

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

// The widest element a decoded container holds is below this many bytes, and
// a container is never sized beyond the bytes left, so no decoder may need more
// than this many bytes per input byte in one piece.
inline constexpr std::size_t bytesPerInputByte = 128;
// Stream buffers, log records and the like that do not grow with the input.
inline constexpr std::size_t fixedAllowance = 1 << 20;

namespace detail {

inline std::atomic<bool> watching{false};
inline std::atomic<std::size_t> largest{0};

inline void onAllocate(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

inline void onFree(const volatile void*) {}

inline const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onAllocate, &onFree) != 0;

}  // namespace detail

[[noreturn]] inline void fail(const char* what);

// Watches the allocations of one input from construction to destruction and
// aborts (a finding for libFuzzer) when one of them was too large.
class AllocationBound {
 public:
  explicit AllocationBound(std::size_t inputSize) : limit_(inputSize * bytesPerInputByte + fixedAllowance) {
    if (!detail::hooksInstalled) fail("the allocator hooks could not be installed");
    detail::largest.store(0, std::memory_order_relaxed);
    detail::watching.store(true, std::memory_order_relaxed);
  }
  AllocationBound(const AllocationBound&) = delete;
  AllocationBound& operator=(const AllocationBound&) = delete;

  ~AllocationBound() {
    detail::watching.store(false, std::memory_order_relaxed);
    const std::size_t largest = detail::largest.load(std::memory_order_relaxed);
    if (largest > limit_) {
      std::fprintf(stderr, "allocation of %zu bytes exceeds the bound of %zu for this input\n", largest, limit_);
      std::abort();
    }
  }

 private:
  std::size_t limit_;
};

// A broken invariant: says which and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

}  // namespace fuzzsupport
