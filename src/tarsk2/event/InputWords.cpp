/*
 * Binds the twin family's input-word codec to the tarsk2 event types and adds the entry points for
 * single events. Both encoding forms end in Codec::encodeOne; the inserter form copies words over
 * only after the whole event is encoded, so a refused event leaves the sink untouched.
 */
#include "tarsk2/event/InputWords.h"

#include "tarsk2/event/EventFamily.h"
#include "tarsk2b/event/detail/InputWordCodec.h"

namespace tarsk2::event {

namespace {
using Codec = tarsk2b::event::detail::InputWordCodec<Tarsk2EventFamily>;
}

#include "tarsk2b/event/detail/TwinInputWordFunctions.inc"

void encodeInputInterfaceEvent(const InputEvent& event, bool writeCommand, bool compress, bool closeRun,
                               std::back_insert_iterator<std::vector<std::uint64_t>>& sink) {
  for (const std::uint64_t word : encodeInputInterfaceEventWords(event, writeCommand, compress, closeRun)) {
    *sink++ = word;
  }
}

std::vector<std::uint64_t> encodeInputInterfaceEventWords(const InputEvent& event, bool writeCommand,
                                                          bool compress, bool closeRun) {
  std::vector<std::uint64_t> words;
  Codec::encodeOne(event, writeCommand, compress, closeRun, words);
  return words;
}

bool isCurrentEventCompressible(const std::vector<InputEvent>::const_iterator& current,
                                const std::vector<InputEvent>::const_iterator& previous, bool startsRun) {
  // Returning first keeps previous from being dereferenced at the start of a run, where it may
  // point at no event.
  if (startsRun) return false;
  const auto* spike = std::get_if<RouterEvent>(&*current);
  const auto* before = std::get_if<RouterEvent>(&*previous);
  return spike != nullptr && before != nullptr && spike->layer == before->layer &&
         spike->feature == before->feature;
}

}  // namespace tarsk2::event
