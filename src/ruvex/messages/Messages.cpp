#include "ruvex/messages/Messages.h"

#include "ruvex/Serialization.h"

namespace ruvex::messages {

namespace {

template <class Inner>
Call appendInner(const Call& outer, Inner&& inner) {
  Call result = outer;
  result.buffer.reserve(result.buffer.size() + headerSize + inner.buffer.size());
  appendArgsToBuffer(result.buffer, inner.header);
  result.buffer.insert(result.buffer.end(), inner.buffer.begin(), inner.buffer.end());
  return result;
}

}  // namespace

Call Call::withInternalMessage(Call&& inner) const { return appendInner(*this, std::move(inner)); }

Call Call::withInternalMessage(Set&& inner) const { return appendInner(*this, std::move(inner)); }

Bytes encode(const Message& message) { return serializeToBuffer(message); }

Message decode(std::istream& stream) { return deserializeElement<Message>(stream); }

}  // namespace ruvex::messages

namespace ruvex {

std::pair<std::string, std::stringstream> splitUUIDAndResponse(const Bytes& payload) {
  std::stringstream stream = sstreamFromBuffer(payload);
  std::string uuidText = deserializeElement<std::string>(stream);
  return {std::move(uuidText), std::move(stream)};
}

}  // namespace ruvex
