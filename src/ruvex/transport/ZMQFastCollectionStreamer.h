#pragma once

// Publishes batches of fixed-layout records as their raw memory: one message
// of two frames, the 8-byte little-endian stream header (sent with the more
// flag) and then the records back to back. A receiver takes the record count
// from the body's length; there is no topic frame.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <zmq.hpp>

namespace ruvex {

template <class Record>
class ZMQFastCollectionStreamer {
  static_assert(std::is_trivially_copyable_v<Record>, "records cross the wire as their memory image");
  static_assert(std::endian::native == std::endian::little, "the stream is little-endian");

 public:
  using Batch = std::shared_ptr<std::vector<Record>>;

  ZMQFastCollectionStreamer(zmq::context_t& context, const std::string& endpoint)
      : socket_(context, zmq::socket_type::pub) {
    socket_.set(zmq::sockopt::linger, 0);
    socket_.bind(endpoint);
  }

  // The body bytes ZeroMQ took, or 0 when nothing was sent (a null batch, or
  // a socket that would block).
  std::size_t send(const Batch& batch, std::uint64_t header) {
    if (!batch) return 0;
    zmq::message_t headerFrame(&header, sizeof header);
    if (!socket_.send(headerFrame, zmq::send_flags::sndmore)) return 0;
    zmq::message_t body(batch->size() * sizeof(Record));
    if (!batch->empty()) std::memcpy(body.data(), batch->data(), body.size());
    return socket_.send(body, zmq::send_flags::none).value_or(0);
  }

 private:
  zmq::socket_t socket_;
};

}  // namespace ruvex
