#pragma once

// The definitions of PlexaChipModule, included only by the one file of each
// family that instantiates it.

#include <concepts>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "chipkit/PlexaChipModule.h"
#include "chipkit/RefusedEvents.h"
#include "plexa/BlockStream.h"
#include "plexa/Plexa.h"
#include "util/AlternativeIndex.h"
#include "vessa/Logger.h"

namespace chipkit {

template <class Codec>
PlexaChipModule<Codec>::PlexaChipModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue,
                                        std::function<void()> linkCheck)
    : port(moduleId, outgoingQueue, std::move(linkCheck)) {
  port.sendRoute(Codec::routeWord);
}

template <class Codec>
PlexaChipModule<Codec>::~PlexaChipModule() = default;

template <class Codec>
auto PlexaChipModule<Codec>::read() -> std::vector<OutputEvent> {
  if (deliveryFailed.load(std::memory_order_acquire)) {
    std::lock_guard sinkLock(sinkMutex);
    if (deliveryFailure) {
      // A received batch that could not be decoded fails the reader as it
      // would have had the reader decoded it.
      deliveryFailed = false;
      std::rethrow_exception(std::exchange(deliveryFailure, nullptr));
    }
  }
  std::vector<OutputEvent> events = decodeQueued();
  if (events.empty()) {
    port.checkLink();
  }
  return events;
}

template <class Codec>
auto PlexaChipModule<Codec>::decodeQueued() -> std::vector<OutputEvent> {
  // The packets go back to the pool in one lock at the end, not one each: the
  // reader/writer takes its buffers from the same pool while the chip streams.
  const plexa::Plexa::ThreadBufferCache bufferCache;
  auto packets = port.incoming().dequeueAll();
  if (packets.empty()) {
    return {};
  }
  std::size_t capacity = 0;
  for (const auto& packet : packets) {
    capacity += Codec::eventCapacity(*packet);
  }
  std::vector<OutputEvent> events;
  events.reserve(capacity);
  for (auto& packet : packets) {
    decodePacket(*packet, events);
    plexa::Plexa::putPacketBuffer(std::move(packet));
  }
  return events;
}

template <class Codec>
void PlexaChipModule<Codec>::receive(std::span<const plexa::PacketView> packets) {
  std::lock_guard sinkLock(sinkMutex);
  if (!outputSink) {
    for (const plexa::PacketView& packet : packets) {
      port.incoming().enqueue(plexa::blockstream::BlockParser::toBuffer(packet.header, packet.payload));
    }
    return;
  }
  auto batch = batches.take();
  std::vector<OutputEvent>& events = *batch;
  if constexpr (requires(const plexa::PacketView& view) { Codec::eventCapacity(view); }) {
    std::size_t capacity = 0;
    for (const plexa::PacketView& packet : packets) capacity += Codec::eventCapacity(packet);
    events.reserve(capacity);
  }
  // Answers are paired once for the whole read: in the order they came, as
  // packet by packet, in one pass over the batch, left out where the codec
  // tells that the read holds none.
  bool mayHoldAnswers = false;
  try {
    for (const plexa::PacketView& packet : packets) {
      mayHoldAnswers |= decodeView(packet, events);
    }
  } catch (...) {
    deliveryFailure = std::current_exception();
    deliveryFailed = true;
    if (failureNotice) failureNotice();
    // The answers decoded before the failure still take their requests, so
    // that later answers pair with the right ones.
    resolveAnswers(events, 0);
    throw;
  }
  if (mayHoldAnswers) resolveAnswers(events, 0);
  if (!events.empty()) {
    outputSink(std::move(batch));
  }
}

template <class Codec>
bool PlexaChipModule<Codec>::streamOutputTo(typename PlexaChipModule::OutputSink sink) {
  std::lock_guard sinkLock(sinkMutex);
  if (sink) {
    // What was queued before goes first, so that the stream keeps its order.
    std::vector<OutputEvent> queued = decodeQueued();
    if (!queued.empty()) sink(std::make_shared<std::vector<OutputEvent>>(std::move(queued)));
  }
  outputSink = std::move(sink);
  return true;
}

template <class Codec>
bool PlexaChipModule<Codec>::notifyOnOutput(std::function<void()> notice) {
  {
    std::lock_guard sinkLock(sinkMutex);
    failureNotice = notice;
  }
  port.incoming().setEnqueueNotice(std::move(notice));
  return true;
}

template <class Codec>
void PlexaChipModule<Codec>::decodePacket(const plexa::PacketBuffer& packet,
                                          std::vector<OutputEvent>& events) {
  const std::size_t first = events.size();
  Codec::decode(packet, events);
  if constexpr (PairsReadAnswers<Codec>) {
    resolveAnswers(events, first);
  }
}

template <class Codec>
bool PlexaChipModule<Codec>::decodeView(const plexa::PacketView& packet, std::vector<OutputEvent>& events) {
  if constexpr (DecodesViews<Codec>) {
    if constexpr (std::same_as<decltype(Codec::decode(packet, events)), bool>) {
      return Codec::decode(packet, events);
    } else {
      Codec::decode(packet, events);
    }
  } else {
    plexa::PacketBuffer buffer;
    buffer.header = packet.header;
    buffer.size = packet.size();
    std::memcpy(buffer.payload.data(), packet.payload,
                (plexa::blockstream::wireWordsFromHeader(packet.header) - 1) * 4);
    Codec::decode(buffer, events);
  }
  return true;
}

template <class Codec>
void PlexaChipModule<Codec>::resolveAnswers(std::vector<OutputEvent>& events, std::size_t first) {
  if constexpr (PairsReadAnswers<Codec>) {
    using Answer = typename Codec::ContextSensitiveEvent;
    constexpr std::size_t answerIndex = util::alternativeIndex<Answer, OutputEvent>;
    static_assert(answerIndex != std::variant_npos);
    std::unique_lock<std::mutex> lock(contextMutex, std::defer_lock);
    const auto resolve = [&](OutputEvent& event) {
      if (event.index() != answerIndex) return;
      if (!lock.owns_lock()) lock.lock();
      event = Codec::resolveAnswer(*std::get_if<Answer>(&event), pendingRequests);
    };
    // Answers are rare in a stream of events: a group of events is looked at
    // as a whole without a branch per event, and one by one only when it
    // holds an answer.
    constexpr std::size_t Group = 8;
    std::size_t i = first;
    for (; i + Group <= events.size(); i += Group) {
      bool holdsAnswer = false;
      for (std::size_t k = 0; k < Group; ++k) holdsAnswer |= events[i + k].index() == answerIndex;
      if (!holdsAnswer) continue;
      for (std::size_t k = 0; k < Group; ++k) resolve(events[i + k]);
    }
    for (; i < events.size(); ++i) resolve(events[i]);
  }
}

template <class Codec>
void PlexaChipModule<Codec>::write(const std::vector<InputEvent>& events) {
  // Nothing to send, but a board that has gone must not take even that.
  if (events.empty()) {
    port.checkLink();
    return;
  }
  // Encoding first: events the encoder refuses leave the pending requests as
  // they were, and the rest of their batch still goes out.
  std::vector<WordRun> runs;
  std::string firstRefusal;
  try {
    runs = Codec::encode(events);
  } catch (const std::invalid_argument&) {
    const std::vector<InputEvent> encodable = encodableEvents(events, firstRefusal);
    if (!encodable.empty()) {
      send(encodable, Codec::encode(encodable));
    } else {
      port.checkLink();
    }
    throw RefusedEvents(firstRefusal + sentOfBatch(encodable.size(), events.size()));
  }
  send(events, runs);
}

template <class Codec>
auto PlexaChipModule<Codec>::encodableEvents(const std::vector<InputEvent>& events,
                                             std::string& firstRefusal) const -> std::vector<InputEvent> {
  std::vector<InputEvent> encodable;
  encodable.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    try {
      Codec::encode({events[i]});
      encodable.push_back(events[i]);
    } catch (const std::invalid_argument& refusal) {
      static constinit const vessa::Logger logger{Codec::loggerName};
      logger.error("input event %zu of %zu dropped: %s", i, events.size(), refusal.what());
      if (firstRefusal.empty()) firstRefusal = refusal.what();
    }
  }
  return encodable;
}

template <class Codec>
void PlexaChipModule<Codec>::send(const std::vector<InputEvent>& events, const std::vector<WordRun>& runs) {
  port.checkLink();
  std::lock_guard lock(contextMutex);
  if constexpr (PairsReadAnswers<Codec>) {
    readBack = Codec::expectAnswers(pendingRequests, readBack, events);
  }
  for (const WordRun& run : runs) {
    port.sendWords(run);
  }
}

template <class Codec>
void PlexaChipModule<Codec>::resetContextSensitiveEventState() {
  std::lock_guard lock(contextMutex);
  readBack = false;
  pendingRequests.clear();
}

}  // namespace chipkit
