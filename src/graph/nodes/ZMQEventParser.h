#pragma once

// Turns the two frames of an event-stream message back into a batch: the
// 8-byte little-endian header, then the raw records. A message whose frames
// do not have that shape is logged and dropped, so a faulty or foreign
// publisher cannot make the receiver forward garbage.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <zmq.hpp>

#include "ruvex/transport/ZMQTransport.h"
#include "vessa/Logger.h"
#include "vessa/Signal.h"

namespace graph::nodes::detail {

template <class E>
class ZMQEventParser final : public ruvex::ZMQMessageParserInterface {
  static_assert(std::is_trivially_copyable_v<E>, "records cross the wire as their memory image");
  static_assert(std::endian::native == std::endian::little, "the stream is little-endian");

 public:
  using Batch = std::shared_ptr<std::vector<E>>;

  void parseMessageHeader(zmq::message_t&& frame) override {
    if (frame.size() < sizeof lastHeader_) {
      headerValid_ = false;
      log().warn("dropped a message whose header frame has " + std::to_string(frame.size()) +
                 " bytes instead of " + std::to_string(sizeof lastHeader_));
      return;
    }
    std::memcpy(&lastHeader_, frame.data(), sizeof lastHeader_);
    headerValid_ = true;
  }

  void parseMessageBody(zmq::message_t&& frame) override {
    if (!headerValid_) return;
    if (frame.size() % sizeof(E) != 0) {
      log().warn("dropped a batch of " + std::to_string(frame.size()) + " bytes, not a whole number of " +
                 std::to_string(sizeof(E)) + "-byte events");
      return;
    }
    auto batch = std::make_shared<std::vector<E>>(frame.size() / sizeof(E));
    if (!batch->empty()) std::memcpy(batch->data(), frame.data(), frame.size());
    signal.emit(lastHeader_, batch);
  }

  std::uint64_t lastHeader() const { return lastHeader_; }

  vessa::Signal<std::uint64_t, Batch> signal;

 private:
  static const vessa::Logger& log() {
    static constinit const vessa::Logger category{"graph::nodes::detail::ZMQEventParser"};
    return category;
  }

  std::uint64_t lastHeader_ = 0;
  bool headerValid_ = false;
};

}  // namespace graph::nodes::detail
