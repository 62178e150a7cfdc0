#pragma once

// Messages between nodes travel as two ZeroMQ frames: the destination node id
// as decimal text, then the encoded message. A hub binds a PULL socket for
// requests and a PUB socket for everything it sends; a client connects a PUSH
// socket to the first and a SUB socket, subscribed to its own id, to the
// second. Every socket is created with linger 0 and closed by its owner.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <zmq.hpp>

#include "ruvex/MessageChannel.h"
#include "ruvex/messages/Messages.h"
#include "vessa/ProcessEnd.h"

namespace ruvex {

struct SocketProperties {
  std::uint32_t socketType;
  // 0: connect to the endpoint; 1: bind to it; anything else: neither.
  std::uint32_t mode;
};

zmq::message_t messageHeader(std::uint64_t destination);
zmq::message_t messageBody(const messages::Message& message);
messages::Message deserializeZMQMessage(const zmq::message_t& frame);

class ZMQSender {
 public:
  ZMQSender(zmq::context_t& context, std::string endpoint, SocketProperties properties);
  virtual ~ZMQSender() = default;

  std::size_t send(zmq::message_t frame);
  std::size_t sendMultipart(zmq::message_t header, zmq::message_t body);
  // Sends both frames if the socket takes the first at once (it then takes
  // the second too); false, with nothing sent, if it would have to wait.
  bool trySendMultipart(zmq::message_t& header, zmq::message_t& body);
  // How long closing may wait for frames not yet handed to the network.
  void setLinger(int milliseconds) { socket_.set(zmq::sockopt::linger, milliseconds); }
  // Ends a send that waits for the socket to take a frame (a push socket
  // without a peer waits without end); from then on a frame the socket does
  // not take at once is dropped. Safe from any thread: the owner calls it
  // before it stops the thread that sends.
  void stop() { stopped_.store(true); }

 private:
  std::size_t sendFrame(zmq::message_t& frame, zmq::send_flags flags);

  zmq::socket_t socket_;
  std::atomic<bool> stopped_{false};
};

class Publisher : public ZMQSender {
 public:
  Publisher(zmq::context_t& context, std::string endpoint)
      : ZMQSender(context, std::move(endpoint), {ZMQ_PUB, 1}) {}
};

class Pusher : public ZMQSender {
 public:
  Pusher(zmq::context_t& context, std::string endpoint)
      : ZMQSender(context, std::move(endpoint), {ZMQ_PUSH, 0}) {}
};

class ZMQMessageParserInterface {
 public:
  virtual ~ZMQMessageParserInterface() = default;
  virtual void parseMessageHeader(zmq::message_t&& frame) = 0;
  virtual void parseMessageBody(zmq::message_t&& frame) = 0;
};

// Owns a socket and the thread that takes frames off it and hands them to the
// parser. A frame that fails, and a message of more than two frames, is logged
// and dropped; the thread goes on.
class ZMQReceiver {
 public:
  // The thread starts at once, or with `receiveNow` false, at start(): the
  // socket holds what arrives meanwhile.
  ZMQReceiver(zmq::context_t& context, ZMQMessageParserInterface& parser, std::string endpoint,
              std::uint64_t pollTimeoutMs, SocketProperties properties, std::string topic,
              bool receiveNow = true);
  virtual ~ZMQReceiver();
  ZMQReceiver(const ZMQReceiver&) = delete;
  ZMQReceiver& operator=(const ZMQReceiver&) = delete;

  void start();
  // Ends the thread once its receive in progress returns (within the poll
  // time-out) and joins it; nothing is received afterwards. The process's
  // end stops it too, where its owner is never destroyed.
  void stop() noexcept;

 private:
  void poll(std::uint64_t pollTimeoutMs);
  void receiveFrames();
  // Takes the frames left of the message being received; returns how many.
  std::size_t dropRestOfMessage();

  ZMQMessageParserInterface& parser_;
  zmq::socket_t socket_;
  std::uint64_t pollTimeoutMs_;
  std::atomic<bool> running_{true};
  std::thread thread_;
  // Last, so that it goes first, after stop has discharged it.
  vessa::ThreadEnlistment enlistment_;
};

class Subscriber : public ZMQReceiver {
 public:
  Subscriber(zmq::context_t& context, ZMQMessageParserInterface& parser, std::string endpoint,
             std::uint64_t pollTimeoutMs, std::string topic, bool receiveNow = true)
      : ZMQReceiver(context, parser, std::move(endpoint), pollTimeoutMs, {ZMQ_SUB, 0}, std::move(topic),
                    receiveNow) {}
};

class Puller : public ZMQReceiver {
 public:
  Puller(zmq::context_t& context, ZMQMessageParserInterface& parser, std::string endpoint,
         std::uint64_t pollTimeoutMs, std::string /*topic*/, bool receiveNow = true)
      : ZMQReceiver(context, parser, std::move(endpoint), pollTimeoutMs, {ZMQ_PULL, 1}, std::string(),
                    receiveNow) {}
};

class MessageForwarderInterface {
 public:
  virtual ~MessageForwarderInterface() = default;
  // Sends the message, waiting as long as the network needs to take it.
  virtual void forward(std::uint64_t destination, messages::Message&& message) = 0;
  // Sends the message if the network takes it at once; otherwise leaves it
  // untouched and returns false.
  virtual bool tryForward(std::uint64_t destination, messages::Message& message) {
    forward(destination, std::move(message));
    return true;
  }
};

template <class Sender>
class ZMQMessageForwarder final : public MessageForwarderInterface {
 public:
  ZMQMessageForwarder(zmq::context_t& context, std::string endpoint)
      : sender_(context, std::move(endpoint)) {}

  void forward(std::uint64_t destination, messages::Message&& message) override {
    const messages::Message local = std::move(message);
    sender_.sendMultipart(messageHeader(destination), messageBody(local));
  }

  bool tryForward(std::uint64_t destination, messages::Message& message) override {
    zmq::message_t header = messageHeader(destination);
    zmq::message_t body = messageBody(message);
    return sender_.trySendMultipart(header, body);
  }

  Sender& sender() { return sender_; }

 private:
  Sender sender_;
};

// Turns received frames into messages on the node's channel. With an expected
// topic (a client's own id) it takes only messages whose header frame is
// exactly that text: ZeroMQ subscriptions match by prefix, so node 1 would
// otherwise also receive what is meant for node 12.
class DispatcherMessageParser final : public ZMQMessageParserInterface {
 public:
  explicit DispatcherMessageParser(MessageChannel& channel, std::optional<std::string> expectedTopic = {})
      : channel_(channel), expectedTopic_(std::move(expectedTopic)) {}

  void parseMessageHeader(zmq::message_t&& frame) override;
  void parseMessageBody(zmq::message_t&& frame) override;

 private:
  MessageChannel& channel_;
  std::optional<std::string> expectedTopic_;
  bool bodyWanted_ = false;
};

}  // namespace ruvex
