/*
 * Checks the MD5 class against known digests, each written as 32 lower-case hex digits. A table of
 * messages covers one-shot hashing, and two further cases cover bytes that text handling could
 * spoil and a message continued after its digest was read.
 */
#include <gtest/gtest.h>

#include <string>

#include "usb/MD5.h"

namespace usb {
namespace {

struct DigestCase {
  std::string message;
  const char* digest;
};

class MD5Digest : public testing::TestWithParam<DigestCase> {};

// Padding adds one byte and an eight-byte length: 55 + 1 + 8 = 64 just fills a block, while 56
// bytes spill into a second one.
TEST_P(MD5Digest, MatchesTheReferenceDigest) {
  MD5 md5(GetParam().message);
  EXPECT_EQ(md5.toStr(), GetParam().digest);
}

// RFC 1321's test suite, and lengths around the end of the padding block, where
// the length takes one final block or two.
INSTANTIATE_TEST_SUITE_P(
    ReferenceMessages, MD5Digest,
    testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                    DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                    DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                    DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                    DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                    DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                               "d174ab98d277d9f5a5611c2c9f419d9f"},
                    DigestCase{"1234567890123456789012345678901234567890"
                               "1234567890123456789012345678901234567890",
                               "57edf4a22be3c955ac49da2e2107b67a"},
                    DigestCase{std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
                    DigestCase{std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                    DigestCase{std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
                    DigestCase{std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
                    DigestCase{std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"}));

TEST(MD5, TakesEveryByteValueIncludingZero) {
  std::string all;
  // Zero is the first byte, so code that took the message for a C string would hash nothing.
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(MD5(all).toStr(), "e2c865db4162bed963bfaa9ef6ac18f0");
}

TEST(MD5, AppendedBytesContinueTheMessageAfterADigestWasTaken) {
  MD5 md5("message ");
  // The result is dropped on purpose: taking a digest must not leave its padding in the running
  // state.
  md5.toStr();
  const std::string rest = "digest";
  // init() appends here and does not start over, so the total is "message digest", whose digest
  // the table also holds.
  md5.init(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  EXPECT_EQ(md5.toStr(), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
}  // namespace usb
