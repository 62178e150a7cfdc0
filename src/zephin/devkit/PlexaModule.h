#pragma once

// The host side of the zephin chip's FPGA module: input events become spike
// packets, SPI commands in link packets and actions; the module's answers
// become output events, each SPI reply matched to the command it answers.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "chipkit/ModulePort.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "zephin/ZephinDeviceAPIInterface.h"
#include "zephin/devkit/MemoryReadoutDecoder.h"
#include "zephin/spi/LinkPacket.h"

namespace zephin {

class PlexaModule : public ZephinDeviceAPIInterface {
 public:
  // The kind of the event last added by write.
  enum class EventType { None = 0, Spike = 1, Access = 2, NeuronState = 3 };

  // Queues the route packet and the module's clock settings, and holds the
  // chip in reset. The link check, when given, runs before the packets the
  // module sends and raises once the board has gone.
  PlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});
  PlexaModule(const PlexaModule&) = delete;
  PlexaModule& operator=(const PlexaModule&) = delete;

  // Everything received since the last call, the events that a communication
  // check took in on the way included; never waits. Once the board has gone
  // and nothing is left, raises naming it.
  std::vector<event::OutputEvent> read() override;
  // Sends the events in their order, runs of one kind packed together. The
  // packets are built first: a batch that cannot be framed sends nothing.
  void write(const std::vector<event::InputEvent>& events) override;
  void writeSpiRaw(const std::vector<std::uint8_t>& bytes);
  void powerOn() override;
  void assertReset() override;
  void deassertReset() override;
  void writeConfig(std::uint16_t address, std::uint16_t value);
  void setOperationMode(OperationMode mode) override;
  void setTimestamp(std::uint32_t timestamp) override;
  void setReadoutMemories(const std::vector<MemoryRange>& ranges) override;
  // True when the chip answers the version read with 1.0 within one second.
  bool checkCommunication() override;
  // Tells of every packet received for read().
  bool notifyOnOutput(std::function<void()> notice) override;

  plexa::PacketQueue& getRxQueue() { return port.incoming(); }
  // Commands sent whose replies have not arrived yet.
  std::size_t pendingCommandCount() const;

 private:
  struct Pending {
    LinkType linkType;
    SpiCommand command;
  };
  struct Outgoing {
    std::unique_ptr<plexa::PacketBuffer> packet;
    std::optional<Pending> pending;
  };
  class Batch;

  // Queues the packets in order, recording their commands; returns them
  // to the pool when the link check fails.
  void send(std::vector<Outgoing>& packets);
  void decodePacket(const plexa::PacketBuffer& packet, std::vector<event::OutputEvent>& events);
  void decodeLinkPacket(const plexa::PacketBuffer& packet, std::vector<event::OutputEvent>& events);
  void decodeReply(const plexa::PacketBuffer& packet, LinkType linkType,
                   std::vector<event::OutputEvent>& events);
  std::optional<Pending> takeAnsweredCommand(const plexa::PacketBuffer& packet, LinkType linkType);
  std::vector<event::OutputEvent> drainReceived();

  chipkit::ModulePort port;
  plexa::PacketQueue& outgoingQueue;

  // Held while a command is recorded and its packet queued, so that the
  // pending commands are in the order their packets leave.
  mutable std::mutex pendingMutex;
  std::deque<Pending> pendingCommands;

  std::mutex decoderMutex;
  std::optional<detail::MemoryReadoutDecoder> readoutDecoder;

  std::mutex checkMutex;
  std::mutex versionMutex;
  std::optional<std::promise<event::Version>> versionPromise;

  // Output a communication check read while it waited for the version.
  std::mutex heldMutex;
  std::vector<event::OutputEvent> heldEvents;
  // Told of held events as of received packets; guarded by heldMutex.
  std::function<void()> heldNotice;
};

}  // namespace zephin

template <>
struct ruvex::MetaFunctionHolder<zephin::PlexaModule> {
  using M = zephin::PlexaModule;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("writeSpiRaw", &M::writeSpiRaw, parameters("bytes")),
                      method("assertReset", &M::assertReset), method("deassertReset", &M::deassertReset),
                      method("writeConfig", &M::writeConfig, parameters("address", "value")),
                      method("checkCommunication", &M::checkCommunication));
};
