/*
 * Answers the host's USB transfers from announced state: a control record says what is coming, and
 * a bulk transfer that doesn't fit it stalls. A pipe record sets a byte count that a single bulk
 * transfer uses up, passing blocks to or from the simulated FPGA. A configuration record sets a
 * count that bulk writes may draw down in several pieces. The readers take modelMutex and return
 * copies.
 */
#include "sim/usb/SimOpalKelly.h"

#include <algorithm>

namespace sim::usb {

namespace {

constexpr std::size_t PipeRecordBytes = 32;
constexpr std::size_t ConfigurationRecordBytes = 4096;
constexpr std::uint32_t ConfigurationMagic = 0xBE097C3D;

void putWords(const std::array<std::uint32_t, 32>& words, std::uint8_t* out) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (int b = 0; b < 4; ++b) {
      // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
      out[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
  }
}

}  // namespace

SimOpalKelly::SimOpalKelly(std::string serialNumber)
    : SimUsbDevice(Vendor, Product, std::move(serialNumber)) {
  // The callback holds this, so the object must stay at its address while simFpga can call it.
  simFpga.setChangeNotice([this] { notifyChange(); });
}

SimOpalKelly::SimOpalKelly(std::string serialNumber, std::uint16_t productId, std::uint32_t fpgaBufferWords)
    : SimUsbDevice(Vendor, productId, std::move(serialNumber)), simFpga(fpgaBufferWords) {
  simFpga.setChangeNotice([this] { notifyChange(); });
}

std::array<std::uint32_t, 32> SimOpalKelly::wireIns() const {
  std::lock_guard lock(modelMutex);
  return wireInWords;
}

void SimOpalKelly::setWireOut(int index, std::uint32_t value) {
  std::lock_guard lock(modelMutex);
  // Index 32 is word 0 and 63 is word 31. A lower index turns into a huge size_t, so at() throws
  // for it just as for 64.
  wireOutWords.at(static_cast<std::size_t>(index - 32)) = value;
}

std::vector<std::vector<std::uint8_t>> SimOpalKelly::pipeSetupRecords() const {
  std::lock_guard lock(modelMutex);
  return pipeRecords.latest();
}

std::vector<std::vector<std::uint8_t>> SimOpalKelly::configurationRecords() const {
  std::lock_guard lock(modelMutex);
  return configRecords.latest();
}

std::vector<std::uint8_t> SimOpalKelly::bitstream() const {
  std::lock_guard lock(modelMutex);
  return configurationBytes;
}

bool SimOpalKelly::configured() const {
  std::lock_guard lock(modelMutex);
  // A zero count alone proves nothing, as it is also zero before the first record.
  return announced && bitstreamLeft == 0;
}

TransferAnswer SimOpalKelly::control(const ControlSetup& setup, const std::uint8_t* dataOut,
                                     std::uint8_t* dataIn) {
  // 0x40 is a vendor request to the device, 0xC0 one that reads from it.
  const bool out = setup.requestType == 0x40;
  const bool in = setup.requestType == 0xC0;
  if (out && setup.request == 0xC2 && setup.length == 128) {
    for (std::size_t i = 0; i < wireInWords.size(); ++i) {
      wireInWords[i] = readLe32(dataOut + 4 * i);
    }
    return TransferAnswer::done(128);
  }
  if (in && setup.request == 0xC3 && setup.length == 128) {
    putWords(wireOutWords, dataIn);
    return TransferAnswer::done(128);
  }
  if (out && setup.request == 0xC6) {
    return pipeSetup(setup, dataOut);
  }
  if (out && setup.request == 0xC0 && setup.value == 1) {
    return configurationSetup(setup, dataOut);
  }
  return TransferAnswer::stall();
}

TransferAnswer SimOpalKelly::pipeSetup(const ControlSetup& setup, const std::uint8_t* record) {
  if (setup.length != PipeRecordBytes || setup.value > 1) {
    return TransferAnswer::stall();
  }
  pipeRecords.push({record, record + PipeRecordBytes});
  // The length is 16 bits wide, so bytes 00 04 announce 1024. A new record replaces a count not
  // yet used.
  const PipeTransfer announcedTransfer{readLe16(record), record[14]};
  if (setup.value == 0) {
    pipeIn = announcedTransfer;
  } else {
    pipeOut = announcedTransfer;
  }
  return TransferAnswer::done(PipeRecordBytes);
}

TransferAnswer SimOpalKelly::configurationSetup(const ControlSetup& setup, const std::uint8_t* record) {
  if (setup.length != ConfigurationRecordBytes || readLe32(record) != ConfigurationMagic) {
    return TransferAnswer::stall();
  }
  configRecords.push({record, record + ConfigurationRecordBytes});
  // bulkOut counts this down to zero. Clearing the bytes with it makes a repeated record start the
  // bitstream afresh.
  bitstreamLeft = readLe32(record + 8);
  configurationBytes.clear();
  announced = true;
  return TransferAnswer::done(ConfigurationRecordBytes);
}

TransferAnswer SimOpalKelly::bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length) {
  if (endpoint == 0x01) {
    // Stalling on an overrun keeps the subtraction below from wrapping: with 1000 bytes announced,
    // 600 then 400 completes, while 600 then 500 stalls and leaves 400 due.
    if (!announced || length > bitstreamLeft) {
      return TransferAnswer::stall();
    }
    configurationBytes.insert(configurationBytes.end(), data, data + length);
    bitstreamLeft -= static_cast<std::uint32_t>(length);
    return TransferAnswer::done(length);
  }
  if (endpoint == 0x02) {
    if (length != pipeIn.remaining || length % SimFpga::BlockBytes != 0) {
      return TransferAnswer::stall();
    }
    // Another non-empty write now stalls until a new record comes.
    pipeIn.remaining = 0;
    simFpga.receivePipeChunk(std::vector<std::uint8_t>(data, data + length));
    return TransferAnswer::done(length);
  }
  return TransferAnswer::stall();
}

TransferAnswer SimOpalKelly::bulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int) {
  if (endpoint != 0x82 || length != pipeOut.remaining || length % SimFpga::BlockBytes != 0) {
    return TransferAnswer::stall();
  }
  // A block pipe delivers exactly the length it announced, at once: the FPGA
  // fills it with idle blocks when it has less to say. The blocks are written
  // straight into the transfer, so that a host polling an idle pipe every
  // millisecond costs the simulator little. A silent FPGA leaves the read
  // waiting for its time-out.
  if (simFpga.produceBlocksInto(data, length / SimFpga::BlockBytes, true) == 0) {
    return TransferAnswer::pending();
  }
  // Cleared only after blocks were delivered, so a pending read keeps its announcement and can be
  // tried again.
  pipeOut.remaining = 0;
  return TransferAnswer::done(length);
}

}  // namespace sim::usb
