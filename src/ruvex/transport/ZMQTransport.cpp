/*
 * Carries messages over ZeroMQ sockets as two frames, the destination in decimal digits and then
 * the encoded message. The sender waits for a busy socket in short slices, so that a stop can end
 * the wait. The receiver runs a thread that takes a whole message and hands the parser its header
 * before its body. The dispatcher's parser decides by the header whether to decode the body and
 * pass it to its channel.
 */
#include "ruvex/transport/ZMQTransport.h"

#include <array>
#include <charconv>
#include <cstring>

#include "ruvex/Serialization.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace ruvex {

namespace {

const vessa::Logger& receiverLog() {
  static constinit const vessa::Logger category{"ruvex::ZMQReceiver"};
  return category;
}
const vessa::Logger& parserLog() {
  static constinit const vessa::Logger category{"ruvex::DispatcherMessageParser"};
  return category;
}

// Mode 0 connects and mode 1 binds; any other mode leaves the socket unattached.
void attach(zmq::socket_t& socket, const std::string& endpoint, SocketProperties properties) {
  if (properties.mode == 0) {
    socket.connect(endpoint);
  } else if (properties.mode == 1) {
    socket.bind(endpoint);
  }
}

const vessa::Logger& senderLog() {
  static constinit const vessa::Logger category{"ruvex::ZMQSender"};
  return category;
}

// How often a send that waits for its socket looks whether it has been stopped.
constexpr std::chrono::milliseconds sendWaitSlice{100};

}  // namespace

// Twenty digits hold the largest 64-bit value, 18446744073709551615, so the conversion always
// fits. Destination 42 becomes the two bytes "42", without a terminator.
zmq::message_t messageHeader(std::uint64_t destination) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), destination).ptr;
  return zmq::message_t(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// Encodes straight into the frame's own memory, so encodedSize must match what encodeInto writes.
zmq::message_t messageBody(const messages::Message& message) {
  zmq::message_t body(messages::encodedSize(message));
  messages::encodeInto(message, static_cast<unsigned char*>(body.data()));
  return body;
}

messages::Message deserializeZMQMessage(const zmq::message_t& frame) {
  return messages::decode(static_cast<const unsigned char*>(frame.data()), frame.size());
}

ZMQSender::ZMQSender(zmq::context_t& context, std::string endpoint, SocketProperties properties)
    : socket_(context, static_cast<int>(properties.socketType)) {
  // A throwing constructor closes the socket through its destructor.
  attach(socket_, endpoint, properties);
  // With no linger, frames still queued at close are discarded and cannot hold up the context's
  // termination.
  socket_.set(zmq::sockopt::linger, 0);
}

// Waits until the socket takes the frame, as a blocking send does, but in
// slices, so that stop() ends the wait. A dropped frame counts nothing.
std::size_t ZMQSender::sendFrame(zmq::message_t& frame, zmq::send_flags flags) {
  std::array<zmq::pollitem_t, 1> items{{{static_cast<void*>(socket_), 0, ZMQ_POLLOUT, 0}}};
  for (;;) {
    if (const auto sent = socket_.send(frame, flags | zmq::send_flags::dontwait)) return *sent;
    // Read only after the socket has refused the frame, so a stopped sender still sends what is
    // taken at once.
    if (stopped_.load()) {
      senderLog().error("dropped a frame: the sender stopped while the socket did not take it");
      return 0;
    }
    try {
      zmq::poll(items.data(), items.size(), sendWaitSlice);
    } catch (const zmq::error_t& error) {
      // A signal only cuts the slice short, and the send is tried again; other errors reach the
      // caller.
      if (error.num() != EINTR) throw;
    }
  }
}

std::size_t ZMQSender::send(zmq::message_t frame) { return sendFrame(frame, zmq::send_flags::none); }

std::size_t ZMQSender::sendMultipart(zmq::message_t header, zmq::message_t body) {
  const std::size_t headerBytes = sendFrame(header, zmq::send_flags::sndmore);
  return headerBytes + sendFrame(body, zmq::send_flags::none);
}

// Only the header may be refused, and then both frames stay with the caller for another try. Once
// it is taken the message has begun, so the body waits for the socket.
bool ZMQSender::trySendMultipart(zmq::message_t& header, zmq::message_t& body) {
  if (!socket_.send(header, zmq::send_flags::sndmore | zmq::send_flags::dontwait)) return false;
  sendFrame(body, zmq::send_flags::none);
  return true;
}

ZMQReceiver::ZMQReceiver(zmq::context_t& context, ZMQMessageParserInterface& parser, std::string endpoint,
                         std::uint64_t pollTimeoutMs, SocketProperties properties, std::string topic,
                         bool receiveNow)
    : parser_(parser),
      socket_(context, static_cast<int>(properties.socketType)),
      pollTimeoutMs_(pollTimeoutMs) {
  attach(socket_, endpoint, properties);
  if (properties.mode == 0) {
    // The subscription matches by prefix: topic "1" also lets "12" through, which the parser's
    // exact comparison then drops. Passing through c_str() cuts the topic at its first null byte.
    socket_.set(zmq::sockopt::subscribe, std::string(topic.c_str()));
  }
  socket_.set(zmq::sockopt::linger, 0);
  // Comes last because the thread uses the socket, which must be attached and set up by then.
  if (receiveNow) start();
}

void ZMQReceiver::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { poll(pollTimeoutMs_); });
  enlistment_ = vessa::enlistThread(this, vessa::ThreadRank::node,
                                    [](void* self) noexcept { static_cast<ZMQReceiver*>(self)->stop(); });
  // Without an enlistment the new thread is stopped and joined before start returns.
  if (!enlistment_) {
    stop();
  }
}

ZMQReceiver::~ZMQReceiver() { stop(); }

// Joining can take up to one poll time-out, since the loop reads the flag only between receives. A
// repeated call finds no thread to join, so the destructor may follow an explicit stop. The
// receive thread must not call this, as it would join itself.
void ZMQReceiver::stop() noexcept {
  enlistment_.discharge();
  running_.exchange(false);
  if (thread_.joinable()) thread_.join();
}

void ZMQReceiver::poll(std::uint64_t pollTimeoutMs) {
  // A receive that waits at most the poll time-out, rather than a poll and
  // then a receive: one call less per message.
  socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(pollTimeoutMs));
  while (running_.load()) {
    try {
      receiveFrames();
    } catch (const zmq::error_t& error) {
      // A terminated context fails every later receive too, so going on would spin.
      if (error.num() == ETERM) {
        receiverLog().debug("context terminated, receive loop ends");
        return;
      }
      if (error.num() != EINTR) receiverLog().error(std::string("dropped a message: ") + error.what());
    } catch (const std::exception& error) {
      receiverLog().error(std::string("dropped a message: ") + error.what());
    } catch (...) {
      receiverLog().fatal("unknown failure, receive loop ends");
      return;
    }
  }
}

void ZMQReceiver::receiveFrames() {
  // ZeroMQ hands over a message's frames together, so all of them are taken
  // before the parser sees any: a message of more than two frames is dropped
  // whole, never read on as the start of the next one.
  zmq::message_t header;
  // An empty result is a time-out; returning lets the loop look at its running flag again.
  if (!socket_.recv(header, zmq::recv_flags::none)) return;
  if (!header.more()) {
    parser_.parseMessageHeader(std::move(header));
    return;
  }
  zmq::message_t body;
  if (!socket_.recv(body, zmq::recv_flags::none)) return;
  if (body.more()) {
    // With five frames, two are already taken and dropRestOfMessage returns 3, so the log says 5.
    receiverLog().error("dropped a message of " + std::to_string(2 + dropRestOfMessage()) +
                        " frames; a message has two");
    return;
  }
  parser_.parseMessageHeader(std::move(header));
  parser_.parseMessageBody(std::move(body));
}

std::size_t ZMQReceiver::dropRestOfMessage() {
  std::size_t dropped = 0;
  for (zmq::message_t frame; socket_.recv(frame, zmq::recv_flags::none); ++dropped) {
    if (!frame.more()) return dropped + 1;
  }
  return dropped;
}

void DispatcherMessageParser::parseMessageHeader(zmq::message_t&& frame) {
  // Sizes are compared first, which keeps memcmp inside both buffers. Without an expected topic
  // every header is accepted.
  bodyWanted_ = !expectedTopic_ || (frame.size() == expectedTopic_->size() &&
                                    std::memcmp(frame.data(), expectedTopic_->data(), frame.size()) == 0);
  if (!bodyWanted_) parserLog().debug("dropped a message for topic " + frame.to_string());
}

void DispatcherMessageParser::parseMessageBody(zmq::message_t&& frame) {
  if (!bodyWanted_) return;
  // Cleared before decoding, so one header admits one body even when decoding throws.
  bodyWanted_ = false;
  try {
    channel_.receive(deserializeZMQMessage(frame));
  } catch (const std::exception& error) {
    parserLog().error(std::string("dropped a frame that does not decode: ") + error.what());
  }
}

}  // namespace ruvex
