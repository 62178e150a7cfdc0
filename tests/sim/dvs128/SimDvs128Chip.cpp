/*
 * Plays a chip behind an FPGA module: it decodes the host's packets, keeps registers, killed
 * pixels and filter counters, and answers with packets of its own. onPacket holds the lock for the
 * whole packet and picks a handler by format and extension. The word handlers rely on that lock
 * and queue their answers, which flush sends before onPacket returns. The getters take the same
 * lock and return copies, so tests can look while packets arrive. Earlier packets matter: pixel
 * resets give events only after the release action.
 */
#include "sim/dvs128/SimDvs128Chip.h"

#include <algorithm>

#include "sim/SimBits.h"
#include "sim/SimModules.h"

namespace sim::dvs128 {

namespace {

// Header extensions of module 2's 32-bit-event packets.
constexpr std::uint8_t ActionExtension = 0;
constexpr std::uint8_t PixelExtension = 1;  // also the filter values sent back
constexpr std::uint8_t RegisterWriteExtension = 3;
constexpr std::uint8_t RegisterReadExtension = 4;
constexpr std::uint8_t RegisterValueExtension = 8;

constexpr std::uint16_t DvsResetRelease = 3;
constexpr std::uint8_t DestinationRegister = 0;

constexpr auto bits = &bitsOf<>;

// The caller makes sure that count bytes exist from at on; the bytes 01 02 give 0x0201.
std::uint64_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t b = 0; b < count; ++b) word |= std::uint64_t{bytes[at + b]} << (8 * b);
  return word;
}

// Splits the words into packets of at most 256 payload bytes without cutting a word: 32 words of 8
// bytes, 42 of 6 (252 bytes) or 64 of 4. No words means no packet, and clearing the list keeps the
// next flush from sending them again.
template <class Word>
void sendWords(SimFpga& fpga, std::vector<Word>& words, std::uint8_t format, std::uint8_t extension,
               std::size_t wordBytes) {
  const std::size_t perPacket = 256 / wordBytes;
  for (std::size_t start = 0; start < words.size(); start += perPacket) {
    SimPacket packet{SimDvs128Chip::ModuleId, format, extension, {}};
    for (std::size_t i = start; i < std::min(words.size(), start + perPacket); ++i) {
      for (std::size_t b = 0; b < wordBytes; ++b) {
        packet.payload.push_back(static_cast<std::uint8_t>(std::uint64_t{words[i]} >> (8 * b)));
      }
    }
    fpga.sendToHostLocked(packet);
  }
  words.clear();
}

}  // namespace

void SimDvs128Chip::onPacket(const SimPacket& packet, SimFpga& fpga) {
  std::lock_guard lock(mutex);
  const auto& payload = packet.payload;
  if (packetLog.size() == PacketLogLimit) packetLog.pop_front();
  packetLog.push_back(packet);
  switch (packet.format) {
    case Route:
      ++routeCount;
      break;
    case Config:
      // Each four bytes are a register address and its value; leftover bytes that do not fill a
      // pair are ignored, as in the word loops below.
      for (std::size_t at = 0; at + 4 <= payload.size(); at += 4) {
        configRegisters[le16(payload, at)] = le16(payload, at + 2);
      }
      break;
    case Ev32:
      if (packet.extension == ActionExtension && payload.size() >= 2) {
        const std::uint16_t code = le16(payload, 0);
        actionLog.push(code);
        // Nothing sets this back, so one release holds for the life of the chip.
        if (code == DvsResetRelease) sensorReleased = true;
      } else if (packet.extension == PixelExtension) {
        for (std::size_t at = 0; at + 6 <= payload.size(); at += 6)
          pixelOrFilterWord(littleEndian(payload, at, 6));
      } else if (packet.extension == RegisterWriteExtension) {
        for (std::size_t at = 0; at + 4 <= payload.size(); at += 4) registerWriteWord(le32(payload, at));
      } else if (packet.extension == RegisterReadExtension) {
        for (std::size_t at = 0; at + 2 <= payload.size(); at += 2) registerReadWord(le16(payload, at));
      }
      break;
    default:
      break;
  }
  flush(fpga);
}

// Bit 41 is set for both heads this chip knows, 2 and 3. Words without it are returned unchanged
// and do not count as input words.
void SimDvs128Chip::pixelOrFilterWord(std::uint64_t word) {
  if (bits(word, 41, 1) == 0) {
    // Not a pixel or filter word of this chip (their head is 2 or 3): the
    // FPGA passes it back as it came.
    passedBack.push_back(word);
    return;
  }
  ++wordCount;
  // Low bits 0x185 are y 3 and x 5, since 0x185 is 3 * 128 + 5.
  const Pixel pixel{static_cast<std::uint8_t>(bits(word, 7, 7)), static_cast<std::uint8_t>(bits(word, 0, 7))};
  const std::uint64_t pixelBits = bits(word, 0, 14);
  switch (bits(word, 40, 2)) {
    case 2:
      // Bit 14 tells a kill (0) from a reset (1). A killed pixel stays killed, and a reset before
      // the release is dropped without an answer.
      if (bits(word, 14, 1) == 0) {
        killed.insert(pixel);
      } else if (sensorReleased && !killed.count(pixel)) {
        // A reset pixel fires once: an on event of the destination's layer.
        const std::uint64_t layer =
            registers.count(DestinationRegister) ? registers[DestinationRegister] & 0xF : 0;
        // The upper 32 bits number the events from 1: the first one, for y 3 and x 5 on layer 0,
        // is 0x100004185.
        sensorOutput.push_back(pixelBits | std::uint64_t{1} << 14 | layer << 24 |
                               std::uint64_t{++sensorEvents} << 32);
      }
      break;
    case 3: {
      // Reading a pixel that was never written also creates its entry, with both counters 0, so
      // filterCounters then lists it.
      auto& counter = counters[pixel];
      if (bits(word, 33, 1) != 0) {
        // The old value moves to second: writing 5 and then 9 leaves {9, 5}.
        counter = {static_cast<std::uint16_t>(bits(word, 15, 16)), counter.first};
      } else {
        // A read gives two words, the current counter first and then the previous one, marked by
        // bit 31.
        const std::uint64_t filterValue = std::uint64_t{7} << 38 | pixelBits;
        filterOutput.push_back(filterValue | std::uint64_t{counter.first} << 15);
        filterOutput.push_back(filterValue | std::uint64_t{counter.second} << 15 | std::uint64_t{1} << 31);
      }
      break;
    }
    default:
      break;
  }
}

void SimDvs128Chip::registerWriteWord(std::uint32_t word) {
  ++wordCount;
  registers[static_cast<std::uint8_t>(bits(word, 16, 6))] = static_cast<std::uint8_t>(bits(word, 0, 8));
}

void SimDvs128Chip::registerReadWord(std::uint16_t word) {
  ++wordCount;
  const auto index = static_cast<std::uint8_t>(bits(word, 0, 6));
  // A register never written reads as 0, and the count check keeps the read from adding it to the
  // register file. Index 5 holding 0x2A is answered as 0x0005002A.
  const std::uint32_t value = registers.count(index) ? registers[index] : 0;
  registerOutput.push_back(std::uint32_t{index} << 16 | value);
}

// Answers leave grouped by kind, so those to a packet mixing resets, filter reads and foreign
// words do not keep the order of its words.
void SimDvs128Chip::flush(SimFpga& fpga) {
  sendWords(fpga, sensorOutput, Raw, 0, 8);
  sendWords(fpga, filterOutput, Ev32, PixelExtension, 6);
  sendWords(fpga, passedBack, Ev32, PixelExtension, 6);
  sendWords(fpga, registerOutput, Ev32, RegisterValueExtension, 4);
}

std::vector<SimPacket> SimDvs128Chip::packets() const {
  std::lock_guard lock(mutex);
  return {packetLog.begin(), packetLog.end()};
}

std::map<std::uint8_t, std::uint8_t> SimDvs128Chip::registerFile() const {
  std::lock_guard lock(mutex);
  return registers;
}

std::map<std::uint16_t, std::uint16_t> SimDvs128Chip::moduleRegisters() const {
  std::lock_guard lock(mutex);
  return configRegisters;
}

std::vector<std::uint16_t> SimDvs128Chip::actions() const {
  std::lock_guard lock(mutex);
  return actionLog.latest();
}

std::set<SimDvs128Chip::Pixel> SimDvs128Chip::killedPixels() const {
  std::lock_guard lock(mutex);
  return killed;
}

std::map<SimDvs128Chip::Pixel, std::uint16_t> SimDvs128Chip::filterCounters() const {
  std::lock_guard lock(mutex);
  std::map<Pixel, std::uint16_t> current;
  // Only the current counter is shown; the previous one reaches the host through a filter read.
  for (const auto& [pixel, counter] : counters) current[pixel] = counter.first;
  return current;
}

std::size_t SimDvs128Chip::inputWordCount() const {
  std::lock_guard lock(mutex);
  return wordCount;
}

int SimDvs128Chip::routes() const {
  std::lock_guard lock(mutex);
  return routeCount;
}

}  // namespace sim::dvs128
