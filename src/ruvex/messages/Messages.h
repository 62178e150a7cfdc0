#pragma once

// The four messages that nodes exchange, carried together as one variant, and
// their common 36-byte header. Messages are plain values: they pass between
// threads only by being moved through a node's channel.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ruvex/Meta.h"
#include "ruvex/StoreCommand.h"
#include "ruvex/StoreRef.h"

namespace ruvex {

using Bytes = std::vector<unsigned char>;

namespace messages {

struct Header {
  std::uint64_t dispatcher = 0;
  StoreRef reference;
  StoreCommand command = StoreCommand::connect;
  std::uint64_t id = 0;

  bool operator==(const Header&) const = default;
};

inline constexpr std::size_t headerSize = 36;

// Receives the answer's stream positioned just after the request's UUID. It
// stays in the process that made the call and never travels.
using ResponseCallback = std::function<void(std::stringstream&)>;
// What an error answer says of the failure besides its text: the answer's
// command, `error` or `indexError`, tells the kind; its payload is the
// request's UUID text, then the error text.
enum class FailureKind : std::uint8_t {
  error = 0,
  // An index or number beyond what the served object has (std::out_of_range
  // where it was thrown), so that the caller can raise IndexError in Python.
  outOfRange = 1,
};

struct Failure {
  std::string text;
  FailureKind kind = FailureKind::error;

  // What the caller throws: std::out_of_range for `outOfRange`, else
  // std::runtime_error, each with the text.
  std::exception_ptr exception() const;
};

// Receives the failure when the request could not be served.
using ErrorCallback = std::function<void(const Failure&)>;
using Clock = std::chrono::steady_clock;

struct Set {
  Header header{0, {}, StoreCommand::set, 0};
  Bytes buffer;
};

struct Connect {
  Header header{0, {}, StoreCommand::connect, 0};
  Bytes buffer;
};

struct Call {
  Header header{0, {}, StoreCommand::call, 0};
  ResponseCallback callback;
  Bytes buffer;
  // Like the callback, these stay in the process that made the call: what to
  // do with an error answer, and when the requester stops waiting (after
  // which the dispatcher forgets the request). A requester that gives up
  // earlier (the user interrupted its wait) raises the abandoned flag, and
  // the dispatcher forgets the request as if its deadline had come.
  ErrorCallback onError;
  Clock::time_point deadline = Clock::time_point::max();
  std::shared_ptr<const std::atomic<bool>> abandoned;

  // A copy of this call whose buffer is followed by the inner message's
  // header and buffer bytes (no length between them). The inner callback, if
  // any, is dropped.
  Call withInternalMessage(Call&& inner) const;
  Call withInternalMessage(Set&& inner) const;
};

struct Response {
  std::uint64_t dispatcher = 0;
  StoreCommand command = StoreCommand::response;
  Bytes buffer;
};

using Message = std::variant<Set, Connect, Call, Response>;

// The encoded variant: its index as signed 32-bit, then the fields of the
// alternative. A decoded Call has an empty callback.
Bytes encode(const Message& message);
Message decode(std::istream& stream);

// The same encoding written straight into memory with room for
// encodedSize(message) bytes, and read straight from bytes (whatever follows
// the message is left; `consumed`, if given, receives how many bytes it
// took). A decoding failure throws what the stream decoder throws.
std::size_t encodedSize(const Message& message);
void encodeInto(const Message& message, unsigned char* out);
Message decode(const unsigned char* data, std::size_t size, std::size_t* consumed = nullptr);

}  // namespace messages

// Separates a response payload into the request's UUID text and a stream
// positioned just behind it. The stream owns its copy of the payload.
std::pair<std::string, std::stringstream> splitUUIDAndResponse(const Bytes& payload);

}  // namespace ruvex

template <>
struct ruvex::MetaHolder<ruvex::messages::Header> {
  using H = messages::Header;
  static constexpr auto members =
      std::make_tuple(member("dispatcher", &H::dispatcher), member("reference", &H::reference),
                      member("command", &H::command), member("id", &H::id));
};

template <>
struct ruvex::MetaHolder<ruvex::messages::Set> {
  static constexpr auto members =
      std::make_tuple(member("header", &messages::Set::header), member("buffer", &messages::Set::buffer));
};

template <>
struct ruvex::MetaHolder<ruvex::messages::Connect> {
  static constexpr auto members = std::make_tuple(member("header", &messages::Connect::header),
                                                  member("buffer", &messages::Connect::buffer));
};

// The callback stays behind: only header and buffer travel.
template <>
struct ruvex::MetaHolder<ruvex::messages::Call> {
  static constexpr auto members =
      std::make_tuple(member("header", &messages::Call::header), member("buffer", &messages::Call::buffer));
};

template <>
struct ruvex::MetaHolder<ruvex::messages::Response> {
  using R = messages::Response;
  static constexpr auto members = std::make_tuple(
      member("dispatcher", &R::dispatcher), member("command", &R::command), member("buffer", &R::buffer));
};
