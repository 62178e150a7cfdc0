#pragma once

// A test build's hook into talvo's writer of standard error, run in the
// line's thread once poll has found room and before the line's write: there a
// case can be the other writer that takes the room, at the one moment where
// that matters, instead of hoping that the kernel's scheduling makes it so.
// A small source file includes this header before the writer's source.

#include <atomic>
#include <functional>

namespace testsupport {

// What the next poll that finds room runs, once; nothing where no case armed
// it. The case keeps the function alive until it has run.
inline std::atomic<const std::function<void(int)>*> afterPollOnce{nullptr};

inline void afterPollFoundRoom(int descriptor) noexcept {
  if (const auto* hook = afterPollOnce.exchange(nullptr)) (*hook)(descriptor);
}

}  // namespace testsupport

#define VESSA_STANDARD_ERROR_AFTER_POLL(descriptor) ::testsupport::afterPollFoundRoom(descriptor)
