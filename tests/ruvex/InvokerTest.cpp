/*
 * Feeds hand-built requests to a StoreHolder around a Counter and checks both the bytes that come
 * back and the state left in the object. The fixture's serve hands a header and payload to
 * receiveMsg; answer then takes the reply from the same channel, checks its UUID and returns what
 * lies behind it. A payload holds the arguments first, then for a chain the next header with its
 * own arguments, and last, where an answer is due, a trailer with the node and the UUID's number.
 * Requests that are refused surface as exceptions, which errorOf turns into text.
 */
#include <gtest/gtest.h>

#include "ruvex/Store.h"
#include "support/Hex.h"
#include "support/Requests.h"
#include "support/ServedTypes.h"

using testsupport::hex;
using testsupport::operator+;
using testsupport::headerBytes;
using testsupport::trailer;
using namespace ruvex;
using namespace testtypes;
namespace idx = testtypes::index;

namespace {

// Differs from the dispatcher 0 that serve puts in its header, so a reply sent to 4 shows that the
// address came from the trailer.
constexpr std::uint64_t replyNode = 4;

struct InvokerTest : ::testing::Test {
  MessageChannel channel;
  Store store{channel, 1};
  Counter* counter = nullptr;
  // Declared last and so destroyed first, while the channel and the store that the Counter points
  // to still exist. The holder takes the object over; counter is only a borrowed pointer to it.
  std::unique_ptr<StoreHolder<Counter>> holder;

  InvokerTest() {
    auto object = std::make_unique<Counter>();
    counter = object.get();
    counter->store = &store;
    holder = std::make_unique<StoreHolder<Counter>>(std::move(object), channel, "counter");
  }

  void serve(StoreCommand command, std::uint64_t id, const Bytes& payload) {
    holder->receiveMsg({0, {1, 0}, command, id}, Bytes(payload));
  }

  // The answer's payload behind the request's UUID.
  Bytes answer(std::uint64_t counterValue = 0) {
    // The UUID is sent as an 8-byte length and 36 characters, so the result starts at byte 44.
    // Without a reply the test has already failed, and the empty return merely lets it go on.
    auto response = testsupport::takeResponse(channel);
    EXPECT_TRUE(response);
    if (!response) return {};
    EXPECT_EQ(response->dispatcher, replyNode);
    EXPECT_EQ(response->command, StoreCommand::response);
    const Bytes uuidPart = serializeToBuffer(uuid{0, counterValue}.str());
    EXPECT_TRUE(std::equal(uuidPart.begin(), uuidPart.end(), response->buffer.begin()));
    return Bytes(response->buffer.begin() + static_cast<long>(uuidPart.size()), response->buffer.end());
  }

  // Relies on receiveMsg letting errors out to its caller. The text for success equals none of the
  // expected messages, so a request that is wrongly accepted fails the comparison.
  std::string errorOf(StoreCommand command, std::uint64_t id, const Bytes& payload) {
    try {
      serve(command, id, payload);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(InvokerTest, AnswersCarryTheUuidAndTheResult) {
  serve(StoreCommand::call, idx::add, serializeToBuffer(2u, 3u) + trailer(replyNode, 0));
  EXPECT_EQ(answer(), hex("05 00 00 00 00 00 00 00"));

  // The add above left a total of 5; isEmpty needs it back at 0 to answer true, the single byte 1.
  counter->total = 0;
  serve(StoreCommand::call, idx::isEmpty, trailer(replyNode, 1));
  auto response = testsupport::takeResponse(channel);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->buffer.size(), 45u) << "UUID string and one byte";
  EXPECT_EQ(response->buffer.back(), 1);

  serve(StoreCommand::call, idx::reset, trailer(replyNode, 2));
  response = testsupport::takeResponse(channel);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->buffer.size(), 44u) << "a method without result answers the UUID alone";
}

TEST_F(InvokerTest, HeldResourceCalledDirectlyIsAcknowledgedWithoutRunning) {
  serve(StoreCommand::call, idx::childAt, hex("09") + trailer(replyNode, 0));
  EXPECT_TRUE(answer().empty()) << "index 9 would have thrown had the getter run";
}

// Index 13 is the last method and has to be served without throwing; count equals 14 and is the
// first index refused.
TEST_F(InvokerTest, LastIndexRunsAndOneBeyondIsRefused) {
  serve(StoreCommand::call, idx::describe, serializeToBuffer(std::string("x")) + trailer(replyNode, 0));
  EXPECT_EQ(errorOf(StoreCommand::call, idx::count, trailer(replyNode, 1)),
            "Method index 14 is out of range for testtypes::Counter!");
}

// The three doubles exist only as a decoded vector, which the method can take by reference; the
// answer is their number, 3, in eight bytes.
TEST_F(InvokerTest, ReferenceParameterGetsTheDecodedCopy) {
  serve(StoreCommand::call, idx::clearGiven, serializeToBuffer(std::vector<double>{1, 2, 3}) + trailer(replyNode, 0));
  EXPECT_EQ(answer(), hex("03 00 00 00 00 00 00 00"));
}

// Each internal header picks a getter on the object reached so far, and that getter's arguments
// stand before the next header. In the second chain the byte 02 belongs to childAt. One trailer at
// the very end serves the whole chain.
TEST_F(InvokerTest, InternalChainsReachChildrenAndGrandchildren) {
  // counter.getChild().bump(5)
  serve(StoreCommand::internal, idx::getChild,
        headerBytes({0, {1, 0}, StoreCommand::call, idx::bump}) + serializeToBuffer(5) + trailer(replyNode, 0));
  EXPECT_EQ(answer(), hex("05 00 00 00"));
  EXPECT_EQ(counter->children[0].bumps, 5);

  // counter.childAt(2).getGrandchild().hello("you")
  serve(StoreCommand::internal, idx::childAt,
        hex("02") + headerBytes({1, {1, 0}, StoreCommand::internal, idx::getGrandchild}) +
            headerBytes({0, {1, 0}, StoreCommand::call, idx::hello}) + serializeToBuffer(std::string("you")) +
            trailer(replyNode, 1));
  EXPECT_EQ(answer(1), serializeToBuffer(std::string("hello you")));
}

TEST_F(InvokerTest, PropertyReachedThroughGetterIsReadAndReplacedWhole) {
  counter->history = {0.5};
  serve(StoreCommand::internal, idx::getHistory,
        headerBytes({0, {1, 0}, StoreCommand::get, 77}) + trailer(replyNode, 0));
  EXPECT_EQ(answer(), serializeToBuffer(std::vector<double>{0.5})) << "the member index is not looked at";

  // This payload has no trailer, as there is no reply to address.
  serve(StoreCommand::internal, idx::getHistory,
        headerBytes({0, {1, 0}, StoreCommand::set, 0}) + serializeToBuffer(std::vector<double>{1, 2}));
  EXPECT_EQ(counter->history, (std::vector<double>{1, 2}));
  EXPECT_FALSE(channel.tryReceive()) << "a set is not answered";

  // Through a const getter as well.
  serve(StoreCommand::internal, idx::getChild,
        headerBytes({1, {1, 0}, StoreCommand::internal, idx::getGrandchild}) +
            headerBytes({1, {1, 0}, StoreCommand::internal, idx::constSamples}) +
            headerBytes({0, {1, 0}, StoreCommand::set, 0}) + serializeToBuffer(std::vector<double>{9}));
  EXPECT_EQ(counter->children[0].grandchild.values, std::vector<double>{9});
}

// For a record the id of a get or set picks one member: 1 is the string, 0 the gain. An id with
// all bits set means the whole record, and 3 lies just past the last member.
TEST_F(InvokerTest, RecordReachedThroughGetterIsServedMemberByMemberOrWhole) {
  counter->settings = {3, "x", {0.5}};
  serve(StoreCommand::internal, idx::getSettings,
        headerBytes({0, {1, 0}, StoreCommand::get, 1}) + trailer(replyNode, 0));
  EXPECT_EQ(answer(), serializeToBuffer(std::string("x"))) << "member 1 alone";

  serve(StoreCommand::internal, idx::getSettings,
        headerBytes({0, {1, 0}, StoreCommand::set, 0}) + serializeToBuffer(std::int32_t{9}));
  EXPECT_EQ(counter->settings.gain, 9);

  const Settings replaced{4, "whole", {1, 2}};
  serve(StoreCommand::internal, idx::getSettings,
        headerBytes({0, {1, 0}, StoreCommand::set, ~0ull}) + serializeToBuffer(replaced));
  EXPECT_EQ(counter->settings, replaced);
  serve(StoreCommand::internal, idx::getSettings,
        headerBytes({0, {1, 0}, StoreCommand::get, ~0ull}) + trailer(replyNode, 1));
  EXPECT_EQ(answer(1), serializeToBuffer(replaced));

  EXPECT_EQ(errorOf(StoreCommand::internal, idx::getSettings,
                    headerBytes({0, {1, 0}, StoreCommand::get, 3}) + trailer(replyNode, 2)),
            "Tuple index out of range!");
}

TEST_F(InvokerTest, RequestsThatCannotBeServedRaiseClearErrors) {
  EXPECT_EQ(errorOf(StoreCommand::internal, idx::count, headerBytes({0, {1, 0}, StoreCommand::call, 0})),
            "Tuple index out of range!");
  EXPECT_EQ(errorOf(StoreCommand::internal, idx::total, headerBytes({0, {1, 0}, StoreCommand::call, 0})),
            "Method total of testtypes::Counter does not return a held resource!");
  EXPECT_EQ(errorOf(StoreCommand::get, 0, trailer(replyNode, 0)),
            "Command 8 (get) is not served by testtypes::Counter!");
  // The first argument decodes, but the second has only 3 of its 4 bytes. Arguments and trailer
  // are both read before the method runs, which is why the total stays 0 here and in the case
  // below.
  EXPECT_EQ(errorOf(StoreCommand::call, idx::add, serializeToBuffer(2u) + hex("03 00 00")),
            "Failed to read 4 bytes from input stream! Read 3");
  EXPECT_EQ(counter->total, 0u) << "a call whose arguments do not decode does not run";
  EXPECT_EQ(errorOf(StoreCommand::call, idx::add, serializeToBuffer(2u, 3u)),
            "Failed to read 8 bytes from input stream! Read 0");
  EXPECT_EQ(counter->total, 0u) << "nor does one without trailer";
  EXPECT_EQ(errorOf(StoreCommand::call, idx::fail, serializeToBuffer(std::string("boom")) + trailer(replyNode, 0)),
            "boom");
  EXPECT_FALSE(channel.tryReceive());
}

// With getChild, getGrandchild and 40 times self, the chain has 42 links against a limit of 32.
// The payload ends without a call, so the limit must stop the descent before the bytes run out.
TEST_F(InvokerTest, ChainsDeeperThanTheLimitAreRefused) {
  Bytes payload = headerBytes({1, {1, 0}, StoreCommand::internal, idx::getGrandchild});
  for (int i = 0; i < 40; ++i) payload = payload + headerBytes({1, {1, 0}, StoreCommand::internal, idx::self});
  EXPECT_EQ(errorOf(StoreCommand::internal, idx::getChild, payload), "Internal chain is deeper than 32 links!");
}

TEST_F(InvokerTest, BytesAfterTheTrailerAreIgnored) {
  serve(StoreCommand::call, idx::add, serializeToBuffer(1u, 1u) + trailer(replyNode, 0) + hex("ff ff"));
  EXPECT_EQ(answer(), hex("02 00 00 00 00 00 00 00"));
}

}  // namespace
