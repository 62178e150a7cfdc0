#pragma once

// Reads one value of a reflected type back from its binary form.

#include "ruvex/Serialization.h"

namespace testsupport {

template <class T>
T fromBinaryForm(const ruvex::Bytes& bytes) {
  auto stream = ruvex::sstreamFromBuffer(bytes);
  return ruvex::deserializeElement<T>(stream);
}

}  // namespace testsupport
