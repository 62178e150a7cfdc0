#include "flasher/FirmwareImage.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "usb/MD5.h"

namespace flasher {

namespace {

constexpr std::uint8_t HeaderType = 1;

void need(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) {
    throw std::out_of_range("The firmware image file ends before its header does.");
  }
}

void putLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
}

std::string digestOf(const std::vector<std::uint8_t>& bytes) {
  return usb::MD5(std::string(bytes.begin(), bytes.end())).toStr();
}

}  // namespace

Version parseVersionText(const std::string& text) {
  std::string spaced = text;
  std::replace(spaced.begin(), spaced.end(), '.', ' ');
  std::istringstream in(spaced);
  std::vector<std::uint16_t> numbers;
  std::uint16_t number = 0;
  while (in >> number) {
    numbers.push_back(number);
  }
  if (numbers.size() < 4) {
    throw std::out_of_range("A version needs four numbers: major.minor.patch.last");
  }
  return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  need(bytes, offset, 4);
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

Version versionAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  need(bytes, offset, VersionBytes);
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(bytes[offset + at] | bytes[offset + at + 1] << 8);
  };
  return {u16(0), u16(2), u16(4), u16(6)};
}

bool hasMagic(const std::vector<std::uint8_t>& file) {
  return file.size() >= MagicBytes && std::memcmp(file.data(), Magic, MagicBytes) == 0;
}

std::vector<std::uint8_t> makeImageFile(const std::vector<std::uint8_t>& bitfile, const Version& version) {
  std::vector<std::uint8_t> file(Magic, Magic + MagicBytes);
  file.push_back(HeaderType);
  file.push_back(static_cast<std::uint8_t>(HeaderBytes));
  for (const std::uint16_t number : {version.major, version.minor, version.patch, version.last}) {
    putLe16(file, number);
  }
  putLe32(file, static_cast<std::uint32_t>(bitfile.size()));
  const std::string digest = digestOf(bitfile);
  file.insert(file.end(), digest.begin(), digest.end());
  file.insert(file.end(), bitfile.begin(), bitfile.end());
  return file;
}

std::vector<std::uint8_t> bitfileOf(const std::vector<std::uint8_t>& file) {
  if (file.size() < HeaderBytes) {
    return {};
  }
  return std::vector<std::uint8_t>(file.begin() + HeaderBytes, file.end());
}

std::optional<std::string> headerMismatch(const std::vector<std::uint8_t>& file) {
  if (!hasMagic(file) || file.size() < HeaderBytes) {
    return "ERROR: Insert a valid file";
  }
  const std::vector<std::uint8_t> bitfile = bitfileOf(file);
  if (u32At(file, BitfileSizeOffset) != bitfile.size()) {
    return "ERROR: The image size does not match its header";
  }
  const std::string stored(file.begin() + DigestOffset, file.begin() + DigestOffset + DigestBytes);
  if (stored != digestOf(bitfile)) {
    return "ERROR: The image digest does not match its header";
  }
  return std::nullopt;
}

void showVersion(std::ostream& out, const Version& version) {
  out << "Major Version:" << version.major << '\n'
      << "Minor Version:" << version.minor << '\n'
      << "Patch Version:" << version.patch << '\n'
      << "Last number Version:" << version.last << '\n';
}

void showHeader(std::ostream& out, const std::vector<std::uint8_t>& file) {
  need(file, 0, MagicBytes);
  out << std::string(file.begin(), file.begin() + MagicBytes) << '\n';
  need(file, 8, 1);
  out << "Header Type:" << int{file[8]} << '\n';
  need(file, 9, 1);
  out << "Header Size:" << int{file[9]} << '\n';
  showVersion(out, versionAt(file, VersionOffset));
  out << "Bitfile Size:" << u32At(file, BitfileSizeOffset) << '\n';
  need(file, DigestOffset, DigestBytes);
  out << std::string(file.begin() + DigestOffset, file.begin() + DigestOffset + DigestBytes) << std::endl;
}

}  // namespace flasher
