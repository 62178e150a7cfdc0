// The binary forms of tarsk2b values as a hub reads them from call payloads
// and member writes: a whole-chip configuration and batches of input and
// output events. The first input byte picks the type, the rest is read.
//
// A read either fails with the archive's exception or gives a value that
// takes as many bytes to encode as it was read from (a bool byte other than
// 0 and 1 reads as true, so the bytes themselves may differ) and whose
// encoding reads back to the same encoding. Nothing is allocated beyond what
// the input can carry.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BinaryRoundTrip.h"
#include "ruvex/Serialization.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using fuzzsupport::readBinary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  const ruvex::Bytes bytes(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      readBinary<tarsk2b::configuration::TarskConfiguration>(bytes);
      break;
    case 1:
      readBinary<std::vector<tarsk2b::event::InputEvent>>(bytes);
      break;
    case 2:
      readBinary<std::vector<tarsk2b::event::OutputEvent>>(bytes);
      break;
  }
  return 0;
}
