#include "opalkelly/OpalKellyDevice.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "vessa/Logger.h"

namespace opalkelly {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"opalkelly::OpalKellyDevice"};
  return category;
}

constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t VendorIn = 0xC0;
constexpr std::uint8_t SendWireIns = 0xC2;
constexpr std::uint8_t FetchWireOuts = 0xC3;
constexpr std::uint8_t PipeSetup = 0xC6;
constexpr std::uint8_t Configuration = 0xC0;
constexpr std::uint16_t PipeIn = 0;
constexpr std::uint16_t PipeOut = 1;

constexpr unsigned char BitstreamEndpoint = 0x01;
constexpr unsigned char PipeInEndpoint = 0x02;
constexpr unsigned char PipeOutEndpoint = 0x82;

constexpr std::size_t WireBytes = 128;
constexpr std::size_t PipeInChunkBytes = 1024;
constexpr std::size_t PipeOutChunkBytes = 16384;
constexpr std::size_t BitstreamChunkBytes = 16384;
constexpr std::size_t ConfigurationRecordBytes = 4096;
constexpr std::uint32_t ConfigurationMagic = 0xBE097C3D;
constexpr auto ConfigurationPause = std::chrono::milliseconds(500);

constexpr std::array<std::uint8_t, 32> PipeSetupTemplate = {0, 0, 0,    0, 0, 0, 0x0C, 0, 0,    0, 0x01,
                                                            0, 0, 0,    0, 0, 0, 0,    0, 0x01, 0, 0,
                                                            0, 0, 0x01, 0, 0, 0, 0,    0, 0,    0};

void putLe32(std::uint8_t* out, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    out[b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
}

std::vector<std::uint8_t> pipeSetupRecord(std::size_t chunkBytes, int blockSize, int pipeAddress) {
  std::vector<std::uint8_t> record(PipeSetupTemplate.begin(), PipeSetupTemplate.end());
  record[0] = static_cast<std::uint8_t>(chunkBytes);
  record[1] = static_cast<std::uint8_t>(chunkBytes >> 8);
  record[4] = static_cast<std::uint8_t>(blockSize);
  record[5] = static_cast<std::uint8_t>(blockSize >> 8);
  record[14] = static_cast<std::uint8_t>(pipeAddress);
  return record;
}

// 0 once the module took the record, else the failed transfer's result
// (-1 for a short one).
int announceChunk(usb::LibUSBDevice& device, std::uint16_t direction, std::size_t chunkBytes, int blockSize,
                  int pipeAddress) {
  const std::vector<std::uint8_t> record = pipeSetupRecord(chunkBytes, blockSize, pipeAddress);
  const int sent = device.controlWrite({VendorOut, PipeSetup, direction, 0}, record.begin(), record.end(),
                                       OpalKellyDevice::TimeoutMs);
  if (sent == static_cast<int>(record.size())) return 0;
  return sent < 0 ? sent : -1;
}

int asReported(int result) { return result; }

// Writes [first, last) to a bulk endpoint in chunks, each result passed
// through `note`; true when every chunk went out whole. Every chunk is sent
// even after a failed one, as the module expects the announced length.
template <class Note>
bool blockWrite(usb::LibUSBDevice& device, unsigned char endpoint, usb::ConstByteIterator first,
                usb::ConstByteIterator last, std::size_t chunkSize, Note note) {
  bool allSent = true;
  for (auto chunkStart = first; chunkStart != last;) {
    const auto chunk = std::min<std::ptrdiff_t>(last - chunkStart, static_cast<std::ptrdiff_t>(chunkSize));
    allSent = note(device.bulkWrite(endpoint, chunkStart, chunkStart + chunk, OpalKellyDevice::TimeoutMs)) ==
                  chunk &&
              allSent;
    chunkStart += chunk;
  }
  return allSent;
}

// Announces and sends a bitstream, each transfer's result passed through
// `note`; true when the module took all of it.
template <class Note>
bool flash(usb::LibUSBDevice& device, const std::vector<std::uint8_t>& bitstream, Note note) {
  const std::vector<std::uint8_t> record =
      generateFlashSetupBytes(static_cast<std::uint32_t>(bitstream.size()));
  // sleep_for resumes after an interruption until the full pause has passed.
  std::this_thread::sleep_for(ConfigurationPause);
  const bool announced =
      note(device.controlWrite({VendorOut, Configuration, 1, 0}, record.begin(), record.end(),
                               OpalKellyDevice::TimeoutMs)) == static_cast<int>(record.size());
  std::this_thread::sleep_for(ConfigurationPause);
  if (!announced) {
    logger().debug("The module refused the configuration announcement");
    return false;
  }
  return blockWrite(device, BitstreamEndpoint, bitstream.begin(), bitstream.end(), BitstreamChunkBytes, note);
}

}  // namespace

OpalKellyDevice::OpalKellyDevice(std::unique_ptr<usb::LibUSBDevice> device, const std::string& bitfilePath)
    : device(std::move(device)) {
  if (!this->device) {
    throw std::invalid_argument("An OpalKellyDevice needs an opened USB device.");
  }
  if (!bitfilePath.empty() && !configure(bitfilePath)) {
    logger().debug("Configuring the FPGA from %s failed", bitfilePath.c_str());
  }
}

bool OpalKellyDevice::configure(const std::string& bitfilePath) {
  const std::vector<std::uint8_t> bitstream = readConfigBytesFromBitFile(bitfilePath);
  // Nothing to load is a failure: the module would be left without a design.
  if (bitstream.empty()) {
    logger().debug("No bitstream in %s", bitfilePath.c_str());
    return false;
  }
  // A module unplugged before its load is gone like one unplugged later: its
  // board must not take writes that would never leave.
  return flash(*device, bitstream, [this](int result) { return noted(result); });
}

void OpalKellyDevice::wireInWrite(int index, std::uint32_t value) {
  if (index >= 0 && index < WireCount) {
    wireIns[static_cast<std::size_t>(index)] = value;
  }
}

bool OpalKellyDevice::updateWireIns() const {
  std::vector<std::uint8_t> bytes(WireBytes);
  for (std::size_t i = 0; i < wireIns.size(); ++i) {
    putLe32(&bytes[4 * i], wireIns[i]);
  }
  return noted(device->controlWrite({VendorOut, SendWireIns, 0, 0}, bytes.begin(), bytes.end(), TimeoutMs)) ==
         static_cast<int>(WireBytes);
}

bool OpalKellyDevice::updateWireOuts() {
  std::vector<std::uint8_t> bytes(WireBytes, 0);
  // All or nothing: a short answer would leave the copy half old, half new.
  if (noted(device->controlRead({VendorIn, FetchWireOuts, 0, 0}, bytes.begin(), bytes.end(), TimeoutMs)) !=
      static_cast<int>(WireBytes)) {
    return false;
  }
  for (std::size_t i = 0; i < wireOuts.size(); ++i) {
    wireOuts[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                  std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  }
  return true;
}

std::uint32_t OpalKellyDevice::wireOutRead(int index) const {
  if (index < WireCount || index >= 2 * WireCount) {
    return 0;
  }
  return wireOuts[static_cast<std::size_t>(index - WireCount)];
}

bool OpalKellyDevice::writeToBlockPipeIn(std::uint8_t pipeAddress, int blockSize,
                                         const std::vector<std::uint8_t>& data) const {
  const auto block = static_cast<unsigned>(blockSize);
  if ((pipeAddress & 0x80) == 0 || pipeAddress >= 0xA0 || block < 1 || block > 1024 ||
      data.size() % block != 0) {
    return false;
  }
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t chunk = std::min(data.size() - done, PipeInChunkBytes);
    if (noted(announceChunk(*device, PipeIn, chunk, blockSize, pipeAddress)) != 0) {
      return false;
    }
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(done);
    if (noted(device->bulkWrite(PipeInEndpoint, first, first + static_cast<std::ptrdiff_t>(chunk),
                                TimeoutMs)) != static_cast<int>(chunk)) {
      return false;
    }
    done += chunk;
  }
  return true;
}

std::vector<std::uint8_t> OpalKellyDevice::readFromBlockPipeOut(int pipeAddress, int blockSize,
                                                                int length) const {
  const auto block = static_cast<unsigned>(blockSize);
  if (pipeAddress < 0xA0 || pipeAddress > 0xBF || block < 1 || block > 16384 || length < 0 ||
      static_cast<unsigned>(length) % block != 0) {
    return {};
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(length), 0);
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t chunk = std::min(data.size() - done, PipeOutChunkBytes);
    if (noted(announceChunk(*device, PipeOut, chunk, blockSize, pipeAddress)) != 0) {
      return {};
    }
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(done);
    if (noted(device->bulkRead(PipeOutEndpoint, first, first + static_cast<std::ptrdiff_t>(chunk),
                               TimeoutMs)) != static_cast<int>(chunk)) {
      return {};
    }
    done += chunk;
  }
  return data;
}

int OpalKellyDevice::noted(int result) const noexcept {
  if (result == usb::LibUSBDevice::NoDevice) deviceGone = true;
  return result;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    // The stream's buffer raises on a read error whatever the stream's
    // exception mask says.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::uint8_t> readConfigBytesFromBitFile(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> read = readFileBytes(path);
  if (!read) return {};
  const std::vector<std::uint8_t>& file = *read;
  const auto start = std::find(file.begin(), file.end(), 0xFF);
  std::vector<std::uint8_t> bitstream;
  bitstream.reserve(static_cast<std::size_t>(file.end() - start) * 4);
  for (auto byte = start; byte != file.end(); ++byte) {
    bitstream.insert(bitstream.end(), {0, *byte, 0, 0});
  }
  return bitstream;
}

std::vector<std::uint8_t> generateFlashSetupBytes(std::uint32_t length) {
  std::vector<std::uint8_t> record(ConfigurationRecordBytes, 0);
  putLe32(&record[0], ConfigurationMagic);
  putLe32(&record[8], length);
  return record;
}

bool opkFlashDevice(usb::LibUSBDevice& device, const std::vector<std::uint8_t>& bitstream) {
  return flash(device, bitstream, asReported);
}

bool usbBlockWrite(usb::LibUSBDevice& device, unsigned char endpoint, usb::ConstByteIterator first,
                   usb::ConstByteIterator last, std::size_t chunkSize) {
  return blockWrite(device, endpoint, first, last, chunkSize, asReported);
}

}  // namespace opalkelly
