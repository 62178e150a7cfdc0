// A response payload as a requesting node receives it: the request's UUID text,
// then the answer; for a content report or update the answer is a list of
// element descriptions. The reply trailer is looked for at the back of every
// request payload a node serves. Each reader either yields what the bytes say
// or fails with the archive's exception, and allocates no more than the input
// can carry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ruvex/ElementDescription.h"
#include "ruvex/Serialization.h"
#include "ruvex/messages/Messages.h"
#include "ruvex/messages/PayloadReaders.h"

using fuzzsupport::check;

namespace {

void checkReplyTrailer(const ruvex::Bytes& payload) {
  const auto trailer = ruvex::messages::findReplyTrailer(payload);
  if (!trailer) return;
  check(payload.size() >= ruvex::messages::replyTrailerSize, "a trailer was found in a payload too short for one");
  check(trailer->uuid.size() == ruvex::messages::uuidTextSize, "a trailer's UUID text has the wrong length");
  // The trailer is exactly the encoding of what was found, at the very end.
  const ruvex::Bytes encoded = ruvex::serializeToBuffer(trailer->replyNode, trailer->uuid);
  check(std::equal(encoded.begin(), encoded.end(), payload.end() - static_cast<std::ptrdiff_t>(encoded.size())),
        "a found trailer is not the bytes at the end of the payload");
}

void checkSplitAndDescriptions(const ruvex::Bytes& payload) {
  try {
    auto [uuidText, stream] = ruvex::splitUUIDAndResponse(payload);
    const auto behindUuid = static_cast<std::size_t>(stream.tellg());
    check(behindUuid == 8 + uuidText.size(), "the answer does not start right behind the UUID text");
    check(std::memcmp(payload.data() + 8, uuidText.data(), uuidText.size()) == 0, "the UUID text is not the input's");

    const auto descriptions = ruvex::deserializeElement<std::vector<ruvex::ElementDescription>>(stream);
    const auto consumed = static_cast<std::size_t>(stream.tellg()) - behindUuid;
    const ruvex::Bytes again = ruvex::serializeToBuffer(descriptions);
    check(again.size() == consumed &&
              std::equal(again.begin(), again.end(), payload.begin() + static_cast<std::ptrdiff_t>(behindUuid)),
          "decoded descriptions do not encode back to the bytes they were read from");
  } catch (const cereal::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::AllocationBound bound(size);
  const ruvex::Bytes payload(data, data + size);
  checkReplyTrailer(payload);
  checkSplitAndDescriptions(payload);
  return 0;
}
