#pragma once

// A test build's hook into talvo's writer of standard error, run in the
// line's thread once the line has opened its own descriptor on standard
// error's file and before it lists it for a forked child to close: there a
// case can hold the line while another thread forks, instead of hoping that
// the kernel's scheduling puts the fork in that gap. A small source file
// includes this header before the writer's source.

#include <atomic>
#include <functional>

namespace testsupport {

// What the next line that opens its own descriptor runs, once, with that
// descriptor; nothing where no case armed it. The case keeps the function
// alive until it has run.
inline std::atomic<const std::function<void(int)>*> afterOpenOnce{nullptr};

inline void afterOpenedOwnDescriptor(int descriptor) noexcept {
  if (const auto* hook = afterOpenOnce.exchange(nullptr)) (*hook)(descriptor);
}

}  // namespace testsupport

#define VESSA_STANDARD_ERROR_AFTER_OPEN(descriptor) ::testsupport::afterOpenedOwnDescriptor(descriptor)
