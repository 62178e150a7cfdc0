#include "tarsk2/event/OutputDecoding.h"

#include "tarsk2/event/EventFamily.h"
#include "tarsk2b/event/detail/OutputDecoder.h"

namespace tarsk2::event {

namespace {
using Decoder = tarsk2b::event::detail::OutputDecoder<Tarsk2EventFamily>;
}

#include "tarsk2b/event/detail/TwinOutputDecodingFunctions.inc"

}  // namespace tarsk2::event
