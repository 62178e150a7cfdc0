#include "tarsk2b/event/OutputDecoding.h"

#include "tarsk2b/event/EventFamily.h"
#include "tarsk2b/event/detail/OutputDecoder.h"

namespace tarsk2b::event {

namespace {
using Decoder = detail::OutputDecoder<Tarsk2bEventFamily>;
}

#include "tarsk2b/event/detail/TwinOutputDecodingFunctions.inc"

}  // namespace tarsk2b::event
