#pragma once

// Input handles of nodes as Python and remote callers see them: boxed in a
// ruvex::BoxedPtr that only this process can open again.

#include <any>
#include <stdexcept>

#include "ruvex/BoxedPtr.h"

namespace graph::nodes::detail {

// The handle a box holds, or null when the box may not be opened here (null,
// another process, another type, or its node is gone).
inline const std::any* unboxHandle(const ruvex::BoxedPtr& box) {
  try {
    return box.get<const std::any*>();
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

inline ruvex::BoxedPtr boxHandle(const std::any* handle) noexcept { return ruvex::makeBoxedPtr(handle); }

// A node about to go withdraws the boxes of its handle, so that a box kept
// somewhere no longer opens to freed memory.
inline void revokeHandleBoxes(const std::any* handle) noexcept { ruvex::revokeBoxedPtrs(handle); }

}  // namespace graph::nodes::detail
