/*
 * Reads an FX3 boot image from disk and splits it into sections, without touching a device.
 * readFirmwareImage checks the size and the header and strips the header; parseFx3Image then walks
 * the remaining bytes, noting where each section's data lies and summing its words. The layout
 * holds offsets rather than data, so it is of use only together with the body it was made from.
 */
#include "kordel/Fx3Util.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace util {

namespace {

constexpr std::size_t HeaderBytes = 4;
constexpr std::uint8_t FirmwareWithChecksum = 0xB0;

}  // namespace

void checkFirmwareImageHeader(const std::vector<std::uint8_t>& file) {
  if (file.size() > MaxFirmwareImageBytes) {
    throw std::invalid_argument("Error: File size exceeds maximum firmware image size");
  }
  // Must come before the tests below, which index the first four bytes.
  if (file.size() < HeaderBytes) {
    throw std::invalid_argument("Error: File is too short for a firmware image header");
  }
  if (file[0] != 'C' || file[1] != 'Y') {
    throw std::invalid_argument("Error: Image does not have CY at start");
  }
  // Only the lowest bit decides; the other bits of this byte are not looked at.
  if ((file[2] & 0x01) != 0) {
    throw std::invalid_argument("Error: file is not marked executable\n");
  }
  if (file[3] != FirmwareWithChecksum) {
    throw std::invalid_argument("Error: file is not marked as firmware\n");
  }
}

std::vector<std::uint8_t> readFirmwareImage(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    throw std::invalid_argument("Error: Cannot read firmware image " + path);
  }
  // Refused before reading, so a huge file costs nothing.
  if (size > MaxFirmwareImageBytes) {
    throw std::invalid_argument("Error: File size exceeds maximum firmware image size");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::invalid_argument("Error: Cannot read firmware image " + path);
  }
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checks the size again on the bytes actually read, since the file may have changed after
  // file_size.
  checkFirmwareImageHeader(file);
  // Offsets in the body therefore start at file byte 4.
  return std::vector<std::uint8_t>(file.begin() + HeaderBytes, file.end());
}

}  // namespace util

namespace kordel {

namespace {

// Little-endian: the bytes 78 56 34 12 give 0x12345678. There is no bounds check here, so callers
// call need first.
std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

void need(const std::vector<std::uint8_t>& body, std::size_t offset, std::size_t bytes) {
  // Subtracting, after the first test has ruled out an offset past the end, avoids the wrap-around
  // that offset + bytes could suffer.
  if (offset > body.size() || bytes > body.size() - offset) {
    throw std::invalid_argument("Error: Firmware image ends inside a section");
  }
}

}  // namespace

Fx3ImageLayout parseFx3Image(const std::vector<std::uint8_t>& body) {
  Fx3ImageLayout layout;
  std::size_t offset = 0;
  while (offset < body.size()) {
    need(body, offset, 8);
    const std::uint32_t words = wordAt(body, offset);
    const std::uint32_t address = wordAt(body, offset + 4);
    offset += 8;
    // In a section of length 0 the address is the entry point and the next word the checksum.
    // Bytes after that are ignored.
    if (words == 0) {
      need(body, offset, 4);
      layout.entryAddress = address;
      layout.storedChecksum = wordAt(body, offset);
      return layout;
    }
    // The length counts 4-byte words. With 2 words at offset 0, the data spans bytes 8 to 15 and
    // the next section header starts at 16.
    const std::size_t bytes = std::size_t{words} * 4;
    need(body, offset, bytes);
    for (std::size_t i = 0; i < bytes; i += 4) {
      layout.computedChecksum += wordAt(body, offset + i);
    }
    layout.sections.push_back({address, offset, bytes});
    offset += bytes;
  }
  return layout;
}

}  // namespace kordel
