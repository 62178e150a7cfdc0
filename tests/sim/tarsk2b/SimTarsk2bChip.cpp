/*
 * Simulates the chip at the level of its input word stream: packets are cut into words, words set
 * up commands, pointers and selections, and data words then store or read state. Results collect
 * in output and leave in packets at the end of the same onPacket call. Commands, pointers and
 * selections persist between words and packets, so word order decides what a data word means. One
 * lock covers onPacket and the accessors, which return copies; the private helpers expect it to be
 * held already.
 */
#include "sim/tarsk2b/SimTarsk2bChip.h"

#include "sim/SimBits.h"
#include "sim/SimModules.h"

namespace sim::tarsk2b {

namespace {

// Word kinds, bits 17-19 of an input-interface word.
enum Kind : std::uint32_t {
  Data = 0,
  PointerKind = 1,
  CommandKind = 2,
  SyncData = 4,
  MemoryAddress = 5,
  Select = 6
};

// Output word kinds, bits 22-25.
constexpr std::uint32_t DvsKind = 10;
constexpr std::uint32_t NeuronKind = 13;
constexpr std::uint32_t BiasKind = 14;
constexpr std::uint32_t WeightOrAnswerKind = 15;
// Sets register and memory answers apart from weight reads, which share kind 15 but use only bits
// 0 to 16 below it.
constexpr std::uint32_t AnswerFlag = 1u << 21;

constexpr std::uint8_t SensorLayer = 13;
constexpr std::uint8_t ReadoutLayer = 12;
constexpr std::uint8_t ReadoutConfigurationIndex = 14;
constexpr std::uint8_t ReadBackBits = 0xC0;

constexpr auto bits = &bitsOf<std::uint32_t>;

}  // namespace

void SimTarsk2bChip::onPacket(const SimPacket& packet, SimFpga& fpga) {
  std::lock_guard lock(mutex);
  switch (packet.format) {
    case Route:
      ++routeCount;
      break;
    case Config:
      for (std::size_t at = 0; at + 4 <= packet.payload.size(); at += 4) {
        configRegisters[le16(packet.payload, at)] = le16(packet.payload, at + 2);
      }
      break;
    case Ev32:
      if (packet.extension == 15) {
        for (std::size_t at = 0; at + 3 <= packet.payload.size(); at += 3) {
          takeWord(packet.payload[at] | packet.payload[at + 1] << 8 | packet.payload[at + 2] << 16);
        }
      } else if (packet.payload.size() >= 2) {
        action(le16(packet.payload, 0));
      }
      break;
    default:
      break;
  }
  flush(fpga);
}

void SimTarsk2bChip::takeWord(std::uint32_t word) {
  ++wordCount;
  if (words.size() < MaxLoggedWords) words.push_back(word);
  const std::uint32_t kind = bits(word, 17, 3);
  // A register select without data was a read; it is answered once the next
  // word shows that no data follows.
  if (registerSelected && kind != SyncData) {
    finishRegisterRead();
  }
  switch (kind) {
    case CommandKind:
      commandWord(word);
      break;
    case PointerKind:
      pointerWord(word);
      break;
    case Data:
      dataWord(word);
      break;
    case Select:
      selectWord(word);
      break;
    case MemoryAddress:
      memoryAddressWord(word);
      break;
    case SyncData:
      syncDataWord(word);
      break;
    default:
      break;  // lock control and reserved words change nothing here
  }
}

// Decodes layer and operation for the data words that follow. For CNN layers an even operation
// writes and an odd one reads: 0 and 1 address neurons, 4 and 5 weights, the rest biases.
// Operation 5 thus gives 5 / 2 = 2, a weight read. The pointer is kept from earlier commands.
void SimTarsk2bChip::commandWord(std::uint32_t word) {
  const std::uint32_t code = bits(word, 6, 4);
  const std::uint32_t operation = bits(word, 3, 3);
  commandLayer = static_cast<std::uint8_t>(code);
  commandWrites = operation % 2 == 0;
  routerLayer = 0;
  routerFeature = 0;
  switch (code) {
    case 12:
      command = Command::Router;
      break;
    case 14:
      command = Command::Sensor;
      break;
    case 10:
      if (variant == Variant::Tarsk2b) {
        command = Command::Filter;
        // The filter has its own rule: operation 1 writes, though it is odd.
        commandWrites = operation == 1;
        break;
      }
      [[fallthrough]];
    default:
      command = operation / 2 == 0 ? Command::Neuron : operation / 2 == 2 ? Command::Weight : Command::Bias;
      break;
  }
}

void SimTarsk2bChip::pointerWord(std::uint32_t word) {
  if (command == Command::Router) {
    routerLayer = static_cast<std::uint8_t>(bits(word, 10, 4));
    routerFeature = static_cast<std::uint16_t>(bits(word, 0, 10));
  } else {
    pointer = bits(word, 0, 16);
  }
}

// The pointer does not advance by itself, so a second data word acts on the same address until a
// pointer word moves it.
void SimTarsk2bChip::dataWord(std::uint32_t word) {
  const auto key = std::make_pair(commandLayer, pointer);
  switch (command) {
    case Command::Router:
      // Counts events even when nothing is emitted, since the count serves as the timestamp: after
      // two events with the DVS off, the first one emitted carries 3.
      ++eventCount;
      if (routerLayer == SensorLayer) {
        if (dvs) {
          emit(DvsKind << 22 | bits(word, 16, 1) << 14 | bits(word, 8, 7) << 7 | bits(word, 0, 7),
               eventCount);
        }
      } else if (routerLayer <= 8) {
        // Layer 2, feature 3 and data 0x85 give bits 7-12 = 1 and bits 0-5 = 5, so the word is 2
        // << 22 | 3 << 12 | 1 << 6 | 5.
        emit(std::uint32_t{routerLayer} << 22 | std::uint32_t{routerFeature} << 12 | bits(word, 7, 6) << 6 |
                 bits(word, 0, 6),
             eventCount);
      }
      break;
    case Command::Sensor:
      (bits(word, 14, 1) ? resetPixels : killedPixels)
          .emplace_back(static_cast<std::uint8_t>(bits(word, 7, 7)),
                        static_cast<std::uint8_t>(bits(word, 0, 7)));
      break;
    case Command::Filter:
      if (commandWrites) {
        filterMemory[{static_cast<std::uint8_t>(bits(pointer, 7, 7)),
                      static_cast<std::uint8_t>(bits(pointer, 0, 7))}] =
            static_cast<std::uint16_t>(bits(word, 0, 16));
      }
      break;
    case Command::Neuron:
      if (commandWrites) {
        neurons[key] = {static_cast<std::int16_t>(bits(word, 0, 16)), bits(word, 16, 1) != 0};
      } else {
        // operator[] adds an entry of value 0 without kill when the address was never written, so
        // the read answers zeros and neuronMemory() will then list the address.
        const auto [value, kill] = neurons[key];
        // Bits 0-4 of the request come back in bits 17-21, which lets the host match answers to
        // requests. The mask keeps a negative value out of the upper fields: -1 becomes 0xFFFF.
        emit(NeuronKind << 22 | bits(word, 0, 5) << 17 | std::uint32_t{kill} << 16 |
             (static_cast<std::uint32_t>(value) & 0xFFFF));
      }
      break;
    case Command::Bias: {
      // Only ten pointer bits count, so 0x405 and 0x005 reach the same bias.
      const auto biasKey = std::make_pair(commandLayer, pointer & 0x3FF);
      if (commandWrites) {
        biases[biasKey] = {static_cast<std::int16_t>(bits(word, 0, 16)), bits(word, 16, 1) != 0};
      } else {
        const auto [value, kill] = biases[biasKey];
        emit(BiasKind << 22 | bits(word, 0, 5) << 17 | std::uint32_t{kill} << 16 |
             (static_cast<std::uint32_t>(value) & 0xFFFF));
      }
      break;
    }
    case Command::Weight:
      if (commandWrites) {
        weights[key] = {static_cast<std::int8_t>(bits(word, 0, 8)), bits(word, 8, 1) != 0};
      } else {
        const auto [value, kill] = weights[key];
        emit(WeightOrAnswerKind << 22 | bits(word, 0, 8) << 9 | std::uint32_t{kill} << 8 |
             (static_cast<std::uint32_t>(value) & 0xFF));
      }
      break;
    case Command::None:
      break;
  }
}

// Only selects: bit 16 chooses memory, otherwise a register. The following words decide the rest:
// sync data writes the register, another kind reads it, and a memory waits for its address word.
void SimTarsk2bChip::selectWord(std::uint32_t word) {
  if (variant == Variant::Tarsk2 && bits(word, 15, 1) && !bits(word, 16, 1)) {
    return;  // the enable-clear word that ends a synchronous run
  }
  const auto layer = static_cast<std::uint8_t>(bits(word, 6, 4));
  const auto type = static_cast<std::uint8_t>(bits(word, 4, 2));
  if (bits(word, 16, 1)) {
    memorySelected = true;
    memoryRead = bits(word, 10, 1) != 0;
    selectedMemory = {static_cast<std::uint8_t>(bits(word, 14, 2)),
                      static_cast<std::uint8_t>(bits(word, 11, 2)), layer, type, 0};
  } else {
    registerSelected = true;
    selectedRegister = {layer, type, static_cast<std::uint8_t>(bits(word, 0, 4))};
  }
}

void SimTarsk2bChip::memoryAddressWord(std::uint32_t word) {
  if (!memorySelected) return;
  std::get<4>(selectedMemory) = static_cast<std::uint16_t>(bits(word, 0, 13));
  if (memoryRead) {
    // A read ends with its address, while a write stays selected until sync data arrives.
    memorySelected = false;
    if (readBack) {
      const auto found = memory.find(selectedMemory);
      answer(found == memory.end() ? 0 : found->second);
    }
  }
}

void SimTarsk2bChip::syncDataWord(std::uint32_t word) {
  // A pending register goes first, so a memory write selected earlier stays pending and takes the
  // next sync data word.
  if (registerSelected) {
    registerSelected = false;
    writeRegister(selectedRegister, static_cast<std::uint8_t>(bits(word, 0, 8)));
  } else if (memorySelected && !memoryRead) {
    memorySelected = false;
    memory[selectedMemory] = static_cast<std::uint16_t>(bits(word, 0, 9));
  }
}

void SimTarsk2bChip::finishRegisterRead() {
  registerSelected = false;
  if (readBack) {
    answer(registerValue(selectedRegister));
  }
}

std::uint8_t SimTarsk2bChip::registerValue(const RegisterKey& key) const {
  const auto found = registers.find(key);
  return found == registers.end() ? 0 : found->second;
}

// Answers the old value by the read-back state before the write and the new value by the state
// after it. Writing 0x40 to layer 12, index 14 with read-back off therefore answers once, with
// 0x40; writing 0 there later answers only the old 0x40.
void SimTarsk2bChip::writeRegister(const RegisterKey& key, std::uint8_t value) {
  if (readBack) {
    answer(registerValue(key));
  }
  registers[key] = value;
  const auto [layer, type, index] = key;
  if (layer == ReadoutLayer && index == ReadoutConfigurationIndex) {
    readBack = (value & ReadBackBits) != 0;
  }
  if (readBack) {
    answer(value);
  }
}

void SimTarsk2bChip::action(std::uint16_t code) {
  actionLog.push(code);
  switch (code) {
    // Clears registers, memory and the event count but keeps the CNN and filter memories and the
    // position in the word stream.
    case 0:
      registers.clear();
      memory.clear();
      readBack = false;
      dvs = false;
      eventCount = 0;
      break;
    case 2:
      dvs = false;
      break;
    case 3:
      dvs = true;
      break;
    case 4:
      registers.clear();
      readBack = false;
      break;
    default:
      break;
  }
}

void SimTarsk2bChip::emit(std::uint32_t word, std::uint32_t timestamp) {
  output.emplace_back(word, timestamp);
}

void SimTarsk2bChip::answer(std::uint32_t value) {
  emit(WeightOrAnswerKind << 22 | AnswerFlag | (value & 0x1FFFFF));
}

// Sends 32 entries a packet, word before timestamp: 70 entries leave as 32, 32 and 6, and an empty
// output sends nothing.
void SimTarsk2bChip::flush(SimFpga& fpga) {
  for (std::size_t start = 0; start < output.size(); start += EntriesPerPacket) {
    SimPacket packet{ModuleId, Raw, 0, {}};
    for (std::size_t i = start; i < output.size() && i < start + EntriesPerPacket; ++i) {
      putLe32(packet.payload, output[i].first);
      putLe32(packet.payload, output[i].second);
    }
    fpga.sendToHostLocked(packet);
  }
  output.clear();
}

std::map<SimTarsk2bChip::RegisterKey, std::uint8_t> SimTarsk2bChip::registerFile() const {
  std::lock_guard lock(mutex);
  return registers;
}

std::map<SimTarsk2bChip::MemoryKey, std::uint16_t> SimTarsk2bChip::memoryFile() const {
  std::lock_guard lock(mutex);
  return memory;
}

SimTarsk2bChip::CnnMemory SimTarsk2bChip::neuronMemory() const {
  std::lock_guard lock(mutex);
  return neurons;
}

SimTarsk2bChip::CnnMemory SimTarsk2bChip::weightMemory() const {
  std::lock_guard lock(mutex);
  return weights;
}

SimTarsk2bChip::CnnMemory SimTarsk2bChip::biasMemory() const {
  std::lock_guard lock(mutex);
  return biases;
}

std::map<std::uint16_t, std::uint16_t> SimTarsk2bChip::moduleRegisters() const {
  std::lock_guard lock(mutex);
  return configRegisters;
}

std::vector<std::uint16_t> SimTarsk2bChip::actions() const {
  std::lock_guard lock(mutex);
  return actionLog.latest();
}

std::vector<std::uint32_t> SimTarsk2bChip::inputWords() const {
  std::lock_guard lock(mutex);
  return words;
}

std::size_t SimTarsk2bChip::inputWordCount() const {
  std::lock_guard lock(mutex);
  return wordCount;
}

int SimTarsk2bChip::routes() const {
  std::lock_guard lock(mutex);
  return routeCount;
}

bool SimTarsk2bChip::dvsOn() const {
  std::lock_guard lock(mutex);
  return dvs;
}

bool SimTarsk2bChip::readBackOn() const {
  std::lock_guard lock(mutex);
  return readBack;
}

// Writes the map directly, so no answer is sent and read-back does not change, even for layer 12,
// index 14.
void SimTarsk2bChip::presetRegister(RegisterKey key, std::uint8_t value) {
  std::lock_guard lock(mutex);
  registers[key] = value;
}

}  // namespace sim::tarsk2b
