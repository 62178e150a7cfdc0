// A received frame body, as the transport hands it over: decoding either
// yields a message that encodes back to the bytes it consumed, or fails with
// the archive's exception. Nothing else may escape, nothing may be allocated
// beyond what the input can carry, and the receiving parser puts exactly the
// decoded message on the node's channel or drops the frame.

#include <zmq.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "ruvex/MessageChannel.h"
#include "ruvex/Serialization.h"
#include "ruvex/messages/Messages.h"
#include "ruvex/transport/ZMQTransport.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::AllocationBound bound(size);
  bool decoded = false;
  ruvex::Bytes again;
  {
    std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::Bytes(data, data + size));
    try {
      const ruvex::messages::Message message = ruvex::messages::decode(stream);
      const auto consumed = static_cast<std::size_t>(stream.tellg());
      again = ruvex::messages::encode(message);
      // Messages carry no bool, so every byte the decoder read comes back.
      check(again.size() == consumed && std::equal(again.begin(), again.end(), data),
            "a decoded message does not encode back to the bytes it was read from");
      decoded = true;
    } catch (const cereal::Exception&) {
    }
  }

  ruvex::MessageChannel channel;
  ruvex::DispatcherMessageParser parser(channel, std::string("1"));
  parser.parseMessageHeader(zmq::message_t("1", 1));
  parser.parseMessageBody(zmq::message_t(data, size));
  auto delivered = channel.tryReceive();
  check(delivered.has_value() == decoded, "the parser delivered a frame that does not decode, or dropped one that does");
  if (delivered) check(ruvex::messages::encode(*delivered) == again, "the parser delivered another message");
  check(!channel.tryReceive(), "the parser delivered more than one message for one frame");
  return 0;
}
