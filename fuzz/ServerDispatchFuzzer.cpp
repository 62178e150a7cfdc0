// Server dispatch of a served test type: a 36-byte header (any command, any
// object, any method or member index) and a payload that may carry arguments,
// internal chains of further headers, set values and a reply trailer, handed
// to a store that serves a counter, as the dispatcher hands a received request
// over. The store refuses what it cannot serve with one of the exceptions that
// the dispatcher turns into an error answer, puts at most one answer on the
// channel, to the node and UUID the request named, and serves a well-formed call
// afterwards.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>

#include "FuzzSupport.h"
#include "ruvex/MessageChannel.h"
#include "ruvex/Serialization.h"
#include "ruvex/Store.h"
#include "ruvex/Uuid.h"
#include "ruvex/messages/PayloadReaders.h"
#include "support/ServedTypes.h"

using fuzzsupport::check;
using namespace ruvex;

namespace {

constexpr std::uint64_t storeId = 1;
constexpr std::uint64_t counterId = 0;

// Serving a request throws only what the dispatcher turns into an error
// answer: the archive's exception and other runtime errors for input that does
// not decode or address nothing, out_of_range from a method that checks its
// index argument.
void serve(Store& store, const messages::Header& header, Bytes payload) {
  try {
    store.receiveMsg(header, std::move(payload));
  } catch (const std::runtime_error&) {
  } catch (const std::out_of_range&) {
  }
}

// Whatever was answered went to a node under a UUID that the request itself
// named, in the encoding of a reply trailer.
void checkAnswers(MessageChannel& channel, const Bytes& payload) {
  int answers = 0;
  while (auto message = channel.tryReceive()) {
    check(std::holds_alternative<messages::Response>(*message), "serving put something other than a response");
    const auto& response = std::get<messages::Response>(*message);
    if (response.command == StoreCommand::contentUpdate) continue;  // a spawned or dropped element
    ++answers;
    const Bytes named = serializeToBuffer(response.dispatcher, splitUUIDAndResponse(response.buffer).first);
    check(std::search(payload.begin(), payload.end(), named.begin(), named.end()) != payload.end(),
          "an answer went to a node or UUID that the request did not name");
  }
  check(answers <= 1, "one request was answered more than once");
}

void checkStillServing(Store& store, MessageChannel& channel) {
  const std::string uuidText = uuid{0, 4242}.str();
  const Bytes trailer = serializeToBuffer(std::uint64_t{2}, uuidText);
  store.receiveMsg({storeId, {storeId, counterId}, StoreCommand::call, testtypes::index::total}, Bytes(trailer));
  auto message = channel.tryReceive();
  check(message && std::holds_alternative<messages::Response>(*message), "the counter no longer answers");
  const auto& response = std::get<messages::Response>(*message);
  auto [answeredUuid, rest] = splitUUIDAndResponse(response.buffer);
  check(answeredUuid == uuidText && response.buffer.size() == 8 + uuidText.size() + 8,
        "the counter's answer is not its total under the request's UUID");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < messages::headerSize) return -1;
  std::stringstream headerStream = sstreamFromBuffer(Bytes(data, data + messages::headerSize));
  const auto header = deserializeElement<messages::Header>(headerStream);
  // The one method that only waits, for as long as its argument says.
  if (header.reference.objId == counterId && header.command == StoreCommand::call &&
      header.id == testtypes::index::hold) {
    return -1;
  }

  fuzzsupport::AllocationBound bound(size);
  MessageChannel channel;
  Store store(channel, storeId);
  {
    auto counter = std::make_unique<testtypes::Counter>();
    counter->store = &store;
    store.insert("counter", std::move(counter));
  }
  const Bytes payload(data + messages::headerSize, data + size);
  serve(store, header, payload);
  checkAnswers(channel, payload);
  // A request may drop the counter itself; then there is nothing left to ask.
  const auto content = store.report();
  if (!content.empty() && content.front().reference.objId == counterId) checkStillServing(store, channel);
  return 0;
}
