#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace util {

// The largest boot image an FX3 takes.
constexpr std::size_t MaxFirmwareImageBytes = 524288;

// Checks a whole Cypress FX3 boot image file: its size, the "CY" signature, an
// executable image of the firmware type. Throws std::invalid_argument.
void checkFirmwareImageHeader(const std::vector<std::uint8_t>& file);

// Reads a boot image file, checks its header and returns what follows the
// 4-byte header: the sections and the checksum. Throws std::invalid_argument.
std::vector<std::uint8_t> readFirmwareImage(const std::string& path);

}  // namespace util

namespace kordel {

// The sections of a boot image body (what readFirmwareImage returns).
struct Fx3ImageLayout {
  struct Section {
    std::uint32_t ramAddress = 0;
    std::size_t offset = 0;  // of the data in the body
    std::size_t bytes = 0;
  };
  std::vector<Section> sections;
  // Present when a section of length 0 ends the image.
  std::optional<std::uint32_t> entryAddress;
  std::uint32_t storedChecksum = 0;
  // The sum modulo 2^32 of the data words of all sections.
  std::uint32_t computedChecksum = 0;
};

// Walks the sections up to the first one of length 0, or exactly to the end
// of the body. Throws std::invalid_argument when a section or the checksum
// would run past the end.
Fx3ImageLayout parseFx3Image(const std::vector<std::uint8_t>& body);

}  // namespace kordel
