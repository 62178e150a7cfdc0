#pragma once

// The invariant of every binary-form fuzz target: a read either fails with the
// archive's exception or gives a value that takes as many bytes to encode as
// it was read from and whose encoding reads back to the same encoding.

#include <cstddef>
#include <sstream>

#include "FuzzSupport.h"
#include "ruvex/Serialization.h"

namespace fuzzsupport {

template <class T>
void readBinary(const ruvex::Bytes& bytes) {
  std::stringstream stream = ruvex::sstreamFromBuffer(bytes);
  T value;
  try {
    value = ruvex::deserializeElement<T>(stream);
  } catch (const cereal::Exception&) {
    return;
  }
  const auto consumed = static_cast<std::size_t>(stream.tellg());
  const ruvex::Bytes encoded = ruvex::serializeToBuffer(value);
  check(encoded.size() == consumed, "a read value does not encode to as many bytes as it was read from");
  std::stringstream again = ruvex::sstreamFromBuffer(encoded);
  const T reread = ruvex::deserializeElement<T>(again);
  check(ruvex::serializeToBuffer(reread) == encoded, "an encoded value does not read back to itself");
}

}  // namespace fuzzsupport
