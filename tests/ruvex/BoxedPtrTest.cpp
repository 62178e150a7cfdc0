/*
 * Checks that a BoxedPtr gives its pointer back only in the process that issued it, for the type
 * it was issued with, and until it is revoked. A box is plain data (address, pid, type name) that
 * can be copied, altered or built by hand, so the tests do just that and expect a refusal with an
 * exact text. Tests that box a local object revoke it before the object dies. The last test fixes
 * the byte layout of a box.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <string>
#include <thread>

#include "ruvex/BoxedPtr.h"
#include "ruvex/Serialization.h"
#include "support/ExitWhileBusy.h"
#include "support/Hex.h"

using testsupport::ascii;
using testsupport::hex;
using testsupport::operator+;

namespace {

// Always asks for const std::any*, so a box of another type fails here too. Only
// std::runtime_error is caught.
std::string unboxError(const ruvex::BoxedPtr& box) {
  try {
    box.get<const std::any*>();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

// The address is passed as bare hex digits, since the 0x is part of the text; pid and held type
// come from the box itself.
std::string expectedText(std::string_view requested, const ruvex::BoxedPtr& box, std::string_view hexAddress) {
  return "Error in getting resource with type " + std::string(requested) +
         ". BoxedPtr is either holding a null pointer, holding a pointer that is in another process or requested "
         "type doesent match held type.Address: 0x" +
         std::string(hexAddress) + ", PID: " + std::to_string(box.pid) + ", Current PID: " +
         std::to_string(::getpid()) + ", Held type: " + box.type + ".\n";
}

TEST(BoxedPtr, IssuedBoxComesBackAsTheSamePointer) {
  const std::any channel;
  const ruvex::BoxedPtr box = ruvex::makeBoxedPtr(&channel);
  // The type is compared as text, including the space before the asterisk.
  EXPECT_EQ(box.type, "const std::any *");
  EXPECT_EQ(box.pid, ::getpid());
  EXPECT_TRUE(box.isValid());
  EXPECT_EQ(box.get<const std::any*>(), &channel);
  ruvex::revokeBoxedPtrs(&channel);
}

TEST(BoxedPtr, RefusedBoxesNameTheirCause) {
  const std::any channel;
  const ruvex::BoxedPtr issued = ruvex::makeBoxedPtr(&channel);

  // A copy that differs from a valid box in its pid alone, so nothing else can cause the refusal.
  ruvex::BoxedPtr foreign = issued;
  foreign.pid = ::getpid() + 1;
  EXPECT_FALSE(foreign.isValid());
  EXPECT_NE(unboxError(foreign).find("PID: " + std::to_string(foreign.pid) + ", Current PID: "), std::string::npos);

  const ruvex::BoxedPtr null{0, ::getpid(), "const std::any *"};
  EXPECT_FALSE(null.isValid());
  EXPECT_EQ(unboxError(null), expectedText("const std::any *", null, "0"));

  const int number = 4;
  const ruvex::BoxedPtr otherType = ruvex::makeBoxedPtr(&number);
  EXPECT_EQ(otherType.type, "const int *");
  // rfind with position 0 matches at the start only, which makes this a prefix check.
  EXPECT_EQ(unboxError(otherType).rfind("Error in getting resource with type const std::any *. ", 0), 0u);
  EXPECT_NE(unboxError(otherType).find("Held type: const int *."), std::string::npos);
  ruvex::revokeBoxedPtrs(&number);
  ruvex::revokeBoxedPtrs(&channel);
}

TEST(BoxedPtr, ForgedOrRevokedBoxesAreRefused) {
  auto* channel = new std::any;
  // The cast gives the box the type that get asks for below. Without it the box would be refused
  // for its type, and the test would say nothing about revoking.
  ruvex::BoxedPtr box = ruvex::makeBoxedPtr(static_cast<const std::any*>(channel));
  // Revoking goes by the address, and must come before the delete, after which another object may
  // get the same address. The copy in box stays as it was yet stops being valid.
  ruvex::revokeBoxedPtrs(channel);
  delete channel;
  EXPECT_FALSE(box.isValid());
  EXPECT_THROW(box.get<const std::any*>(), std::runtime_error);

  // Right process, right type, an address nobody boxed.
  const ruvex::BoxedPtr forged{0x1000, ::getpid(), "const std::any *"};
  EXPECT_FALSE(forged.isValid());
  EXPECT_EQ(unboxError(forged), expectedText("const std::any *", forged, "1000"));
}

// The issued boxes are never destroyed: a thread of the embedding that boxes
// an object (a served call for a node's input) or takes a box back while the
// program exits still finds them.
TEST(BoxedPtr, TheIssuedBoxesAreThereForAThreadThatBoxesWhileTheProgramExits) {
  testsupport::exitWhileBusy([] {
    // Static, because the detached thread goes on using it after this lambda has returned.
    static std::atomic<bool> begun{false};
    std::thread([] {
      const std::any handle;
      for (;;) {
        (void)ruvex::makeBoxedPtr(&handle);
        ruvex::revokeBoxedPtrs(&handle);
        // Set after a full round of boxing and revoking, so the lambda returns only once the
        // thread is truly at work.
        begun = true;
        testsupport::countTurn();
      }
    }).detach();
    while (!begun.load()) std::this_thread::yield();
  });
}

TEST(BoxedPtr, EncodesAddressPidAndTypeName) {
  // Built by hand and never issued: encoding and decoding carry the fields without asking whether
  // the box is valid.
  const ruvex::BoxedPtr box{16, 4660, "const std::any *"};
  const auto bytes = ruvex::serializeToBuffer(box);
  // 16 is 0x10 in 8 bytes, 4660 is 0x1234 in 4, and the type name has 16 characters behind its
  // 8-byte count: 8 + 4 + 8 + 16 = 36.
  EXPECT_EQ(bytes, hex("10 00 00 00 00 00 00 00  34 12 00 00  10 00 00 00 00 00 00 00") +
                       ascii("const std::any *"));
  EXPECT_EQ(bytes.size(), 36u);
  std::stringstream stream = ruvex::sstreamFromBuffer(bytes);
  const auto back = ruvex::deserializeElement<ruvex::BoxedPtr>(stream);
  EXPECT_EQ(back.address, 16u);
  EXPECT_EQ(back.pid, 4660);
  EXPECT_EQ(back.type, "const std::any *");
}

}  // namespace
