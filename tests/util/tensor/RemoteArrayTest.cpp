/*
 * Drives a remote member handle against a bare message channel, with the tests themselves in the
 * node's place. Writing leaves a Set message with the encoded value on the channel; reading leaves
 * a Call whose callback carries the encoded answer back to the waiting reader. A value of another
 * type than the handle was built for is refused with an exception before anything is sent.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ruvex/remote/Member.h"
#include "support/Hex.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using testsupport::hex;
using util::tensor::Array;

namespace {

// A proxy's member handle over array and vector members: what it puts on its
// node's channel and what it makes of an answer. Nothing is served here.
struct RemoteArrayTest : ::testing::Test {
  // Declared before the element, since members are constructed in order and the element is built
  // from the channel and the reference.
  ruvex::MessageChannel channel;
  const ruvex::StoreRef reference{1, 4};
  ruvex::remote::Element element{channel, reference};
};

TEST_F(RemoteArrayTest, WriteSendsTheWholeArrayInItsBinaryForm) {
  ruvex::remote::Member member(element, ruvex::traits::getTypeInfo<Array<short, 1>>(), 3);
  Array<short, 1> biases(3);
  biases.values = {1, -2, 3};
  member.set(biases);
  auto message = channel.tryReceive();
  ASSERT_TRUE(message && std::holds_alternative<ruvex::messages::Set>(*message));
  const auto& set = std::get<ruvex::messages::Set>(*message);
  EXPECT_EQ(set.header, (ruvex::messages::Header{0, reference, ruvex::StoreCommand::set, 3}));
  // After 24 leading bytes the values follow as little-endian shorts, so -2 becomes FE FF.
  EXPECT_EQ(set.buffer, hex("03 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00"
                            "01 00 FE FF 03 00"));
}

TEST_F(RemoteArrayTest, ReadDecodesTheAnsweredArray) {
  ruvex::remote::Member member(element, ruvex::traits::getTypeInfo<Array<bool, 1>>(), 1);
  // The read below needs its answer before it can return, so a second thread has to give it.
  std::thread server([&] {
    for (;;) {
      auto message = channel.tryReceive();
      if (!message) {
        std::this_thread::yield();
        continue;
      }
      auto& call = std::get<ruvex::messages::Call>(*message);
      EXPECT_EQ(call.header, (ruvex::messages::Header{0, reference, ruvex::StoreCommand::get, 1}));
      // The first value byte is 02 and must still read as true: not only 01 counts.
      auto answer = ruvex::sstreamFromBuffer(hex("03 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"
                                                 "03 00 00 00 00 00 00 00  02 00 01"));
      call.callback(answer);
      return;
    }
  });
  const auto read = member.get<Array<bool, 1>>();
  server.join();
  EXPECT_EQ(read.values, (std::vector<bool>{true, false, true}));
}

TEST_F(RemoteArrayTest, HandleOfAnotherArrayTypeRefusesBeforeSending) {
  ruvex::remote::Member member(element, ruvex::traits::getTypeInfo<Array<short, 3>>(), 0);
  try {
    // Only the element type differs here; the read below differs only in the number after it.
    member.set(Array<bool, 3>());
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Type mismatch in setting member. Member = " + member() +
                  ", provided =  ruvex::traits::TypeInfo {name = util::tensor::Array<bool, 3>, meta = 1573120} was "
                  "provided.");
  }
  EXPECT_THROW((member.get<Array<short, 1>>()), std::runtime_error);
  EXPECT_FALSE(channel.tryReceive());
}

TEST_F(RemoteArrayTest, VectorMemberWritesEightBytes) {
  ruvex::remote::Member member(element, ruvex::traits::getTypeInfo<util::Vec2<int>>(), 2);
  member.set(util::Vec2<int>(-1, 2));
  auto message = channel.tryReceive();
  ASSERT_TRUE(message && std::holds_alternative<ruvex::messages::Set>(*message));
  // Two little-endian ints with nothing before them: -1 is FF FF FF FF.
  EXPECT_EQ(std::get<ruvex::messages::Set>(*message).buffer, hex("FF FF FF FF 02 00 00 00"));
}

}  // namespace
