#include "flasher/Flasher.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "flasher/FirmwareImage.h"
#include "kordel/Fx3Boot.h"
#include "kordel/Fx3Util.h"
#include "kordel/KordelDevice.h"
#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace flasher {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t CypressVendor = 0x04B4;
constexpr std::uint16_t BoardProducts[] = {0x5BC1, 0x5BC2};
constexpr std::uint16_t BootLoaderProduct = 0x00F3;
constexpr std::size_t SectorBytes = 65536;
constexpr std::size_t FlashBytes = 16 * 1024 * 1024;
constexpr auto StatusPollPeriod = std::chrono::milliseconds(10);

// Where a flash target keeps its image and its version record.
struct FlashTarget {
  const char* name;
  const char* extension;
  std::size_t recordAddress;
  std::size_t imageAddress;
  // The image must end before this address.
  std::size_t imageLimit;
  bool recordHasFlagByte;
};

constexpr FlashTarget Fx3Boot{"FX3", "img", 0x300000, 0x000000, 0x300000, false};
constexpr FlashTarget FpgaBoot{"FPGA", "bin", 0x3FFFFB, 0x400100, FlashBytes, true};

const FlashTarget* flashTargetNamed(const std::string& target) {
  if (target == "FX3_BOOT") {
    return &Fx3Boot;
  }
  if (target == "FPGA_BOOT") {
    return &FpgaBoot;
  }
  return nullptr;
}

std::vector<std::string> tokensOf(const std::string& command) {
  std::istringstream in(command);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::optional<Bytes> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    try {
      // A directory opens as a stream; its buffer raises on the first read
      // whatever the stream's exception mask says.
      return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
    }
  }
  std::cout << "Not a valid file read:" << path << std::endl;
  return std::nullopt;
}

// Replaces the file only once the new content is complete on disk, so that a
// failure half way leaves the old file as it was.
bool replaceFile(const std::string& path, const Bytes& content) {
  std::string temporary = path + ".XXXXXX";
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    return false;
  }
  bool written = true;
  for (std::size_t done = 0; written && done < content.size();) {
    const ssize_t count = ::write(descriptor, content.data() + done, content.size() - done);
    written = count > 0;
    done += written ? static_cast<std::size_t>(count) : 0;
  }
  written = ::fsync(descriptor) == 0 && written;
  written = ::close(descriptor) == 0 && written;
  std::error_code error;
  if (written) {
    std::filesystem::permissions(temporary, std::filesystem::status(path, error).permissions(), error);
    std::filesystem::rename(temporary, path, error);
    written = !error;
  }
  if (!written) {
    std::filesystem::remove(temporary, error);
  }
  return written;
}

std::string extensionOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::vector<device::DeviceInfo> listBoards() {
  std::vector<device::DeviceInfo> boards;
  for (const std::uint16_t product : BoardProducts) {
    const auto found = usb::getDevicesWithVidPid(usb::VendorId{CypressVendor}, usb::ProductId{product});
    boards.insert(boards.end(), found.begin(), found.end());
  }
  return boards;
}

std::optional<device::DeviceInfo> chooseBoard() {
  const auto boards = listBoards();
  if (boards.empty()) {
    std::cout << "Error: not DevKit connected" << std::endl;
    return std::nullopt;
  }
  if (boards.size() == 1) {
    return boards.front();
  }
  std::cout << "Please Select DevKit to programm" << std::endl;
  for (std::size_t m = 0; m < boards.size(); ++m) {
    std::cout << "DevKit:" << m << std::endl
              << "Bus number:" << boards[m].usb_bus_number << std::endl
              << "Device address:" << boards[m].usb_device_address << std::endl;
  }
  long long choice = 0;
  if (!(std::cin >> choice)) {
    choice = 0;
    std::cin.clear();
  }
  if (choice < 0 || static_cast<unsigned long long>(choice) >= boards.size()) {
    std::cout << "Error that number is not valid" << std::endl;
    return std::nullopt;
  }
  return boards[static_cast<std::size_t>(choice)];
}

// The commands of one call, run against one board.
class CommandRunner {
 public:
  CommandRunner(std::vector<std::string> tokens, std::size_t start, kordel::KordelDevice& board,
                const FlasherSettings& settings)
      : tokens(std::move(tokens)), position(start), board(board), settings(settings) {}

  int run() {
    while (tokens.size() - position >= 2) {
      const std::string& command = tokens[position];
      std::cout << command << std::endl;
      if (!runOne()) {
        return -1;
      }
    }
    return 0;
  }

 private:
  bool runOne() {
    const std::string command = take();
    if (command == "-dh") {
      return showHeaderOf(take());
    }
    if (command == "-wv") {
      return needTokens(2, command) && writeVersionedFile();
    }
    if (command == "-w") {
      return write();
    }
    if (command == "-r") {
      return read();
    }
    std::cout << "Insert Valid Command" << std::endl;
    return false;
  }

  std::string take() { return tokens[position++]; }
  bool has(std::size_t count) const { return tokens.size() - position >= count; }
  bool needTokens(std::size_t count, const std::string& command) {
    if (!has(count)) {
      std::cout << "ERROR: Missing arguments for " << command << std::endl;
      return false;
    }
    return true;
  }

  bool showHeaderOf(const std::string& path) {
    const auto file = readWholeFile(path);
    if (!file) {
      return false;
    }
    showHeader(std::cout, *file);
    return true;
  }

  bool writeVersionedFile() {
    const std::string path = take();
    const std::string versionText = take();
    std::cout << path;
    const Version version = parseVersionText(versionText);
    const auto file = readWholeFile(path);
    if (!file) {
      return false;
    }
    if (hasMagic(*file) && file->size() < HeaderBytes) {
      std::cout << std::endl << "ERROR: Insert a valid file" << std::endl;
      return false;
    }
    const Bytes bitfile = hasMagic(*file) ? bitfileOf(*file) : *file;
    if (!replaceFile(path, makeImageFile(bitfile, version))) {
      std::cout << std::endl << "ERROR: Cannot write the file " << path << std::endl;
      return false;
    }
    return showHeaderOf(path);
  }

  // Takes "-t" and makes sure the target and `arguments` more tokens follow.
  bool takeTargetOption(const char* noTargetMessage, std::size_t arguments, const std::string& command) {
    if (!has(1) || tokens[position] != "-t") {
      std::cout << noTargetMessage << std::endl;
      return false;
    }
    ++position;
    return needTokens(1 + arguments, command);
  }

  bool write() {
    if (!takeTargetOption("ERROR: No target specified ", 1, "-w")) {
      return false;
    }
    const std::string target = take();
    const std::string path = take();
    if (target == "FPGA") {
      return programFpga(path);
    }
    const FlashTarget* flashTarget = flashTargetNamed(target);
    if (flashTarget == nullptr) {
      std::cout << "No device specified " << std::endl;
      return false;
    }
    return writeFlash(*flashTarget, path);
  }

  bool programFpga(const std::string& path) {
    const auto file = readWholeFile(path);
    if (!file) {
      return false;
    }
    if (!hasMagic(*file) || file->size() < HeaderBytes) {
      std::cout << "ERROR: Insert a valid file" << std::endl;
      return false;
    }
    std::cout << "Programming FPGA....";
    board.programFpgaPc(bitfileOf(*file));
    if (!waitUntilIdle()) {
      return false;
    }
    std::cout << " done" << std::endl;
    return true;
  }

  bool writeFlash(const FlashTarget& target, const std::string& path) {
    if (extensionOf(path) != target.extension) {
      std::cout << "ERROR: The file has not a valid extension" << std::endl;
      return false;
    }
    const auto file = readWholeFile(path);
    if (!file) {
      return false;
    }
    // Everything about the image is checked before the first erase.
    if (const auto mismatch = headerMismatch(*file)) {
      std::cout << *mismatch << std::endl;
      return false;
    }
    const Bytes image = bitfileOf(*file);
    if (const auto problem = imageProblem(target, image)) {
      std::cout << *problem << std::endl;
      return false;
    }
    if (!versionAccepted(target, versionAt(*file, VersionOffset))) {
      return false;
    }
    Bytes record(file->begin() + VersionOffset, file->begin() + VersionOffset + VersionBytes);
    if (target.recordHasFlagByte) {
      record.push_back(1);
    }
    return writeImageAndRecord(target, std::move(record), image);
  }

  static std::optional<std::string> imageProblem(const FlashTarget& target, const Bytes& image) {
    if (image.size() > target.imageLimit - target.imageAddress) {
      return "ERROR: The image does not fit its flash area";
    }
    if (&target == &Fx3Boot) {
      try {
        util::checkFirmwareImageHeader(image);
        const Bytes body(image.begin() + 4, image.end());
        const kordel::Fx3ImageLayout layout = kordel::parseFx3Image(body);
        if (!layout.entryAddress || layout.computedChecksum != layout.storedChecksum) {
          return "ERROR: The image is not a valid FX3 boot image";
        }
      } catch (const std::invalid_argument&) {
        return "ERROR: The image is not a valid FX3 boot image";
      }
    }
    return std::nullopt;
  }

  bool versionAccepted(const FlashTarget& target, const Version& newVersion) {
    if (has(1) && tokens[position] == "--skip") {
      ++position;
      return true;
    }
    const Version stored =
        versionAt(board.readSpiFlash(VersionBytes, static_cast<int>(target.recordAddress)), 0);
    if (newVersion < stored) {
      std::cout << "The firmware version to be programed is lower than the current one in flash" << std::endl;
      return false;
    }
    return true;
  }

  bool writeImageAndRecord(const FlashTarget& target, Bytes record, const Bytes& image) {
    std::cout << "Erasing " << target.name << " Info Sectors" << std::endl;
    const std::size_t recordSector = target.recordAddress / SectorBytes;
    if (!eraseSectors(recordSector, recordSector + 1)) {
      return false;
    }
    std::cout << "Erasing " << target.name << " image Sectors" << std::endl;
    const std::size_t first = target.imageAddress / SectorBytes;
    std::size_t end = first + image.size() / SectorBytes + 1;
    if (!image.empty()) {
      end = std::max(end, (target.imageAddress + image.size() - 1) / SectorBytes + 1);
    }
    if (!eraseSectors(first, end)) {
      return false;
    }
    const auto length = static_cast<std::uint32_t>(image.size());
    for (int b = 0; b < 4; ++b) {
      record.push_back(static_cast<std::uint8_t>(length >> (8 * b)));
    }
    std::cout << "Writing version info..." << std::endl;
    board.writeSpiFlash(record, static_cast<int>(target.recordAddress));
    if (!waitUntilIdle()) {
      return false;
    }
    std::cout << "Writing image..." << std::endl;
    board.writeSpiFlash(image, static_cast<int>(target.imageAddress));
    return waitUntilIdle();
  }

  bool eraseSectors(std::size_t first, std::size_t end) {
    for (std::size_t sector = first; sector < end; ++sector) {
      std::cout << "\rErasing: " << (sector - first) * 100 / (end - first) << "%" << std::flush;
      board.eraseSpiFlash(static_cast<int>(sector));
      if (!waitUntilIdle()) {
        return false;
      }
    }
    std::cout << "\rErasing flash: 100%" << std::endl;
    return true;
  }

  // A board that stays busy past the limit fails the command instead of
  // holding the caller for ever.
  bool waitUntilIdle() {
    const auto deadline = std::chrono::steady_clock::now() + settings.busyWaitLimit;
    while (board.requestFx3Status() != 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        std::cout << std::endl << "ERROR: The board did not finish its operation in time" << std::endl;
        return false;
      }
      std::this_thread::sleep_for(StatusPollPeriod);
    }
    return true;
  }

  bool read() {
    if (!takeTargetOption("ERROR No target specified ", 0, "-r")) {
      return false;
    }
    const std::string target = take();
    if (target == "FX3_BOOT") {
      const Bytes record = board.readSpiFlash(13, static_cast<int>(Fx3Boot.recordAddress));
      std::cout << "Fx3 version: " << std::endl;
      showVersion(std::cout, versionAt(record, 0));
      std::cout << "Fx3 firmware size: " << u32At(record, 8) << std::endl;
      return true;
    }
    if (target == "FPGA_BOOT") {
      const Bytes record = board.readSpiFlash(14, static_cast<int>(FpgaBoot.recordAddress));
      std::cout << "FPGA version: " << std::endl;
      showVersion(std::cout, versionAt(record, 0));
      std::cout << "FPGA_Firmware size: " << u32At(record, 9) << std::endl;
      return true;
    }
    std::cout << "ERROR No device specified " << std::endl;
    return false;
  }

  std::vector<std::string> tokens;
  std::size_t position;
  kordel::KordelDevice& board;
  const FlasherSettings& settings;
};

void showHelp() {
  std::cout << "-w -t 'target' 'binfile' : program the binary file in FPGA,FX3 or FLASH" << std::endl
            << "-r -t 'target' : read info stored in flash for a given target" << std::endl
            << "-dh 'binfile' : display header information of a binary file" << std::endl
            << "targets : " << std::endl
            << "FPGA : FPGA programm  " << std::endl
            << "FPGA_BOOT : FPGA flash " << std::endl
            << "FX3_BOOT : FPGA flash " << std::endl;
}

}  // namespace

int flashFirmware(const std::string& command, const FlasherSettings& settings) {
  std::vector<std::string> tokens = tokensOf(command);
  if (tokens.empty()) {
    return 0;
  }
  std::size_t start = 0;
  if (tokens[0] == "-h" || tokens[0] == "--help") {
    showHelp();
    if (tokens.size() - 1 < 3) {
      return 0;
    }
    start = 1;
  }
  const auto chosen = chooseBoard();
  if (!chosen) {
    return -1;
  }
  kordel::KordelDevice board(
      std::make_unique<usb::LibUSBDevice>(static_cast<unsigned short>(chosen->usb_bus_number),
                                          static_cast<unsigned short>(chosen->usb_device_address)));
  return CommandRunner(std::move(tokens), start, board, settings).run();
}

int flashEmptyDevKit(const std::string& path) {
  const auto loaders =
      usb::getDevicesWithVidPid(usb::VendorId{CypressVendor}, usb::ProductId{BootLoaderProduct});
  if (loaders.size() != 1) {
    std::cout << "Either no FX3 found or too many found" << std::endl;
    return -1;
  }
  kordel::Fx3Boot boot(
      std::make_unique<usb::LibUSBDevice>(static_cast<unsigned short>(loaders[0].usb_bus_number),
                                          static_cast<unsigned short>(loaders[0].usb_device_address)));
  // The boot's outcome is the caller's to see: a wrong checksum is no success.
  return boot.configure(path);
}

}  // namespace flasher
