#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/SimLog.h"

namespace sim::tarsk2b {

// The tarsk2b chip behind module 2 of the test board's FPGA; see README.md for
// what it keeps and the rule by which it answers.
class SimTarsk2bChip : public SimModule {
 public:
  // tarsk2 is the same chip without the pixel filter (command code 10 is a
  // plain CNN memory layer), whose synchronous runs end with the
  // enable-clear word (a select word with bit 15 and without bit 16).
  enum class Variant { Tarsk2b, Tarsk2 };

  static constexpr std::uint8_t ModuleId = 2;
  static constexpr std::size_t EntriesPerPacket = 32;

  explicit SimTarsk2bChip(Variant variant = Variant::Tarsk2b) : variant(variant) {}

  using RegisterKey = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;  // layer, type, index
  // data select, id, layer, type, address
  using MemoryKey = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t>;
  // A CNN layer's neuron, weight or bias memory: (layer, address) -> (value, kill).
  using CnnMemory = std::map<std::pair<std::uint8_t, std::uint32_t>, std::pair<std::int32_t, bool>>;

  void onPacket(const SimPacket& packet, SimFpga& fpga) override;

  // What tests look at; each takes the chip's lock.
  std::map<RegisterKey, std::uint8_t> registerFile() const;
  std::map<MemoryKey, std::uint16_t> memoryFile() const;
  CnnMemory neuronMemory() const;
  CnnMemory weightMemory() const;
  CnnMemory biasMemory() const;
  std::map<std::uint16_t, std::uint16_t> moduleRegisters() const;
  std::vector<std::uint16_t> actions() const;
  // The first words of the input stream, as many as the log keeps.
  std::vector<std::uint32_t> inputWords() const;
  // How many input words the chip has taken, logged or not.
  std::size_t inputWordCount() const;
  int routes() const;
  bool dvsOn() const;
  bool readBackOn() const;

  // Sets a register as if the chip had it after power-up.
  void presetRegister(RegisterKey key, std::uint8_t value);

 private:
  enum class Command { None, Router, Sensor, Filter, Neuron, Weight, Bias };
  void takeWord(std::uint32_t word);
  void commandWord(std::uint32_t word);
  void pointerWord(std::uint32_t word);
  void dataWord(std::uint32_t word);
  void selectWord(std::uint32_t word);
  void memoryAddressWord(std::uint32_t word);
  void syncDataWord(std::uint32_t word);
  void finishRegisterRead();
  void action(std::uint16_t code);
  void emit(std::uint32_t word, std::uint32_t timestamp = 0);
  void answer(std::uint32_t value);
  std::uint8_t registerValue(const RegisterKey& key) const;
  void writeRegister(const RegisterKey& key, std::uint8_t value);
  void flush(SimFpga& fpga);

  const Variant variant;
  mutable sim::ForkSafeMutex mutex;
  std::map<std::uint16_t, std::uint16_t> configRegisters;
  SimLog<std::uint16_t, 4096> actionLog;
  // Bounded, so that a long run measures the host rather than this log.
  static constexpr std::size_t MaxLoggedWords = 1 << 16;
  std::vector<std::uint32_t> words;
  std::size_t wordCount = 0;
  int routeCount = 0;

  std::map<RegisterKey, std::uint8_t> registers;
  std::map<MemoryKey, std::uint16_t> memory;
  CnnMemory neurons, weights, biases;
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint16_t> filterMemory;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> killedPixels, resetPixels;
  bool readBack = false;
  bool dvs = false;
  std::uint32_t eventCount = 0;

  // Where the input word stream stands; a group may span packets.
  Command command = Command::None;
  std::uint8_t commandLayer = 0;
  bool commandWrites = false;
  std::uint8_t routerLayer = 0;
  std::uint16_t routerFeature = 0;
  std::uint32_t pointer = 0;
  bool registerSelected = false;
  RegisterKey selectedRegister{};
  bool memorySelected = false;
  bool memoryRead = false;
  MemoryKey selectedMemory{};

  // Output entries not yet sent: event word, timestamp.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> output;
};

}  // namespace sim::tarsk2b
