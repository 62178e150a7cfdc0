/*
 * Answers a host's transfers as an FX3 board does: vendor requests go to the flash, FPGA and
 * status handlers, and bulk transfers carry whole blocks to and from the simulated FPGA. Flash
 * access and FPGA programming run as sessions, in which a request with value 1 announces the
 * transfer and requests with value 0 then move its data in chunks until nothing remains. Erasing,
 * configuring, and finishing a flash write or an FPGA load arm a busy counter, which the host
 * polls down through request 0xA5. A request that does not fit is answered with a stall.
 */
#include "sim/usb/SimFx3Board.h"

#include <algorithm>

namespace sim::usb {

namespace {

// In a USB request type, 0x40 marks a vendor request to the device; the top bit, set in 0xC0,
// turns the data direction towards the host.
constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t VendorIn = 0xC0;

// A setup carries two 32-bit words. Handlers test this before they read data + 4, which would lie
// beyond a shorter payload.
bool isSetup(const ControlSetup& setup) { return setup.value == 1 && setup.length == 8; }

}  // namespace

SimFx3Board::SimFx3Board(std::uint8_t chipSetId, std::string serialNumber, std::uint16_t productId)
    : SimUsbDevice(Vendor, productId, std::move(serialNumber)), chipSet(chipSetId) {
  // A bulk read that found nothing stays pending; this notice has it asked again once the FPGA has
  // something to send.
  simFpga.setChangeNotice([this] { notifyChange(); });
}

void SimFx3Board::setBusyPolls(int polls) {
  std::lock_guard lock(modelMutex);
  busyPolls = polls;
}

void SimFx3Board::setStuckBusy(bool stuck) {
  std::lock_guard lock(modelMutex);
  stuckBusy = stuck;
}

std::vector<std::uint8_t> SimFx3Board::flashBytes(std::size_t address, std::size_t length) const {
  std::lock_guard lock(modelMutex);
  return flash.bytes(address, length);
}

void SimFx3Board::preloadFlash(std::size_t address, const std::vector<std::uint8_t>& data) {
  std::lock_guard lock(modelMutex);
  flash.preload(address, data);
}

std::size_t SimFx3Board::flashWritesWithoutErase() const {
  std::lock_guard lock(modelMutex);
  return flash.writesWithoutErase();
}

std::vector<std::size_t> SimFx3Board::erasedSectors() const {
  std::lock_guard lock(modelMutex);
  return flash.erasedSectors();
}

std::vector<std::uint8_t> SimFx3Board::fpgaBitstream() const {
  std::lock_guard lock(modelMutex);
  return bitstream;
}

int SimFx3Board::fpgaResets() const {
  std::lock_guard lock(modelMutex);
  return resets;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SimFx3Board::flashConfiguration() const {
  std::lock_guard lock(modelMutex);
  return configuration;
}

TransferAnswer SimFx3Board::control(const ControlSetup& setup, const std::uint8_t* dataOut,
                                    std::uint8_t* dataIn) {
  if (setup.requestType != VendorOut && setup.requestType != VendorIn) {
    return TransferAnswer::stall();
  }
  switch (setup.request) {
    case 0xB1:
      return flashWrite(setup, dataOut);
    case 0xB2:
      return flashRead(setup, dataOut, dataIn);
    case 0xB0:
      // The erase is the last operand, so a malformed request stalls before it touches the flash.
      if (setup.requestType != VendorOut || setup.value != 1 || !flash.eraseSector(setup.index)) {
        return TransferAnswer::stall();
      }
      startBusy();
      return TransferAnswer::done(0);
    case 0xC0:
      return fpgaProgram(setup, dataOut);
    case 0xC1:
      if (setup.requestType != VendorOut || !isSetup(setup)) {
        return TransferAnswer::stall();
      }
      configuration = std::make_pair(readLe32(dataOut), readLe32(dataOut + 4));
      startBusy();
      return TransferAnswer::done(8);
    case 0xC2:
      if (setup.requestType != VendorIn || setup.value != 1) {
        return TransferAnswer::stall();
      }
      // The host may ask for fewer than eight bytes, and its buffer is then no longer than that.
      std::fill_n(dataIn, std::min<std::size_t>(setup.length, 8), 0);
      return TransferAnswer::done(std::min<std::size_t>(setup.length, 8));
    case 0xC3:
      if (setup.requestType != VendorOut || setup.value != 1) {
        return TransferAnswer::stall();
      }
      ++resets;
      simFpga.startSession();
      return TransferAnswer::done(0);
    case 0xA0:
      return oneByte(setup, chipSet, dataIn);
    case 0xA5: {
      // Busy is decided before the count goes down: with busyPolls at 2, two reads answer 1 and
      // the third answers 0.
      const bool busy = stuckBusy || busyLeft > 0;
      busyLeft = std::max(0, busyLeft - 1);
      return oneByte(setup, busy ? 1 : 0, dataIn);
    }
    default:
      return TransferAnswer::stall();
  }
}

TransferAnswer SimFx3Board::oneByte(const ControlSetup& setup, std::uint8_t value, std::uint8_t* dataIn) {
  if (setup.requestType != VendorIn || setup.value != 1 || setup.length == 0) {
    return TransferAnswer::stall();
  }
  dataIn[0] = value;
  return TransferAnswer::done(1);
}

// The announcement holds the length first and the address second. A write of 5000 bytes then takes
// chunks of, say, 2048, 2048 and 904 bytes, and the last one starts the busy time.
TransferAnswer SimFx3Board::flashWrite(const ControlSetup& setup, const std::uint8_t* data) {
  if (setup.requestType != VendorOut) {
    return TransferAnswer::stall();
  }
  if (setup.value == 1) {
    if (!isSetup(setup)) {
      return TransferAnswer::stall();
    }
    writeSession = {readLe32(data + 4), readLe32(data)};
    // An announced length of zero has no chunk to follow, so the operation ends here.
    if (writeSession.remaining == 0) {
      startBusy();
    }
    return TransferAnswer::done(8);
  }
  // Programming comes last, so a chunk that is too long changes neither flash nor session.
  if (setup.value != 0 || setup.length > ChunkBytes || setup.length > writeSession.remaining ||
      !flash.program(writeSession.address, data, setup.length)) {
    return TransferAnswer::stall();
  }
  writeSession.address += setup.length;
  writeSession.remaining -= setup.length;
  if (writeSession.remaining == 0) {
    startBusy();
  }
  return TransferAnswer::done(setup.length);
}

TransferAnswer SimFx3Board::flashRead(const ControlSetup& setup, const std::uint8_t* data,
                                      std::uint8_t* dataIn) {
  if (setup.value == 1 && setup.requestType == VendorOut) {
    if (!isSetup(setup)) {
      return TransferAnswer::stall();
    }
    readSession = {readLe32(data + 4), readLe32(data)};
    return TransferAnswer::done(8);
  }
  // Unlike a write chunk, a read may ask for more than is left and gets the rest: with 904 bytes
  // remaining, a request for 2048 returns 904. Once nothing remains, reads stall.
  if (setup.value != 0 || setup.requestType != VendorIn || setup.length > ChunkBytes ||
      readSession.remaining == 0) {
    return TransferAnswer::stall();
  }
  const std::uint32_t count = std::min<std::uint32_t>(setup.length, readSession.remaining);
  // The session moves on only after a successful read, so a stalled one leaves its address and
  // remainder as they were.
  if (!flash.read(readSession.address, dataIn, count)) {
    return TransferAnswer::stall();
  }
  readSession.address += count;
  readSession.remaining -= count;
  return TransferAnswer::done(count);
}

TransferAnswer SimFx3Board::fpgaProgram(const ControlSetup& setup, const std::uint8_t* data) {
  if (setup.requestType != VendorOut) {
    return TransferAnswer::stall();
  }
  if (setup.value == 1) {
    // Both words must be equal; the first is taken as the number of bytes to come.
    if (!isSetup(setup) || readLe32(data) != readLe32(data + 4)) {
      return TransferAnswer::stall();
    }
    fpgaSession = {0, readLe32(data)};
    // A new announcement drops the earlier bitstream, even a partly loaded one, so fpgaBitstream
    // shows the latest load alone.
    bitstream.clear();
    return TransferAnswer::done(8);
  }
  if (setup.value != 0 || setup.length > ChunkBytes || setup.length > fpgaSession.remaining) {
    return TransferAnswer::stall();
  }
  bitstream.insert(bitstream.end(), data, data + setup.length);
  fpgaSession.remaining -= setup.length;
  if (fpgaSession.remaining == 0) {
    startBusy();
  }
  return TransferAnswer::done(setup.length);
}

TransferAnswer SimFx3Board::bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length) {
  // The FPGA takes whole blocks, so a transfer with a partial block is refused entirely.
  if (endpoint != 0x01 || length % SimFpga::BlockBytes != 0) {
    return TransferAnswer::stall();
  }
  simFpga.receiveTransfer(std::vector<std::uint8_t>(data, data + length));
  return TransferAnswer::done(length);
}

TransferAnswer SimFx3Board::bulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int) {
  if (endpoint != 0x81) {
    return TransferAnswer::stall();
  }
  // The FPGA sends a block when it has packets or a new credit for the host;
  // with neither, the read waits for them or for its time-out, as on a board
  // whose GPIF stream has nothing to carry.
  if (streamLeftover.empty()) {
    if (!simFpga.hasNews()) {
      return TransferAnswer::pending();
    }
    // Rounded up, so a read one byte longer than a block asks for two blocks; what does not fit
    // waits in streamLeftover and goes out before new blocks are made.
    const std::size_t blocks = (length + SimFpga::BlockBytes - 1) / SimFpga::BlockBytes;
    streamLeftover = simFpga.produceBlocks(blocks);
    // Staying pending keeps the host waiting, where an empty answer would complete its read with
    // zero bytes.
    if (streamLeftover.empty()) {
      return TransferAnswer::pending();
    }
  }
  // A transfer shorter than the blocks leaves the rest for the next one, as
  // the FX3's DMA buffers do.
  const std::size_t count = std::min(length, streamLeftover.size());
  std::copy_n(streamLeftover.begin(), count, data);
  streamLeftover.erase(streamLeftover.begin(), streamLeftover.begin() + static_cast<std::ptrdiff_t>(count));
  return TransferAnswer::done(count);
}

}  // namespace sim::usb
