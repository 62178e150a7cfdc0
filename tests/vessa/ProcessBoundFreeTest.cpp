// The delete of a bound object gives its memory back. This program replaces
// the global operator new and operator delete to count the blocks that are
// out, so it holds no other test.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "vessa/ProcessBound.h"

namespace {

std::atomic<long> blocksOut{0};

void* allocate(std::size_t size) {
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++blocksOut;
  return block;
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  --blocksOut;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace {

class Plain : public vessa::ProcessBound {};

TEST(ProcessBoundFree, EveryDeletedObjectGivesItsMemoryBack) {
  const long before = blocksOut.load();
  for (int i = 0; i < 1000; ++i) {
    vessa::ProcessBound* const bound = new Plain;
    delete bound;
  }
  EXPECT_EQ(blocksOut.load() - before, 0) << "blocks of deleted objects were kept";
}

}  // namespace
