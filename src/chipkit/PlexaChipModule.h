#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "chipkit/BatchPool.h"
#include "chipkit/Contract.h"
#include "chipkit/DeviceAPIInterface.h"
#include "chipkit/ModulePort.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"

namespace chipkit {

// The host side of the FPGA module wired to a chip: the chip's device for its
// model. write turns input events into words and packets, read decodes what
// came back. The codec traits of the family are a chipkit::ModuleCodec
// (chipkit/Contract.h).
template <class Codec>
class PlexaChipModule : public DeviceAPIInterface<typename Codec::InputEvent, typename Codec::OutputEvent> {
  static_assert(checkedModuleCodec<Codec>, "PlexaChipModule<Codec> needs a chipkit::ModuleCodec");

 public:
  using InputEvent = typename Codec::InputEvent;
  using OutputEvent = typename Codec::OutputEvent;

  // Queues the module's route packet. The link check is in place before any
  // other thread can reach the module.
  PlexaChipModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck);
  ~PlexaChipModule() override;

  // Decodes everything received. Once the link check fails, what was received
  // before is still returned; the call after raises.
  std::vector<OutputEvent> read() override;
  // Sends the events the codec can encode; each one it refuses is logged and
  // dropped, and RefusedEvents raised after the others went out. A board that
  // has gone raises the link check's text instead, whatever the batch holds:
  // that the board is gone is what the caller has to act on first.
  void write(const std::vector<InputEvent>& events) override;

  // Forgets the read-back mode and the pending read requests; sends nothing.
  void resetContextSensitiveEventState();

  plexa::PacketQueue& getIncomingQueue() { return port.incoming(); }

  // The module's batch handler on the reader/writer thread (see
  // Fx3Stream::routeChipModule). While an output sink is set, the packets are
  // decoded here, answers paired with their requests in the same pass, and
  // handed to the sink as one batch per read: no pool buffer, queue or
  // other thread on the way. Without one they are queued for read().
  void receive(std::span<const plexa::PacketView> packets);
  bool streamOutputTo(typename PlexaChipModule::OutputSink sink) override;
  // Tells of every packet queued for read() and of a batch that failed to
  // decode.
  bool notifyOnOutput(std::function<void()> notice) override;

 protected:
  ModulePort port;

 private:
  // The queued packets decoded, without the link check.
  std::vector<OutputEvent> decodeQueued();
  // The one place where a received packet enters the module.
  void decodePacket(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events);
  // Decodes a packet where it lies; its answers are left for resolveAnswers.
  // Returns whether the events appended may hold an answer.
  bool decodeView(const plexa::PacketView& packet, std::vector<OutputEvent>& events);
  // Pairs the answers among events[first...] with the pending requests.
  void resolveAnswers(std::vector<OutputEvent>& events, std::size_t first);
  // The events of a batch that the codec can encode, each refused one logged.
  std::vector<InputEvent> encodableEvents(const std::vector<InputEvent>& events,
                                          std::string& firstRefusal) const;
  void send(const std::vector<InputEvent>& events, const std::vector<WordRun>& runs);

  // Read-back mode and pending requests are reached from the model thread and
  // from callers' threads; one lock keeps them in step with the packets sent.
  std::mutex contextMutex;
  bool readBack = false;
  std::deque<InputEvent> pendingRequests;
  // Held while a batch goes to the sink, so that the sink's owner can take it
  // back and know no call is still running.
  std::mutex sinkMutex;
  typename PlexaChipModule::OutputSink outputSink;
  // The sink's batches, reused once its consumers let go of them.
  BatchPool<OutputEvent> batches;
  // A batch that failed to decode on the reader/writer thread; raised by the
  // next read, which is how a model learns of it.
  std::exception_ptr deliveryFailure;
  std::atomic<bool> deliveryFailed{false};
  // Told of a delivery failure; guarded by sinkMutex.
  std::function<void()> failureNotice;
};

}  // namespace chipkit
