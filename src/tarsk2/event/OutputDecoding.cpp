#include "tarsk2/event/OutputDecoding.h"

#include "tarsk2/event/EventFamily.h"
#include "tarsk2b/event/detail/OutputDecoder.h"

namespace tarsk2::event {

namespace {
using Decoder = tarsk2b::event::detail::OutputDecoder<Tarsk2EventFamily>;
}

OutputEvent decodeOutputEvent(std::uint64_t entry) { return Decoder::decode(entry); }

void decodeOutputEntries(const std::uint8_t* payload, std::size_t size, std::vector<OutputEvent>& out) {
  Decoder::decodeEntries(payload, size, out);
}

OutputEvent decodeContextSensitiveEventAsReadoutEvent(const ContextSensitiveEvent& event) {
  return Decoder::asReadoutValue(event);
}

OutputEvent decodeContextSensitiveEvent(const ContextSensitiveEvent& event, const InputEvent& request) {
  return Decoder::pair(event, request);
}

OutputEvent resolveContextSensitiveEvent(const ContextSensitiveEvent& event,
                                         std::deque<InputEvent>& pending) {
  return Decoder::resolve(event, pending);
}

bool assembleRequestToMatchEventsImpl(std::deque<InputEvent>& pending, bool readBack,
                                      const std::vector<InputEvent>& batch) {
  return Decoder::expectAnswers(pending, readBack, batch);
}

std::pair<bool, std::deque<InputEvent>> assembleRequestToMatchEvents(bool readBack,
                                                                     const std::vector<InputEvent>& batch) {
  std::deque<InputEvent> pending;
  const bool next = Decoder::expectAnswers(pending, readBack, batch);
  return {next, std::move(pending)};
}

}  // namespace tarsk2::event
