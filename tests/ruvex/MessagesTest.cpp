/*
 * Pins the wire format of the messages byte by byte, so that a change in field order, width or
 * default shows up here. Messages are encoded and read back by two decoders, one on a stream and
 * one straight on bytes, which have to agree on results and on error texts. The later tests cover
 * what is built on that format: chaining one message into another, the UUID text, splitting it off
 * a response, and the names of commands.
 */
#include <gtest/gtest.h>

#include "ruvex/Serialization.h"
#include "ruvex/Uuid.h"
#include "ruvex/messages/Messages.h"
#include "support/Hex.h"

using testsupport::ascii;
using testsupport::hex;
using testsupport::operator+;
using ruvex::Bytes;
using ruvex::StoreCommand;
using namespace ruvex::messages;

namespace {

// Takes the stream decoder's path; tests that call decode with a pointer and size take the other
// one.
Message decodeBytes(const Bytes& bytes) {
  std::stringstream stream = ruvex::sstreamFromBuffer(bytes);
  return decode(stream);
}

// The sum is 4 bytes of variant index, 36 of header and 8 of buffer length. Store and object ids
// default to all ones, not to zero, so a header left at its defaults differs from one that names
// store 0.
TEST(Messages, EmptySetIs48BytesWithDefaultHeader) {
  EXPECT_EQ(encode(Set{}), hex("00 00 00 00"                 // variant index
                               "00 00 00 00 00 00 00 00"     // dispatcher
                               "ff ff ff ff ff ff ff ff"     // storeId
                               "ff ff ff ff ff ff ff ff"     // objId
                               "01 00 00 00"                 // command set
                               "00 00 00 00 00 00 00 00"     // id
                               "00 00 00 00 00 00 00 00"));  // buffer length
}

// The two 03 values are unrelated: the first is the position of Response in the variant, the
// second its default command. There is no full header, only dispatcher and command, hence 4 + 8 +
// 4 + 8 bytes.
TEST(Messages, EmptyResponseIs24Bytes) {
  EXPECT_EQ(encode(Response{}),
            hex("03 00 00 00  00 00 00 00 00 00 00 00  03 00 00 00  00 00 00 00 00 00 00 00"));
}

// Four fields of 8 bytes and a command of 4 make 36, each lowest byte first. The extra 99 shows
// that reading a header stops at its end and leaves the rest of the stream alone.
TEST(Messages, HeaderIs36BytesInFieldOrder) {
  const Header header{0x11, {0x22, 0x33}, StoreCommand::internal, 0x44};
  EXPECT_EQ(ruvex::serializeToBuffer(header), hex("11 00 00 00 00 00 00 00"
                                                  "22 00 00 00 00 00 00 00"
                                                  "33 00 00 00 00 00 00 00"
                                                  "07 00 00 00"
                                                  "44 00 00 00 00 00 00 00"));
  std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::serializeToBuffer(header) + hex("99"));
  EXPECT_EQ(ruvex::deserializeElement<Header>(stream), header);
}

TEST(Messages, EveryAlternativeRoundTripsAndCallLosesItsCallback) {
  Call call;
  call.header = {1, {2, 3}, StoreCommand::get, 4};
  call.buffer = {9, 8, 7};
  // A callback is set so that its absence after decoding proves something: a function cannot
  // travel as bytes, and whoever sends a Call must keep the callback on its own side.
  call.callback = [](std::stringstream&) {};
  const Message back = decodeBytes(encode(call));
  ASSERT_EQ(back.index(), 2u);
  EXPECT_EQ(std::get<Call>(back).header, call.header);
  EXPECT_EQ(std::get<Call>(back).buffer, call.buffer);
  EXPECT_FALSE(std::get<Call>(back).callback);

  Connect connect;
  connect.buffer = {1};
  EXPECT_EQ(std::get<Connect>(decodeBytes(encode(connect))).buffer, connect.buffer);
  EXPECT_EQ(std::get<Connect>(decodeBytes(encode(connect))).header.command, StoreCommand::connect);

  const Response response{5, StoreCommand::contentUpdate, {1, 2}};
  const auto decoded = std::get<Response>(decodeBytes(encode(response)));
  EXPECT_EQ(decoded.dispatcher, 5u);
  EXPECT_EQ(decoded.command, StoreCommand::contentUpdate);
  EXPECT_EQ(decoded.buffer, response.buffer);
}

// 99 names no command, yet it comes through unchanged, so code that acts on a decoded command has
// to cope with unknown values. Of the 25 bytes here 24 belong to the message, and consumed reports
// just those.
TEST(Messages, DecodingValidatesNoValueAndIgnoresTrailingBytes) {
  Bytes bytes = encode(Response{1, static_cast<StoreCommand>(99), {}});
  bytes.push_back(0x55);
  EXPECT_EQ(static_cast<int>(std::get<Response>(decodeBytes(bytes)).command), 99);
  std::size_t consumed = 0;
  EXPECT_EQ(static_cast<int>(std::get<Response>(decode(bytes.data(), bytes.size(), &consumed)).command), 99);
  EXPECT_EQ(consumed, 24u);
}

TEST(Messages, DecodingStraightFromBytesGivesWhatTheStreamDecoderGives) {
  Call call;
  call.header = {1, {2, 3}, StoreCommand::get, 4};
  call.buffer = {9, 8, 7};
  const std::vector<Message> messages{Set{{5, {6, 7}, StoreCommand::set, 8}, {1, 2}}, Connect{}, call,
                                      Response{5, StoreCommand::error, {3}}};
  for (const auto& message : messages) {
    const Bytes bytes = encode(message);
    // Encoding both results again compares all they carry on the wire at once. The next check
    // against the original bytes catches the case where both decoders err in the same way.
    EXPECT_EQ(encode(decode(bytes.data(), bytes.size())), encode(decodeBytes(bytes)));
    EXPECT_EQ(encode(decode(bytes.data(), bytes.size())), bytes);
  }
}

TEST(Messages, BadVariantIndexOrShortBufferIsRefused) {
  // The stream decoder and the one that reads straight from bytes fail alike.
  const auto errorOf = [](const Bytes& bytes) -> std::string {
    std::string fromStream = "no error";
    std::string fromBytes = "no error";
    try {
      decodeBytes(bytes);
    } catch (const cereal::Exception& error) {
      fromStream = error.what();
    }
    try {
      decode(bytes.data(), bytes.size());
    } catch (const cereal::Exception& error) {
      fromBytes = error.what();
    }
    // Both texts start as "no error", so a buffer that only one decoder refuses fails here.
    EXPECT_EQ(fromBytes, fromStream);
    return fromStream;
  };
  // The alternatives are numbered 0 to 3, so 4 is the first index beyond them.
  EXPECT_EQ(errorOf(hex("04 00 00 00")), "Invalid 'index' selector when deserializing std::variant");
  // The index is read as a signed number, here -1. That passes the check against the upper bound
  // and fails only when no alternative matches, hence the other text.
  EXPECT_EQ(errorOf(hex("ff ff ff ff")), "Error traversing variant during load");
  // A length of 5 is announced but 2 bytes follow. The cases below break off in the dispatcher, in
  // the variant index and in the buffer length.
  EXPECT_EQ(errorOf(hex("03 00 00 00  00 00 00 00 00 00 00 00  03 00 00 00  05 00 00 00 00 00 00 00  01 02")),
            "Failed to read 5 bytes from input stream! Read 2");
  EXPECT_EQ(errorOf(hex("00 00 00 00  01 02")), "Failed to read 8 bytes from input stream! Read 2");
  EXPECT_EQ(errorOf(hex("02 00")), "Failed to read 4 bytes from input stream! Read 2");
  EXPECT_EQ(errorOf(hex("01 00 00 00") + Bytes(36, 0) + hex("07 00")),
            "Failed to read 8 bytes from input stream! Read 2");
}

// The outer buffer comes first, then the inner header and the inner buffer with no length between
// them, so the reader must know from the method how many argument bytes to take. In the second
// case that makes 1 + 36 + 3 = 40 bytes. Header and callback stay those of the outer call.
TEST(WithInternalMessage, AppendsInnerHeaderAndBufferWithoutLength) {
  const Set emptyInner;
  const Call outer;
  const Call chained = outer.withInternalMessage(Set{emptyInner});
  EXPECT_EQ(chained.buffer, ruvex::serializeToBuffer(emptyInner.header));
  EXPECT_EQ(chained.buffer.size(), 36u);

  Call withArgs;
  withArgs.buffer = {0xaa};
  bool called = false;
  withArgs.callback = [&](std::stringstream&) { called = true; };
  Call inner;
  inner.header = {3, {1, 2}, StoreCommand::call, 5};
  inner.buffer = {1, 2, 3};
  inner.callback = [](std::stringstream&) { FAIL() << "inner callback must be dropped"; };
  const Call result = withArgs.withInternalMessage(std::move(inner));
  EXPECT_EQ(result.buffer,
            hex("aa") + ruvex::serializeToBuffer(Header{3, {1, 2}, StoreCommand::call, 5}) + hex("01 02 03"));
  EXPECT_EQ(result.header, withArgs.header);
  std::stringstream unused;
  result.callback(unused);
  EXPECT_TRUE(called) << "the outer callback is kept";
}

// The first number fills the first three groups, the second the last two, each padded with zeros
// to 16 digits; so 5 shows only in the last place.
TEST(Uuid, TextIsGrouped8_4_4_4_12) {
  EXPECT_EQ((ruvex::uuid{0, 0}.str()), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ((ruvex::uuid{0, 5}.str()), "00000000-0000-0000-0000-000000000005");
  EXPECT_EQ((ruvex::uuid{0x0123456789abcdef, 0xfedcba9876543210}.str()),
            "01234567-89ab-cdef-fedc-ba9876543210");
}

TEST(SplitUUIDAndResponse, ReturnsUuidAndStreamBehindIt) {
  const std::string id = ruvex::uuid{0, 7}.str();
  auto [text, stream] = ruvex::splitUUIDAndResponse(ruvex::serializeToBuffer(id, true));
  EXPECT_EQ(text, id);
  EXPECT_TRUE(ruvex::deserializeElement<bool>(stream));

  // An empty id is still a length of zero, so the stream stands at byte 8 and the number 12 is
  // read from there.
  auto [empty, notice] = ruvex::splitUUIDAndResponse(hex("00 00 00 00 00 00 00 00  0c 00 00 00 00 00 00 00"));
  EXPECT_EQ(empty, "");
  EXPECT_EQ(notice.tellg(), 8);
  EXPECT_EQ(ruvex::deserializeElement<std::uint64_t>(notice), 12u);

  // The length 0x24 announces 36 characters, but only 5 follow.
  EXPECT_THROW(ruvex::splitUUIDAndResponse(hex("24 00 00 00 00 00 00 00") + ascii("short")),
               cereal::Exception);
}

TEST(StoreCommandNames, NamesAreExactAndUnknownValuesHaveNone) {
  EXPECT_EQ(enumnames::enumName(StoreCommand::contentUpdate), "contentUpdate");
  EXPECT_EQ(enumnames::enumName(StoreCommand::storeClosed), "storeClosed");
  EXPECT_EQ(enumnames::enumName(StoreCommand::connectToDirect), "connectToDirect");
  EXPECT_EQ(enumnames::enumName(StoreCommand::error), "error");
  EXPECT_EQ(enumnames::enumName(StoreCommand::indexError), "indexError");
  // Commands travel as 4-byte numbers, so a value that moves would change their meaning for the
  // other side; 13 is the first one without a name.
  EXPECT_EQ(static_cast<std::uint32_t>(StoreCommand::indexError), 12u);
  EXPECT_EQ(enumnames::enumName(static_cast<StoreCommand>(13)), "");
  EXPECT_EQ(enumnames::enumCast<StoreCommand>("report"), StoreCommand::report);
}

}  // namespace
