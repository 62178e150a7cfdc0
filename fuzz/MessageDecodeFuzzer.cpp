// A received frame body: decoding either yields a message that encodes back to
// the bytes it consumed, or fails with the archive's exception. Nothing else
// may escape, and nothing may be allocated beyond what the input can carry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "ruvex/Serialization.h"
#include "ruvex/messages/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::Bytes(data, data + size));
  try {
    const ruvex::messages::Message message = ruvex::messages::decode(stream);
    const auto consumed = static_cast<std::size_t>(stream.tellg());
    const ruvex::Bytes again = ruvex::messages::encode(message);
    if (again.size() != consumed || !std::equal(again.begin(), again.end(), data)) {
      // Only a bool byte other than 0 and 1 may differ, and messages carry none.
      std::abort();
    }
  } catch (const cereal::Exception&) {
  }
  return 0;
}
