/*
 * Takes one packet at a time from the FPGA, sorts it by format and extension, and updates
 * register, memory and pixel maps or logs. Spikes and read requests queue their replies in
 * monitorWords and answers, and flush sends both queues before onPacket returns, so none wait for
 * a later packet. The private helpers rely on the lock that onPacket holds throughout. The getters
 * take the same lock and return copies, so a test can look through them while packets keep coming.
 */
#include "sim/tarsk/SimTarskChip.h"

#include "sim/SimBits.h"
#include "sim/SimModules.h"

namespace sim::tarsk {

namespace {

using sim::bitsOf;

// The little-endian word of `bytes` bytes at `at`.
std::uint64_t wordAt(const std::vector<std::uint8_t>& payload, std::size_t at, std::size_t bytes) {
  std::uint64_t word = 0;
  // Runs from the last byte down, so the first byte ends up lowest: 34 12 in hex gives 0x12, then
  // 0x1234. Testing before the decrement lets the unsigned index stop after 0.
  for (std::size_t b = bytes; b-- > 0;) word = word << 8 | payload[at + b];
  return word;
}

// Takes whole words only. Ten bytes at a width of 4 give the words at 0 and 4, and the last two
// bytes are dropped.
template <class Take>
void eachWord(const std::vector<std::uint8_t>& payload, std::size_t bytes, Take take) {
  for (std::size_t at = 0; at + bytes <= payload.size(); at += bytes) take(wordAt(payload, at, bytes));
}

// A monitor word goes out as two 32-bit halves, so 32 of them fill a packet with as many halves as
// the 64 answer words below.
constexpr std::size_t MonitorWordsPerPacket = 32;
constexpr std::size_t AnswerWordsPerPacket = 64;

}  // namespace

void SimTarskChip::onPacket(const SimPacket& packet, SimFpga& fpga) {
  std::lock_guard lock(mutex);
  switch (packet.format) {
    case Route:
      if (packet.payload.size() >= 2) routes.push(le16(packet.payload, 0));
      break;
    case Config:
      for (std::size_t at = 0; at + 4 <= packet.payload.size(); at += 4) {
        // The map keeps the last value of each address, while the log keeps repeated writes in
        // order.
        configRegisters[le16(packet.payload, at)] = le16(packet.payload, at + 2);
        configLog.push({le16(packet.payload, at), le16(packet.payload, at + 2)});
      }
      break;
    case Raw:
      // Spikes: only the words the host filled; the zero fill after the last
      // one is no spike.
      eachWord(packet.payload, 8, [this](std::uint64_t word) { spikeWord(word); });
      break;
    case Ev32:
      switch (packet.extension) {
        case ActionKind:
          if (packet.payload.size() >= 2) actionLog.push(le16(packet.payload, 0));
          break;
        case InputInterfaceKind:
          eachWord(packet.payload, 6, [this](std::uint64_t word) { inputInterfaceWord(word); });
          break;
        case RegisterWriteKind:
          eachWord(packet.payload, 4, [this](std::uint64_t word) {
            registers[{static_cast<std::uint8_t>(bitsOf(word, 22, 10)),
                       static_cast<std::uint16_t>(bitsOf(word, 16, 6))}] =
                static_cast<std::uint16_t>(bitsOf(word, 0, 16));
          });
          break;
        case RegisterReadKind:
          eachWord(packet.payload, 2, [this](std::uint64_t word) {
            const auto index = static_cast<std::uint16_t>(bitsOf(word, 0, 6));
            const auto layer = static_cast<std::uint8_t>(bitsOf(word, 6, 10));
            // Looks up with find rather than operator[], which would insert the register and so
            // raise the counts that the probe and registerFile give. A register never written
            // reads as 0.
            const auto found = registers.find({layer, index});
            const std::uint32_t data = found == registers.end() ? 0 : found->second;
            // Nine bits of data go back, though the map holds sixteen. Layer 2, index 5, value 7
            // is asked for as 0x85 and answered as 0x00850007.
            answer(RegisterValueKind,
                   (data & 0x1FF) | std::uint32_t{index} << 16 | std::uint32_t{layer} << 22);
          });
          break;
        case MemoryWriteKind:
          eachWord(packet.payload, 4, [this](std::uint64_t word) {
            memory[{static_cast<std::uint8_t>(bitsOf(word, 22, 10)),
                    static_cast<std::uint16_t>(bitsOf(word, 9, 13))}] =
                static_cast<std::uint16_t>(bitsOf(word, 0, 9));
          });
          break;
        case MemoryReadKind:
          eachWord(packet.payload, 4, [this](std::uint64_t word) {
            // A request has the address at bit 0 and the layer at bit 13, unlike a write, where
            // they start at bits 9 and 22; the answer uses the write's places.
            const auto address = static_cast<std::uint16_t>(bitsOf(word, 0, 13));
            const auto layer = static_cast<std::uint8_t>(bitsOf(word, 13, 19));
            const auto found = memory.find({layer, address});
            const std::uint32_t data = found == memory.end() ? 0 : found->second;
            // The data needs no mask, since the write case stores only nine bits. The layer is cut
            // to four.
            answer(MemoryValueKind, data | std::uint32_t{address} << 9 | (std::uint32_t{layer} & 0xF) << 22);
          });
          break;
        case ProbeReadKind:
          eachWord(packet.payload, 2, [this](std::uint64_t word) {
            // The probe of a core reads the number of registers written in
            // the layer of that number, in the probe's five bits.
            const auto core = static_cast<std::uint32_t>(bitsOf(word, 0, 4));
            std::uint32_t written = 0;
            for (const auto& [key, value] : registers) written += key.first == core ? 1 : 0;
            // The count wraps at 32, so 33 written registers read as 1. Core 2 with three
            // registers answers 3 | 2 << 5 = 67.
            answer(ProbeValueKind, (written & 0x1F) | core << 5);
          });
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // Runs for every packet, whatever its format; with both queues empty it sends nothing.
  flush(fpga);
}

// Logs the word whatever its kind, so the word count covers more than pixel kills.
void SimTarskChip::inputInterfaceWord(std::uint64_t word) {
  interfaceWords.push(word);
  // Bits 38-40 hold the kind; 7 is a sensor pixel, bit 14 set resets them all.
  if (bitsOf(word, 38, 3) == 7) {
    if (bitsOf(word, 14, 1) != 0) {
      // A reset word kills no pixel itself, even if its low bits name one.
      killedPixels.clear();
    } else {
      // Keyed by (y, x), so killing the same pixel twice counts once. y 3 and x 5 come from low
      // bits 3 * 128 + 5 = 389.
      killedPixels[{static_cast<std::uint8_t>(bitsOf(word, 7, 7)),
                    static_cast<std::uint8_t>(bitsOf(word, 0, 7))}] = true;
    }
  }
}

// Counts the spike before the layer check, so spikesTaken includes those that get no answer.
void SimTarskChip::spikeWord(std::uint64_t word) {
  ++spikes;
  // The chip answers a spike with a monitor spike of the same layer, feature,
  // position and time: x bits 0-6, y 7-13, feature 14-23, layer 24-31 in, and
  // x 0-5, y 7-12, feature 14-23, layer (kind) 24-27, time 32-63 out.
  const std::uint64_t x = bitsOf(word, 0, 6);
  const std::uint64_t y = bitsOf(word, 7, 6);
  const std::uint64_t feature = bitsOf(word, 14, 10);
  const std::uint64_t layer = bitsOf(word, 24, 8);
  if (layer > 8) return;  // not a layer that spikes on the monitor
  // Shifting down and up again clears the low half and leaves the time in place. x 1, y 2, feature
  // 3, layer 4 give a low half of 0x0400C101.
  monitorWords.push_back(x | y << 7 | feature << 14 | layer << 24 | (word >> 32) << 32);
}

void SimTarskChip::answer(AnswerKind kind, std::uint32_t word) { answers[kind].push_back(word); }

// Cuts each queue into packets, the last one holding the rest: 70 monitor words go out as 32, 32
// and 6. Monitor spikes go first, then answers in rising order of kind, as the map sorts them. The
// caller holds the chip's lock.
void SimTarskChip::flush(SimFpga& fpga) {
  for (std::size_t start = 0; start < monitorWords.size(); start += MonitorWordsPerPacket) {
    SimPacket packet{ModuleId, Raw, 0, {}};
    for (std::size_t i = start; i < monitorWords.size() && i < start + MonitorWordsPerPacket; ++i) {
      putLe32(packet.payload, static_cast<std::uint32_t>(monitorWords[i]));
      putLe32(packet.payload, static_cast<std::uint32_t>(monitorWords[i] >> 32));
    }
    fpga.sendToHostLocked(packet);
  }
  // Without this the same spikes would go out again with the next packet.
  monitorWords.clear();
  for (auto& [kind, words] : answers) {
    for (std::size_t start = 0; start < words.size(); start += AnswerWordsPerPacket) {
      SimPacket packet{ModuleId, Ev32, kind, {}};
      for (std::size_t i = start; i < words.size() && i < start + AnswerWordsPerPacket; ++i) {
        putLe32(packet.payload, words[i]);
      }
      fpga.sendToHostLocked(packet);
    }
  }
  answers.clear();
}

std::map<SimTarskChip::LayerIndex, std::uint16_t> SimTarskChip::registerFile() const {
  std::lock_guard lock(mutex);
  return registers;
}

std::map<SimTarskChip::LayerIndex, std::uint16_t> SimTarskChip::memoryFile() const {
  std::lock_guard lock(mutex);
  return memory;
}

std::map<std::uint16_t, std::uint16_t> SimTarskChip::moduleRegisters() const {
  std::lock_guard lock(mutex);
  return configRegisters;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> SimTarskChip::configWrites() const {
  std::lock_guard lock(mutex);
  return configLog.latest();
}

std::vector<std::uint16_t> SimTarskChip::actions() const {
  std::lock_guard lock(mutex);
  return actionLog.latest();
}

std::vector<std::uint16_t> SimTarskChip::routeWords() const {
  std::lock_guard lock(mutex);
  return routes.latest();
}

// Counts all words taken, also those the log has since dropped, so it can exceed the size of
// inputInterfaceWords.
std::size_t SimTarskChip::inputInterfaceWordCount() const {
  std::lock_guard lock(mutex);
  return static_cast<std::size_t>(interfaceWords.count());
}

std::vector<std::uint64_t> SimTarskChip::inputInterfaceWords() const {
  std::lock_guard lock(mutex);
  return interfaceWords.latest();
}

// Counts distinct pixels killed since the last reset word.
std::size_t SimTarskChip::killedPixelCount() const {
  std::lock_guard lock(mutex);
  return killedPixels.size();
}

std::size_t SimTarskChip::spikesTaken() const {
  std::lock_guard lock(mutex);
  return spikes;
}

}  // namespace sim::tarsk
