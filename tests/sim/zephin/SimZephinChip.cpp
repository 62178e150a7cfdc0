/*
 * Models the chip as maps of words that packets read and change. onPacket() sorts packets by
 * format into configuration, spikes, actions and SPI link commands, and hands replies to the FPGA
 * within the same call. It holds the mutex throughout, so the private functions rely on that lock
 * and take none, while the public ones lock for themselves. answering() gates what is sent, not
 * what is taken in: a silent, reset or unpowered chip still stores writes and counts spikes.
 * Nothing is sent until the host has written 3 to configuration word 82.
 */
#include "sim/zephin/SimZephinChip.h"

namespace sim::zephin {

namespace {

// Written from the chip's and the module's tables, not from the host's code.
constexpr std::uint16_t LinkSpiBridge = 0;
constexpr std::uint16_t LinkReadout = 2;
constexpr std::uint16_t LinkMemoryReadout = 4;
constexpr std::uint16_t LinkRawSpi = 256;
// Marks the long form of a link command, in which a 32-bit start, a 32-bit count and a second
// instruction follow; link() unpacks it.
constexpr std::uint16_t AddressSetup = 0xC20A;
constexpr std::uint16_t PowerConfig = 82;
constexpr std::uint16_t PoweredOn = 3;
constexpr std::uint16_t ReadoutAddressLow = 112;
constexpr std::uint16_t ReadoutEnable = 132;
constexpr std::uint16_t TimestampLow = 144;
constexpr std::uint16_t TimestampHigh = 145;
constexpr std::uint16_t TimestampLoad = 146;
constexpr std::uint32_t InputWeightBase = 256;
constexpr std::uint32_t VmemBase = 34264;
constexpr std::uint8_t NetworkSizeRegister = 2;
constexpr std::uint8_t VersionRegister = 0;

// The readers index with at(), so a payload that is too short throws std::out_of_range instead of
// being read past its end.
std::uint16_t littleU16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint16_t bigU16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) << 8 | bytes.at(at + 1));
}

std::uint32_t bigU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) << 24 | static_cast<std::uint32_t>(bytes.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

void putBigU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

void appendBigU16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendBigU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  appendBigU16(bytes, static_cast<std::uint16_t>(value >> 16));
  appendBigU16(bytes, static_cast<std::uint16_t>(value));
}

// The payload must already have its four header bytes. The link type goes into bytes 2 and 3 low
// byte first, unlike the big-endian words behind them: type 256 becomes 00 01.
SimPacket linkPacket(std::uint16_t linkType, std::vector<std::uint8_t> payload) {
  payload.at(2) = static_cast<std::uint8_t>(linkType);
  payload.at(3) = static_cast<std::uint8_t>(linkType >> 8);
  return SimPacket{SimZephinChip::ModuleId, Ev32, 14, std::move(payload)};
}

}  // namespace

void SimZephinChip::onPacket(const SimPacket& packet, SimFpga& fpga) {
  std::lock_guard lock(mutex);
  switch (packet.format) {
    case Config:
      configure(packet.payload);
      break;
    case Raw:
      spikes(packet.payload, fpga);
      break;
    case Ev32:
      // Ev32 packets carry two things: extension 14 marks a link command, and with other
      // extensions the first two bytes are an action code.
      if (packet.extension == 14) {
        link(packet.payload, fpga);
      } else if (packet.payload.size() >= 2) {
        action(littleU16(packet.payload, 0), fpga);
      }
      break;
    default:
      break;
  }
}

void SimZephinChip::configure(const std::vector<std::uint8_t>& payload) {
  for (std::size_t at = 0; at + 4 <= payload.size(); at += 4) {
    const std::uint16_t address = littleU16(payload, at);
    moduleConfig[address] = littleU16(payload, at + 2);
    // The value written here is not used; the write itself latches the two halves as they stand,
    // so they must be written first. Low 0x5678 and high 0x0001 give 0x00015678.
    if (address == TimestampLoad) {
      lastTimestamp = config(TimestampLow) | static_cast<std::uint32_t>(config(TimestampHigh)) << 16;
    }
  }
}

void SimZephinChip::action(std::uint16_t code, SimFpga& fpga) {
  actionLog.push(code);
  if (code == 0) reset = false;
  if (code == 1) reset = true;
  // A request that comes while the chip can't answer is logged but leaves the spike counts alone,
  // so they go into the next record sent.
  if (code == 2 && answering()) {
    sendReadout(fpga);
    sendMemoryReadout(fpga);
  }
}

bool SimZephinChip::answering() const { return !silent && !reset && config(PowerConfig) == PoweredOn; }

std::uint16_t SimZephinChip::config(std::uint16_t address) const {
  // Looked up with find, as operator[] would create the word and make moduleConfiguration() show
  // one the host never wrote.
  const auto found = moduleConfig.find(address);
  return found == moduleConfig.end() ? 0 : found->second;
}

// Each input spike on channel c adds the input weights of row c to the
// membrane potentials of the expansion neurons, and counts one spike of
// readout neuron c modulo the readout count; the chip reports that spike at
// once with the input's timestamp.
void SimZephinChip::spikes(const std::vector<std::uint8_t>& payload, SimFpga& fpga) {
  const std::uint32_t size = registers.count(NetworkSizeRegister) ? registers[NetworkSizeRegister] : 0;
  // Both fields hold the count minus one, so there are 1 to 1024 expansion neurons and 1 to 8
  // readouts. 0x300000F0 gives 16 and 4; an unwritten register gives 1 and 1.
  const std::uint32_t expansion = ((size >> 4) & 0x3FF) + 1;
  const std::uint32_t readouts = ((size >> 28) & 0x7) + 1;
  readoutSpikeCounts.resize(8, 0);
  // A spike takes eight bytes: the channel in byte 0 and a little-endian timestamp in bytes 4 to
  // 7. An incomplete one at the end is ignored.
  for (std::size_t at = 0; at + 8 <= payload.size(); at += 8) {
    const std::uint8_t channel = payload[at];
    const std::uint32_t timestamp = static_cast<std::uint32_t>(payload[at + 4]) | payload[at + 5] << 8 |
                                    payload[at + 6] << 16 | static_cast<std::uint32_t>(payload[at + 7]) << 24;
    spikeLog.push({channel, timestamp});
    lastTimestamp = timestamp;
    for (std::uint32_t e = 0; e < expansion; ++e) {
      // With 16 expansion neurons, the weight from channel 2 to neuron 3 is at 256 + 2 * 16 + 3 =
      // 291. Its low byte is signed, so 0xFF means -1.
      const auto weight =
          static_cast<std::int8_t>(readWord(InputWeightBase + channel * expansion + e) & 0xFF);
      const auto potential = static_cast<std::int16_t>(readWord(VmemBase + e) & 0xFFFF);
      // The sum is kept to 16 bits without sign extension: 0 plus -1 is stored as 0xFFFF, which
      // the next spike reads back as -1.
      writeWord(VmemBase + e, static_cast<std::uint16_t>(potential + weight));
    }
    const std::uint8_t readout = static_cast<std::uint8_t>(channel % readouts);
    ++readoutSpikeCounts[readout];
    if (answering()) {
      // The reported spike has the same eight-byte layout as an input spike, with the readout
      // neuron in place of the channel.
      std::vector<std::uint8_t> word{readout, 0, 0, 0};
      for (int k = 0; k < 4; ++k) word.push_back(static_cast<std::uint8_t>(timestamp >> (8 * k)));
      fpga.sendToHostLocked(SimPacket{ModuleId, Raw, 0, word});
    }
  }
}

void SimZephinChip::link(const std::vector<std::uint8_t>& payload, SimFpga& fpga) {
  if (payload.size() < 6) return;
  const std::uint16_t linkType = littleU16(payload, 2);
  if (linkType == LinkRawSpi) {
    // Raw bytes are kept without the header; they are not decoded, counted as a command or
    // answered.
    rawSpi.append(payload.begin() + 4, payload.end());
    return;
  }
  ++commands;
  std::uint16_t instruction = bigU16(payload, 4);
  std::uint32_t start = instruction & 0xFF;
  // Bit 15 means write, bit 14 a burst whose length is in bits 8 to 12, and the low byte is the
  // first register. 0xC302 writes three words from register 2.
  std::uint32_t count = (instruction & 0x4000) ? (instruction >> 8) & 0x1F : 1;
  std::size_t first = 6;
  // Has to be tested before the normal decoding is used, which would take 0xC20A for a write of
  // two words from register 10. The 32-bit start is what lets a command reach memory at 256 and
  // up; of the second instruction only the write bit counts.
  if (instruction == AddressSetup) {
    start = bigU32(payload, 6);
    count = bigU32(payload, 10);
    instruction = bigU16(payload, 14);
    first = 16;
  }
  const bool write = instruction & 0x8000;
  // The reply starts as a copy of the command, so a write is echoed back and a read fills its
  // words in place.
  std::vector<std::uint8_t> reply = payload;
  // The payload also bounds the count, so a read must bring four bytes of room per word. A
  // short-form burst of 3 in a 14-byte payload handles only two words.
  for (std::uint32_t i = 0; i < count && first + 4 * i + 4 <= payload.size(); ++i) {
    if (write) {
      writeWord(start + i, bigU32(payload, first + 4 * i));
    } else {
      putBigU32(reply, first + 4 * i, readWord(start + i));
    }
  }
  // Writes have taken effect by now, so a missing reply doesn't mean that the command was lost.
  if (!answering()) return;
  if (repliesToDrop > 0 && linkType != 257 && linkType != 258) {
    --repliesToDrop;
    return;
  }
  fpga.sendToHostLocked(linkPacket(linkType, reply));
}

std::uint32_t SimZephinChip::readWord(std::uint32_t address) const {
  if (address < 256) {
    // A write to the version register is stored and shows in registerFile(), but reads keep
    // returning versionWord.
    if (address == VersionRegister) return versionWord;
    const auto found = registers.find(static_cast<std::uint8_t>(address));
    return found == registers.end() ? 0 : found->second;
  }
  const auto found = memory.find(address);
  return found == memory.end() ? 0 : found->second;
}

void SimZephinChip::writeWord(std::uint32_t address, std::uint32_t value) {
  if (address < 256) {
    registers[static_cast<std::uint8_t>(address)] = value;
  } else {
    memory[address] = value;
  }
}

// The readout record: the last timestamp and the spike count of each readout
// neuron since the previous record.
void SimZephinChip::sendReadout(SimFpga& fpga) {
  std::vector<std::uint8_t> payload{0, 0, 0, 0};
  appendBigU32(payload, lastTimestamp);
  appendBigU16(payload, 0);
  readoutSpikeCounts.resize(8, 0);
  // All eight counts are sent, however many readouts are configured, so the record is always 26
  // bytes long. Clearing them here starts the next interval.
  for (auto& count : readoutSpikeCounts) {
    appendBigU16(payload, static_cast<std::uint16_t>(count));
    count = 0;
  }
  fpga.sendToHostLocked(linkPacket(LinkReadout, payload));
}

// Every enabled read-out range, one packet per range, its words in order.
void SimZephinChip::sendMemoryReadout(SimFpga& fpga) {
  const std::uint16_t enabled = config(ReadoutEnable);
  for (std::uint16_t range = 0; range < 5; ++range) {
    if (!(enabled & (1u << range))) continue;
    // Each range has four configuration words, of which the first three are the address's low
    // half, its high half and the length. Range 2 starts at word 120.
    const auto base = static_cast<std::uint16_t>(ReadoutAddressLow + 4 * range);
    const std::uint32_t address = config(base) | static_cast<std::uint32_t>(config(base + 1)) << 16;
    const std::uint16_t length = config(base + 2);
    std::vector<std::uint8_t> payload{0, 0, 0, 0, 0, 0};
    // The 256-byte cap allows 62 words after the six leading bytes, 254 bytes in all; a longer
    // range is cut there. An enabled range of length 0 still sends its six bytes.
    for (std::uint16_t k = 0; k < length && payload.size() + 4 <= 256; ++k) {
      appendBigU32(payload, readWord(address + k));
    }
    fpga.sendToHostLocked(linkPacket(LinkMemoryReadout, payload));
  }
}

// Returns a copy, so a test can go through it while further packets change the chip.
std::map<std::uint8_t, std::uint32_t> SimZephinChip::registerFile() const {
  std::lock_guard lock(mutex);
  return registers;
}

std::map<std::uint32_t, std::uint32_t> SimZephinChip::memoryFile() const {
  std::lock_guard lock(mutex);
  return memory;
}

std::map<std::uint16_t, std::uint16_t> SimZephinChip::moduleConfiguration() const {
  std::lock_guard lock(mutex);
  return moduleConfig;
}

std::vector<std::uint16_t> SimZephinChip::actions() const {
  std::lock_guard lock(mutex);
  return actionLog.latest();
}

std::vector<std::pair<std::uint8_t, std::uint32_t>> SimZephinChip::inputSpikes() const {
  std::lock_guard lock(mutex);
  return spikeLog.latest();
}

std::uint64_t SimZephinChip::inputSpikeCount() const {
  std::lock_guard lock(mutex);
  return spikeLog.count();
}

std::vector<std::uint8_t> SimZephinChip::rawSpiBytes() const {
  std::lock_guard lock(mutex);
  return rawSpi.latest();
}

std::size_t SimZephinChip::commandCount() const {
  std::lock_guard lock(mutex);
  return commands;
}

bool SimZephinChip::inReset() const {
  std::lock_guard lock(mutex);
  return reset;
}

void SimZephinChip::setSilent(bool value) {
  std::lock_guard lock(mutex);
  silent = value;
}

void SimZephinChip::dropNextReplies(int count) {
  std::lock_guard lock(mutex);
  // Replaces what was left of an earlier call. Replies that answering() already holds back don't
  // use it up.
  repliesToDrop = count;
}

void SimZephinChip::setVersionWord(std::uint32_t word) {
  std::lock_guard lock(mutex);
  versionWord = word;
}

}  // namespace sim::zephin
