#pragma once

// Byte vectors are the form of every payload, argument list, result and
// member value. These functions turn values into byte vectors and back with
// the composable binary archive; a vector holds the encoded values and nothing
// else (no length prefix, no type information).

#include <cereal/types/array.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/set.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/tuple.hpp>
#include <cereal/types/unordered_map.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "ruvex/archive/ComposablePortableBinaryArchive.h"
#include "ruvex/archive/Reflected.h"

namespace ruvex {

using Bytes = std::vector<unsigned char>;

namespace detail {

// Appends everything written to it to a byte vector, so that encoding writes
// straight into the buffer that is returned.
class AppendingBuffer : public std::streambuf {
 public:
  explicit AppendingBuffer(Bytes& bytes) : bytes_(bytes) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    bytes_.insert(bytes_.end(), reinterpret_cast<const unsigned char*>(data),
                  reinterpret_cast<const unsigned char*>(data) + count);
    return count;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) bytes_.push_back(static_cast<unsigned char>(c));
    return traits_type::not_eof(c);
  }

 private:
  Bytes& bytes_;
};

// Counts what would be written, so that the buffer is sized once.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
};

template <class... Ts>
void encodeInto(std::streambuf& buffer, Ts&&... values) {
  std::ostream stream(&buffer);
  cereal::ComposablePortableBinaryOutputArchive archive(stream);
  (archive(values), ...);
}

}  // namespace detail

// Encodes the values one after another into a new byte vector. Values are only
// read, never moved from; a tuple encodes as its elements in order.
template <class... Ts>
Bytes serializeToBuffer(Ts&&... values) {
  Bytes bytes;
  if constexpr (sizeof...(Ts) > 0) {
    detail::CountingBuffer counter;
    detail::encodeInto(counter, values...);
    bytes.reserve(counter.count);
    detail::AppendingBuffer appender(bytes);
    detail::encodeInto(appender, values...);
  }
  return bytes;
}

// Appends the encoding of the values behind the last element of the buffer.
template <class E, class... Ts>
void appendArgsToBuffer(std::vector<E>& buffer, Ts&&... values) {
  static_assert(sizeof(E) == 1, "a byte buffer is expected");
  if constexpr (std::is_same_v<E, unsigned char>) {
    detail::CountingBuffer counter;
    detail::encodeInto(counter, values...);
    buffer.reserve(buffer.size() + counter.count);
    detail::AppendingBuffer appender(buffer);
    detail::encodeInto(appender, values...);
  } else {
    const Bytes encoded = serializeToBuffer(values...);
    buffer.insert(buffer.end(), encoded.begin(), encoded.end());
  }
}

// A read-and-write stream over a copy of the bytes, positioned at the first.
inline std::stringstream sstreamFromBuffer(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()),
                           std::ios_base::in | std::ios_base::out | std::ios_base::binary);
}

// Reads one T from the stream's position, leaving whatever follows unread.
template <class T, class Stream>
T deserializeElement(Stream& stream) {
  cereal::ComposablePortableBinaryInputArchive archive(stream);
  T value{};
  archive(value);
  return value;
}

}  // namespace ruvex
