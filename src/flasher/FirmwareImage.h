#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace flasher {

// Firmware image files: a 54-byte header (magic, header type, header size,
// version, bitfile size, MD5 digest text of the bitfile) followed by the
// bitfile, an FPGA bitstream or an FX3 boot image.
struct Version {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t patch = 0;
  std::uint16_t last = 0;

  auto operator<=>(const Version&) const = default;
};

constexpr std::size_t HeaderBytes = 54;
constexpr std::size_t MagicBytes = 8;
constexpr std::size_t VersionOffset = 10;
constexpr std::size_t VersionBytes = 8;
constexpr std::size_t BitfileSizeOffset = 18;
constexpr std::size_t DigestOffset = 22;
constexpr std::size_t DigestBytes = 32;
inline constexpr char Magic[] = "quendrix";

// "1.2.3.4": the first four numbers; std::out_of_range with fewer.
Version parseVersionText(const std::string& text);
// Four little-endian u16 from the 8 bytes at `offset`; std::out_of_range when
// the bytes are not there.
Version versionAt(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset);

bool hasMagic(const std::vector<std::uint8_t>& file);
// The header for a bitfile, followed by the bitfile.
std::vector<std::uint8_t> makeImageFile(const std::vector<std::uint8_t>& bitfile, const Version& version);
// What an image file carries after its header; empty when it has no whole header.
std::vector<std::uint8_t> bitfileOf(const std::vector<std::uint8_t>& file);
// Why the image file does not hold what its header says (a short header, a
// bitfile of another size or digest), or nothing when it does.
std::optional<std::string> headerMismatch(const std::vector<std::uint8_t>& file);

// "Major Version:1" and the three lines after it.
void showVersion(std::ostream& out, const Version& version);
// Shows the header field by field; a file too short for a field raises
// std::out_of_range when that field is reached.
void showHeader(std::ostream& out, const std::vector<std::uint8_t>& file);

}  // namespace flasher
