// The binary forms of helvo1 values as a hub reads them from call payloads:
// a whole configuration, one chip, a parameter group, a stimulus list and a
// batch of events. The first input byte picks the type, the rest is read.
//
// A read either fails with the archive's exception or gives a value whose
// encoding is no longer than what was read (a group drops the later of two
// entries under one key; a bool byte other than 0 and 1 reads as true) and
// reads back to the same encoding. Nothing is allocated beyond what the
// input can carry.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "FuzzSupport.h"
#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "ruvex/Serialization.h"

using fuzzsupport::check;

namespace {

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
  check(encoded.size() <= consumed, "a read value encodes to more bytes than it was read from");
  std::stringstream again = ruvex::sstreamFromBuffer(encoded);
  const T reread = ruvex::deserializeElement<T>(again);
  check(ruvex::serializeToBuffer(reread) == encoded, "an encoded value does not read back to itself");
}

}  // namespace

// A read starts from the default value, and a default configuration holds
// four chips whatever the input: that one block is allowed on top of what
// the input may bring.
constexpr std::size_t defaultChipsAllowance =
    4 * sizeof(helvo1::Helvo1Chip) / fuzzsupport::bytesPerInputByte + 1;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size + defaultChipsAllowance);
  const ruvex::Bytes bytes(data + 1, data + size);
  switch (data[0] % 5) {
    case 0:
      readBinary<helvo1::Helvo1Configuration>(bytes);
      break;
    case 1:
      readBinary<helvo1::Helvo1Chip>(bytes);
      break;
    case 2:
      readBinary<helvo1::Helvo1ParameterGroup>(bytes);
      break;
    case 3:
      readBinary<std::vector<helvo1::FpgaSpikeEvent>>(bytes);
      break;
    default:
      readBinary<std::vector<helvo1::Helvo1Event>>(bytes);
      break;
  }
  return 0;
}
