#include "tarsk2/event/InputWords.h"

#include "tarsk2/event/EventFamily.h"
#include "tarsk2b/event/detail/InputWordCodec.h"

namespace tarsk2::event {

namespace {
using Codec = tarsk2b::event::detail::InputWordCodec<Tarsk2EventFamily>;
}

std::vector<std::uint64_t> encodeInputInterfaceEvents(const std::vector<InputEvent>& events) {
  return Codec::encode(events);
}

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
  if (startsRun) return false;
  const auto* spike = std::get_if<RouterEvent>(&*current);
  const auto* before = std::get_if<RouterEvent>(&*previous);
  return spike != nullptr && before != nullptr && spike->layer == before->layer &&
         spike->feature == before->feature;
}

std::vector<InputEvent> decodeInputInterfaceEvents(const std::vector<std::uint64_t>& words) {
  return Codec::decode(words);
}

void decodeAsyncRouterEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeRouter(position, end, out);
}
void decodeAsyncDvsEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeDvs(position, end, out);
}
void decodeAsyncSensorConfigEvent(InputWordPosition& position, InputWordPosition end,
                                  InputEventInserter out) {
  Codec::decodeSensor(position, end, out);
}
void decodeAsyncNeuronWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeNeuronWrite(position, end, out);
}
void decodeAsyncNeuronReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeNeuronRead(position, end, out);
}
void decodeAsyncWeightWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeWeightWrite(position, end, out);
}
void decodeAsyncWeightReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeWeightRead(position, end, out);
}
void decodeAsyncBiasWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeBiasWrite(position, end, out);
}
void decodeAsyncBiasReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out) {
  Codec::decodeBiasRead(position, end, out);
}
void decodeSyncMemoryRegisterInputEvent(InputWordPosition& position, InputWordPosition end,
                                        InputEventInserter out) {
  Codec::decodeSync(position, end, out);
}

}  // namespace tarsk2::event
