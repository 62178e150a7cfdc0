#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace usb {

// The MD5 message digest of RFC 1321, given as 32 lower-case hexadecimal
// characters. Firmware image files carry it for their bitfile.
class MD5 {
 public:
  static const std::array<std::uint8_t, 64> PADDING;
  static constexpr char HEX_NUMBERS[] = "0123456789abcdef";

  explicit MD5(const std::string& message);

  // Appends further bytes to the message.
  void init(const std::uint8_t* bytes, unsigned long count);
  // The digest of the message so far; more bytes may be appended afterwards.
  const std::uint8_t* getDigest();
  std::string toStr();

 private:
  void transform(const std::uint8_t block[64]);
  static void encode(std::uint8_t* output, const std::uint32_t* input, std::size_t bytes);
  static void decode(std::uint32_t* output, const std::uint8_t* input, std::size_t bytes);

  bool finalized = false;
  std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<std::uint32_t, 2> bitCount{0, 0};
  std::array<std::uint8_t, 64> buffer{};
  std::array<std::uint8_t, 16> digest{};
};

}  // namespace usb
