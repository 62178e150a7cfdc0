/*
 * Converts messages to and from their byte form and joins a call with the message nested in it.
 * Encoding takes two steps, encodedSize and then encodeInto, which must agree on the fields; the
 * pointer-based decode reads those fields back in the same order. The stream-based decode goes
 * through the archive instead, so the member lists in the MetaHolder specialisations must keep to
 * that order too.
 */
#include "ruvex/messages/Messages.h"

#include <cstring>
#include <stdexcept>

#include "ruvex/Serialization.h"

namespace ruvex::messages {

namespace {

template <class Inner>
Call appendInner(const Call& outer, Inner&& inner) {
  // Copying the outer call keeps its callback, error callback, deadline and abandoned flag. Only
  // the header and buffer of the inner message are taken: an outer buffer of 10 bytes and an inner
  // one of 5 give 10 + 36 + 5 = 51.
  Call result = outer;
  result.buffer.reserve(result.buffer.size() + headerSize + inner.buffer.size());
  appendArgsToBuffer(result.buffer, inner.header);
  result.buffer.insert(result.buffer.end(), inner.buffer.begin(), inner.buffer.end());
  return result;
}

}  // namespace

Call Call::withInternalMessage(Call&& inner) const { return appendInner(*this, std::move(inner)); }

Call Call::withInternalMessage(Set&& inner) const { return appendInner(*this, std::move(inner)); }

namespace {

// Writes the archive's encoding of each field: numbers in host order (the
// archive's portable form on the hosts the system runs on), a byte vector
// as its 64-bit length and its bytes.
class FlatWriter {
 public:
  // Advances without any bounds check, so the room at `out` must have been sized with encodedSize.
  explicit FlatWriter(unsigned char* out) : out_(out) {}

  template <class T>
  void number(T value) {
    std::memcpy(out_, &value, sizeof value);
    out_ += sizeof value;
  }
  void bytes(const Bytes& value) {
    number(static_cast<std::uint64_t>(value.size()));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!value.empty()) std::memcpy(out_, value.data(), value.size());
    out_ += value.size();
  }
  void header(const Header& value) {
    // Written field by field, since copying the whole struct could include padding; the sizes 8 +
    // 8 + 8 + 4 + 8 add up to headerSize.
    number(value.dispatcher);
    number(value.reference.storeId);
    number(value.reference.objId);
    number(static_cast<std::uint32_t>(value.command));
    number(value.id);
  }

 private:
  unsigned char* out_;
};

// Reads what FlatWriter writes, failing as the archive does.
class FlatReader {
 public:
  FlatReader(const unsigned char* data, std::size_t size) : here_(data), left_(size) {}

  template <class T>
  T number() {
    need(sizeof(T));
    T value;
    // Copied rather than cast, because fields may lie unaligned: the first 64-bit one follows the
    // 4-byte index.
    std::memcpy(&value, here_, sizeof value);
    advance(sizeof value);
    return value;
  }
  Bytes bytes() {
    const auto count = number<std::uint64_t>();
    // Checked before the vector is built, so a corrupt length fails without a huge allocation. The
    // count is passed as text because an unsigned 64-bit value may not fit std::streamsize.
    if (count > left_) {
      throw cereal::ComposablePortableBinaryInputArchive::shortRead(std::to_string(count),
                                                                    static_cast<std::streamsize>(left_));
    }
    Bytes value(here_, here_ + count);
    advance(static_cast<std::size_t>(count));
    return value;
  }
  Header header() {
    Header value;
    value.dispatcher = number<std::uint64_t>();
    value.reference.storeId = number<std::uint64_t>();
    value.reference.objId = number<std::uint64_t>();
    value.command = static_cast<StoreCommand>(number<std::uint32_t>());
    value.id = number<std::uint64_t>();
    return value;
  }
  std::size_t read() const { return read_; }

 private:
  void need(std::size_t count) const {
    if (count > left_) {
      throw cereal::ComposablePortableBinaryInputArchive::shortRead(static_cast<std::streamsize>(count),
                                                                    static_cast<std::streamsize>(left_));
    }
  }
  void advance(std::size_t count) {
    here_ += count;
    left_ -= count;
    read_ += count;
  }

  const unsigned char* here_;
  std::size_t left_;
  std::size_t read_ = 0;
};

constexpr std::size_t indexSize = sizeof(std::int32_t);
constexpr std::size_t lengthSize = sizeof(std::uint64_t);
// Dispatcher and command, 12 bytes: a Response with an empty buffer takes 4 + 12 + 8 = 24 bytes, a
// Call 4 + 36 + 8 = 48.
constexpr std::size_t responseHeadSize = sizeof(std::uint64_t) + sizeof(std::uint32_t);

}  // namespace

std::size_t encodedSize(const Message& message) {
  return std::visit(
      [](const auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Response>) {
          return indexSize + responseHeadSize + lengthSize + m.buffer.size();
        } else {
          return indexSize + headerSize + lengthSize + m.buffer.size();
        }
      },
      message);
}

void encodeInto(const Message& message, unsigned char* out) {
  FlatWriter writer(out);
  writer.number(static_cast<std::int32_t>(message.index()));
  std::visit(
      [&](const auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Response>) {
          writer.number(m.dispatcher);
          writer.number(static_cast<std::uint32_t>(m.command));
        } else {
          writer.header(m.header);
        }
        writer.bytes(m.buffer);
      },
      message);
}

Bytes encode(const Message& message) {
  Bytes bytes(encodedSize(message));
  encodeInto(message, bytes.data());
  return bytes;
}

Message decode(const unsigned char* data, std::size_t size, std::size_t* consumed) {
  FlatReader reader(data, size);
  const auto index = reader.number<std::int32_t>();
  // Catches 4 and above; a negative index passes here and ends in the switch's default branch,
  // which throws too.
  if (index >= static_cast<std::int32_t>(std::variant_size_v<Message>)) {
    throw cereal::Exception("Invalid 'index' selector when deserializing std::variant");
  }
  Message message;
  switch (index) {
    case 0:
    case 1:
    case 2: {
      // Set, Connect and Call share one layout, so the fields are read before the alternative is
      // chosen.
      Header header = reader.header();
      Bytes buffer = reader.bytes();
      if (index == 0) {
        message = Set{header, std::move(buffer)};
      } else if (index == 1) {
        message = Connect{header, std::move(buffer)};
      } else {
        Call call;
        call.header = header;
        call.buffer = std::move(buffer);
        message = std::move(call);
      }
      break;
    }
    case 3: {
      Response response;
      response.dispatcher = reader.number<std::uint64_t>();
      response.command = static_cast<StoreCommand>(reader.number<std::uint32_t>());
      response.buffer = reader.bytes();
      message = std::move(response);
      break;
    }
    default:
      throw cereal::Exception("Error traversing variant during load");
  }
  // Reached only on success: a decode that throws leaves `consumed` untouched.
  if (consumed != nullptr) *consumed = reader.read();
  return message;
}

Message decode(std::istream& stream) { return deserializeElement<Message>(stream); }

std::exception_ptr Failure::exception() const {
  if (kind == FailureKind::outOfRange) return std::make_exception_ptr(std::out_of_range(text));
  return std::make_exception_ptr(std::runtime_error(text));
}

}  // namespace ruvex::messages

namespace ruvex {

std::pair<std::string, std::stringstream> splitUUIDAndResponse(const Bytes& payload) {
  std::stringstream stream = sstreamFromBuffer(payload);
  // Reading the text leaves the stream just past it, and moving the stream keeps that position.
  std::string uuidText = deserializeElement<std::string>(stream);
  return {std::move(uuidText), std::move(stream)};
}

}  // namespace ruvex
