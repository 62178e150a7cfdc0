/*
 * Turns board operations into USB transfers on the one device it owns. Flash contents and
 * bitstreams go over control requests: sendSetup announces the operation with two 32-bit words,
 * then sendChunks or the loop in readSpiFlash moves the data in pieces of at most ChunkBytes. The
 * GPIF stream goes over bulk transfers, whose results writeGpifPart and receivedFromGpif sort into
 * byte counts, failures and a board that has gone.
 */
#include "kordel/KordelDevice.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace kordel {

namespace {

constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t VendorIn = 0xC0;

constexpr std::uint8_t FlashWrite = 0xB1;
constexpr std::uint8_t FlashRead = 0xB2;
constexpr std::uint8_t FlashErase = 0xB0;
constexpr std::uint8_t FpgaProgram = 0xC0;
constexpr std::uint8_t FpgaFromFlash = 0xC1;
constexpr std::uint8_t FpgaFromFlashAnswer = 0xC2;
constexpr std::uint8_t FpgaReset = 0xC3;
constexpr std::uint8_t ChipSetId = 0xA0;
constexpr std::uint8_t Fx3Status = 0xA5;

// Flash writes, flash reads and FPGA programming use one request code for both the announcement
// and the data; this value tells the two apart.
constexpr std::uint16_t SetupValue = 1;
constexpr std::uint16_t DataValue = 0;

// Lowest byte first, whatever the host's byte order: 0x12345678 is appended as 78 56 34 12.
void putLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
}

// The total must not be 0. Both callers are loops that run only while bytes remain, which
// guarantees it. The carriage return makes each line overwrite the last.
void showProgress(const char* label, std::size_t done, std::size_t total) {
  std::cout << '\r' << label << (done * 100 / total) << '%' << std::flush;
}

// The loops show progress before each chunk, so they stop short of 100%: 8192 bytes show 0, 25, 50
// and 75. This adds the final line.
void showDone(const char* label) { std::cout << '\r' << label << "100%" << std::endl; }

}  // namespace

KordelDevice::KordelDevice(std::unique_ptr<usb::LibUSBDevice> device) : device(std::move(device)) {
  if (!this->device) {
    throw std::invalid_argument("A KordelDevice needs an opened USB device.");
  }
}

bool KordelDevice::writeGpif(const std::vector<std::uint8_t>& bytes) {
  // A failed transfer gives -1, which equals no size, so failures and partial writes both come out
  // as false.
  return writeGpifPart(bytes.begin(), bytes.end()) == static_cast<long>(bytes.size());
}

long KordelDevice::writeGpifPart(std::vector<std::uint8_t>::const_iterator first,
                                 std::vector<std::uint8_t>::const_iterator last) {
  const int sent = device->bulkWrite(GpifOut, first, last, GpifTimeoutMs);
  // Kept apart from -1 because callers treat them differently: KordelPlexaEndpoint tries again
  // after -1, but lets DeviceGone end the write.
  if (sent == usb::LibUSBDevice::NoDevice) {
    throw usb::DeviceGone("GPIF write failed: the board has gone");
  }
  return sent < 0 ? -1 : sent;
}

std::vector<std::uint8_t> KordelDevice::readGpif(int byteCount) {
  // Checked before the cast, which would turn a negative count into a huge size.
  if (byteCount < 0) {
    throw std::invalid_argument("GPIF read of a negative byte count.");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(byteCount), 0);
  // Only what arrived: bytes that did not come are not data.
  bytes.resize(readGpifInto(bytes.begin(), bytes.end()));
  return bytes;
}

std::size_t KordelDevice::readGpifInto(std::vector<std::uint8_t>::iterator first,
                                       std::vector<std::uint8_t>::iterator last) {
  return receivedFromGpif(device->bulkRead(GpifIn, first, last, GpifTimeoutMs, usb::OnTimeout::Return));
}

std::size_t KordelDevice::readGpifInto(std::vector<std::uint8_t>::iterator first,
                                       std::vector<std::uint8_t>::iterator last,
                                       const std::atomic<bool>& interrupt) {
  return receivedFromGpif(device->interruptibleBulkRead(GpifIn, first, last, GpifTimeoutMs, interrupt));
}

// KordelPlexaEndpoint sets its interrupt flag before calling this, so a read that has not started
// yet still sees the request.
void KordelDevice::interruptGpifRead() { device->interruptPendingReads(GpifIn); }

// Shared by both forms of readGpifInto, so they report errors alike. A result of 0 is not an
// error: it means nothing arrived.
std::size_t KordelDevice::receivedFromGpif(int received) {
  if (received == usb::LibUSBDevice::NoDevice) {
    throw usb::DeviceGone("GPIF read failed: the board has gone");
  }
  if (received < 0) {
    throw std::runtime_error("GPIF read failed: the board did not deliver its stream");
  }
  return static_cast<std::size_t>(received);
}

// Both directions are cancelled, since a reader and a writer may each be waiting.
// KordelPlexaEndpoint sets its stop flag first, so the ended transfers are not tried again.
void KordelDevice::cancelGpifTransfers() {
  device->cancelPendingTransfers(GpifIn);
  device->cancelPendingTransfers(GpifOut);
}

// The payload is 8 bytes, two little-endian words. Writing 5000 bytes to flash address 65536 sends
// 88 13 00 00 00 00 01 00. Anything but all 8 bytes taken throws the caller's message.
void KordelDevice::sendSetup(std::uint8_t request, std::uint32_t first, std::uint32_t second,
                             const char* failure) {
  std::vector<std::uint8_t> setup;
  putLe32(setup, first);
  putLe32(setup, second);
  if (device->controlWrite({VendorOut, request, SetupValue, 0}, setup.begin(), setup.end(),
                           RequestTimeoutMs) != static_cast<int>(setup.size())) {
    throw std::runtime_error(failure);
  }
}

// The chunk requests carry no offset, so the chunks must go in order and directly after their
// setup. 5000 bytes go as 2048, 2048 and 904; empty data sends none.
void KordelDevice::sendChunks(std::uint8_t request, const std::vector<std::uint8_t>& data,
                              const char* failure, const char* progressLabel) {
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t chunk = std::min(data.size() - done, ChunkBytes);
    // A null label means no progress output.
    if (progressLabel != nullptr) {
      showProgress(progressLabel, done, data.size());
    }
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(done);
    // A chunk the FX3 took only in part is a failure: the rest would land at
    // the wrong place.
    if (device->controlWrite({VendorOut, request, DataValue, 0}, first,
                             first + static_cast<std::ptrdiff_t>(chunk),
                             RequestTimeoutMs) != static_cast<int>(chunk)) {
      throw std::runtime_error(failure);
    }
    done += chunk;
  }
}

void KordelDevice::writeSpiFlash(const std::vector<std::uint8_t>& data, int address) {
  sendSetup(FlashWrite, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(address),
            "Program Flash failed 1 : impossibile to send write control transfer");
  sendChunks(FlashWrite, data, "Program Flash failed 2: impossibile to send write control transfer",
             "Writing to flash: ");
  showDone("Writing to flash: ");
}

std::vector<std::uint8_t> KordelDevice::readSpiFlash(int length, int address) {
  // A negative length would become a huge unsigned one, both in the setup and in the loop below.
  if (length < 0) {
    throw std::invalid_argument("Flash read of a negative length.");
  }
  sendSetup(FlashRead, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(address),
            "Read Flash failed: impossibile to send write control transfer");
  const auto total = static_cast<std::size_t>(length);
  std::vector<std::uint8_t> result;
  result.reserve(total);
  // One buffer serves all chunks. Only the first chunk bytes of it are appended, so what an
  // earlier, longer chunk left behind never reaches the result.
  std::vector<std::uint8_t> chunkBuffer(ChunkBytes, 0);
  while (result.size() < total) {
    const std::size_t chunk = std::min(total - result.size(), ChunkBytes);
    showProgress("Reading from flash: ", result.size(), total);
    // A short chunk is a failure too: the missing bytes are not flash content.
    if (device->controlRead({VendorIn, FlashRead, DataValue, 0}, chunkBuffer.begin(),
                            chunkBuffer.begin() + static_cast<std::ptrdiff_t>(chunk),
                            RequestTimeoutMs) != static_cast<int>(chunk)) {
      throw std::runtime_error("Program Flash failed: impossibile to send read control transfer");
    }
    result.insert(result.end(), chunkBuffer.begin(),
                  chunkBuffer.begin() + static_cast<std::ptrdiff_t>(chunk));
  }
  showDone("Reading from flash: ");
  return result;
}

void KordelDevice::eraseSpiFlash(int sector) {
  const std::vector<std::uint8_t> none;
  // The sector number travels in a 16-bit field: without the range test 65536 would wrap to 0 and
  // erase the wrong sector. A bad number fails before anything is sent, with the same exception as
  // a failed transfer. Success is 0, as the request carries no data.
  if (sector < 0 || sector > 0xFFFF ||
      device->controlWrite({VendorOut, FlashErase, SetupValue, static_cast<std::uint16_t>(sector)},
                           none.begin(), none.end(), RequestTimeoutMs) != 0) {
    throw std::runtime_error("Erase Flash failed: impossible to send write control transfer");
  }
}

void KordelDevice::programFpgaPc(const std::vector<std::uint8_t>& bitstream) {
  const auto length = static_cast<std::uint32_t>(bitstream.size());
  // Both setup words carry the length, where writeSpiFlash puts an address in the second.
  sendSetup(FpgaProgram, length, length, "FPGA PROGRAM: impossible to send write control transfer");
  sendChunks(FpgaProgram, bitstream, "Program FPGA failed: impossible to send write control transfer",
             nullptr);
}

void KordelDevice::configFpgaFromFlash(int first, int second) {
  sendSetup(FpgaFromFlash, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second + 5),
            "FPGA FLASH: impossible to send write control transfer");
  // The FX3 answers with 8 bytes that carry nothing the host needs.
  std::vector<std::uint8_t> answer(8, 0);
  // The result is not looked at, so a short or missing answer does not count as a failure here.
  device->controlRead({VendorIn, FpgaFromFlashAnswer, SetupValue, 0}, answer.begin(), answer.end(),
                      RequestTimeoutMs);
}

void KordelDevice::resetFpgaFromPc() {
  const std::vector<std::uint8_t> none;
  if (device->controlWrite({VendorOut, FpgaReset, SetupValue, 0}, none.begin(), none.end(),
                           RequestTimeoutMs) != 0) {
    throw std::runtime_error("Reset FPGA failed: impossible to send write control transfer");
  }
}

// Serves the two board queries, which differ only in request code and message.
std::uint8_t KordelDevice::readOneByte(std::uint8_t request, const char* failure) {
  std::vector<std::uint8_t> answer(1, 0);
  // No byte is no answer: 0 would pass for a valid id or an idle status.
  if (device->controlRead({VendorIn, request, SetupValue, 0}, answer.begin(), answer.end(),
                          RequestTimeoutMs) != 1) {
    throw std::runtime_error(failure);
  }
  return answer[0];
}

std::uint8_t KordelDevice::getDaughterBoardChipSetId() {
  return readOneByte(ChipSetId,
                     "Get daughter board chip set ID failed: impossible to send read control transfer");
}

// Asks once and does not wait. A caller that needs the running operation finished has to repeat
// the query until it gives 0.
std::uint8_t KordelDevice::requestFx3Status() {
  return readOneByte(Fx3Status, "Get fx3 status failed: impossible to send read control transfer");
}

}  // namespace kordel
