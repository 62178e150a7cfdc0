/*
 * Binds the shared input-word codec to this family's traits and forwards pixel-filter decoding to
 * it, with the position on the filter command word.
 */
#include "tarsk2b/event/InputWords.h"

#include "tarsk2b/event/EventFamily.h"
#include "tarsk2b/event/detail/InputWordCodec.h"

namespace tarsk2b::event {

namespace {
using Codec = detail::InputWordCodec<Tarsk2bEventFamily>;
}

#include "tarsk2b/event/detail/TwinInputWordFunctions.inc"

void decodeAsyncFilterWriteReadEvent(InputWordPosition& position, InputWordPosition end,
                                     InputEventInserter out) {
  Codec::decodeFilter(position, end, out);
}

}  // namespace tarsk2b::event
