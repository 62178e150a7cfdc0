#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "usb/LibUSBDevice.h"

namespace kordel {

// The host side of an FX3 board: vendor requests for the SPI flash, the FPGA
// and two board queries, and the GPIF bulk stream to the FPGA. Every request
// that fails throws std::runtime_error; any number of threads may use the
// device at once. A transfer that finds the board gone (unplugged) marks it
// gone for good, so that its owner can tell a board that went away from a
// transient failure.
class KordelDevice {
 public:
  static constexpr int RequestTimeoutMs = 2000;
  static constexpr int GpifTimeoutMs = 2000;
  static constexpr unsigned char GpifOut = 0x01;
  static constexpr unsigned char GpifIn = 0x81;
  static constexpr std::size_t ChunkBytes = 2048;
  static constexpr int SectorBytes = 65536;

  explicit KordelDevice(std::unique_ptr<usb::LibUSBDevice> device);

  // Sends all the bytes to the FPGA; false unless every byte went out.
  // Throws usb::DeviceGone when the board has gone.
  bool writeGpif(const std::vector<std::uint8_t>& bytes);
  // Sends the range; the number of bytes that went out, -1 when the transfer
  // failed (nothing went out then). Throws usb::DeviceGone like writeGpif.
  long writeGpifPart(std::vector<std::uint8_t>::const_iterator first,
                     std::vector<std::uint8_t>::const_iterator last);
  // The bytes the FPGA sent within the stream's time-out, at most `byteCount`
  // of them and possibly none; throws when the transfer fails, usb::DeviceGone
  // when the board has gone.
  std::vector<std::uint8_t> readGpif(int byteCount);
  // The same into the range, which the caller owns and may reuse from read to
  // read; the number of bytes received.
  std::size_t readGpifInto(std::vector<std::uint8_t>::iterator first,
                           std::vector<std::uint8_t>::iterator last);
  // The same read, ended early by interruptGpifRead with what has arrived;
  // while `interrupt` is set it returns 0 at once (see
  // usb::LibUSBDevice::interruptibleBulkRead).
  std::size_t readGpifInto(std::vector<std::uint8_t>::iterator first,
                           std::vector<std::uint8_t>::iterator last, const std::atomic<bool>& interrupt);
  void interruptGpifRead();
  // Ends a pending stream transfer at once, so that a reader/writer thread
  // waiting on a silent board can stop.
  void cancelGpifTransfers();
  // Whether the board has gone (unplugged); asks it when no transfer has
  // found out yet.
  bool hasGone() { return device->hasGone(); }

  // Flash and FPGA progress lines go to standard output.
  void writeSpiFlash(const std::vector<std::uint8_t>& data, int address);
  std::vector<std::uint8_t> readSpiFlash(int length, int address);
  void eraseSpiFlash(int sector);
  void programFpgaPc(const std::vector<std::uint8_t>& bitstream);
  void configFpgaFromFlash(int first, int second);
  void resetFpgaFromPc();
  std::uint8_t getDaughterBoardChipSetId();
  // 0 once the FX3 has finished its last flash or FPGA operation.
  std::uint8_t requestFx3Status();

  // Whether a transfer found the board gone; it does not come back.
  bool gone() const noexcept { return device->foundGone(); }

 private:
  // The bytes a stream read received; throws as readGpifInto does.
  static std::size_t receivedFromGpif(int received);

  void sendSetup(std::uint8_t request, std::uint32_t first, std::uint32_t second, const char* failure);
  void sendChunks(std::uint8_t request, const std::vector<std::uint8_t>& data, const char* failure,
                  const char* progressLabel);
  std::uint8_t readOneByte(std::uint8_t request, const char* failure);

  std::unique_ptr<usb::LibUSBDevice> device;
};

}  // namespace kordel
