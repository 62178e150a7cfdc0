/*
 * Computes an MD5 digest over bytes that may arrive in pieces. init gathers them in a 64-byte
 * buffer and hands full blocks to transform, which folds them into the four state words; bitCount
 * gives both the total length and the fill of the buffer. getDigest pads through the same init and
 * then puts the state back, and toStr prints its result.
 */
#include "usb/MD5.h"

#include <cstring>

namespace usb {

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; Shifts holds 4 to 23.
constexpr std::uint32_t rotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Picks bits of y where x is 1 and of z where x is 0; G does the same with z choosing between x
// and y.
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per step: the shift amount; the additive constants are floor(abs(sin(i + 1)) * 2^32).
constexpr int Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t Constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

// The other 63 bytes are zero; getDigest takes at most all 64.
const std::array<std::uint8_t, 64> MD5::PADDING = {0x80};

MD5::MD5(const std::string& message) {
  init(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

// With 60 bytes buffered and 10 more given, 4 complete the block, it is transformed, and the other
// 6 start the buffer anew. What is left is below 64 bytes, so the buffer is never full on return.
void MD5::init(const std::uint8_t* bytes, unsigned long count) {
  std::size_t index = (bitCount[0] >> 3) & 0x3F;
  // Joined to 64 bits so that the low word's carry reaches the high one.
  const std::uint64_t bits = (std::uint64_t{bitCount[1]} << 32 | bitCount[0]) + (std::uint64_t{count} << 3);
  bitCount[0] = static_cast<std::uint32_t>(bits);
  bitCount[1] = static_cast<std::uint32_t>(bits >> 32);
  finalized = false;

  unsigned long taken = 0;
  const std::size_t free = 64 - index;
  if (count >= free) {
    std::memcpy(&buffer[index], bytes, free);
    transform(buffer.data());
    for (taken = free; taken + 63 < count; taken += 64) {
      transform(bytes + taken);
    }
    index = 0;
  }
  std::memcpy(&buffer[index], bytes + taken, count - taken);
}

const std::uint8_t* MD5::getDigest() {
  const auto savedState = state;
  const auto savedCount = bitCount;
  const auto savedBuffer = buffer;

  std::uint8_t length[8];
  // Taken before padding, because init counts the padding too.
  encode(length, bitCount.data(), 8);
  const std::size_t index = (bitCount[0] >> 3) & 0x3F;
  // Leaves 8 bytes of a block for the length: 3 buffered bytes take 53 of padding, while 56 take
  // 64 and spill into another block.
  const std::size_t padding = index < 56 ? 56 - index : 120 - index;
  init(PADDING.data(), padding);
  init(length, 8);
  encode(digest.data(), state.data(), 16);

  state = savedState;
  bitCount = savedCount;
  buffer = savedBuffer;
  finalized = true;
  // Points into this object; the next getDigest overwrites it.
  return digest.data();
}

std::string MD5::toStr() {
  const std::uint8_t* bytes = getDigest();
  std::string text;
  text.reserve(32);
  for (int i = 0; i < 16; ++i) {
    text += HEX_NUMBERS[bytes[i] >> 4];
    text += HEX_NUMBERS[bytes[i] & 0x0F];
  }
  return text;
}

void MD5::transform(const std::uint8_t block[64]) {
  std::uint32_t x[16];
  decode(x, block, 64);
  std::uint32_t a = state[0];
  std::uint32_t b = state[1];
  std::uint32_t c = state[2];
  std::uint32_t d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t mixed = 0;
    int word = 0;
    // Each round reads all 16 words once, in its own order: step 17, for instance, takes word 86 %
    // 16 = 6.
    switch (round) {
      case 0:
        mixed = F(b, c, d);
        word = i;
        break;
      case 1:
        mixed = G(b, c, d);
        word = (5 * i + 1) % 16;
        break;
      case 2:
        mixed = H(b, c, d);
        word = (3 * i + 5) % 16;
        break;
      default:
        mixed = I(b, c, d);
        word = (7 * i) % 16;
        break;
    }
    const std::uint32_t rotated = b + rotateLeft(a + mixed + x[word] + Constants[i], Shifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Least significant byte first, whatever the host's order: 0x12345678 becomes 78 56 34 12.
void MD5::encode(std::uint8_t* output, const std::uint32_t* input, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    output[i] = static_cast<std::uint8_t>(input[i / 4] >> (8 * (i % 4)));
  }
}

void MD5::decode(std::uint32_t* output, const std::uint8_t* input, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes / 4; ++i) {
    output[i] = std::uint32_t{input[4 * i]} | std::uint32_t{input[4 * i + 1]} << 8 |
                std::uint32_t{input[4 * i + 2]} << 16 | std::uint32_t{input[4 * i + 3]} << 24;
  }
}

}  // namespace usb
