#pragma once

// A simulated helvo2 chip: the memories and registers that its 40-bit
// configuration words write, decoded from the word tables with code of its
// own, and the rule by which it answers input events (README.md).

#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimLog.h"

namespace sim::helvo2 {

class SimHelvo2Chip {
 public:
  struct Cam {
    std::uint32_t tag = 0;
    std::uint32_t configuration = 0;
    bool operator==(const Cam&) const = default;
  };
  struct Bias {
    bool nType = false;
    std::uint32_t fine = 0;
    std::uint32_t coarse = 0;
    bool operator==(const Bias&) const = default;
  };
  struct Filter {
    std::uint32_t x = 511;
    std::uint32_t y = 511;
    bool operator==(const Filter&) const = default;
  };

  static constexpr std::size_t Cores = 4;
  static constexpr std::size_t Neurons = 256;
  static constexpr std::size_t Synapses = 64;
  static constexpr std::size_t Latches = 15;

  // One 40-bit configuration word.
  void write(std::uint64_t word);
  // An input event pair; the chip answers with the pairs it returns.
  std::vector<std::uint32_t> input(std::uint32_t first, std::uint32_t second);
  void reset(std::uint32_t type);

  // What the chip holds, read under its lock.
  Cam cam(std::size_t core, std::size_t neuron, std::size_t synapse) const;
  std::uint32_t neuronDestination(std::size_t core, std::size_t neuron, std::size_t index) const;
  std::uint32_t pixelDestination(std::size_t row) const;
  Filter filterRow(std::size_t row) const;
  std::optional<Bias> bias(std::uint32_t generator, std::uint32_t branch) const;
  std::uint32_t aercRegister(std::size_t reg) const;
  bool latch(std::size_t core, std::size_t neuron, std::size_t latch) const;
  // Words written since construction or the last clearWords, in order: the
  // latest WordLogCapacity of them (four full configurations of a chip), and
  // the count of all.
  static constexpr std::size_t WordLogCapacity = 1 << 18;
  std::vector<std::uint64_t> words() const;
  std::size_t wordCount() const;
  // Waits until wordCount() reaches `count` or `timeout` has passed, asleep,
  // so that a waiter takes no turn on a core the chip's writer needs;
  // returns wordCount() then.
  std::size_t waitForWords(std::size_t count, std::chrono::milliseconds timeout);
  void clearWords();
  std::vector<std::uint32_t> resets() const;
  // Words whose command the chip does not know.
  std::size_t unknownWords() const;

 private:
  void writeLocked(std::uint64_t word);

  mutable sim::ForkSafeMutex mutex;
  sim::ForkSafeConditionVariable wordsArrived;
  std::uint64_t awaitedWords = 0;  // the count a waiter waits for, 0 for none
  std::vector<Cam> cams = std::vector<Cam>(Cores * Neurons * Synapses);
  std::vector<std::uint32_t> neuronDestinations = std::vector<std::uint32_t>(Cores * Neurons * 4);
  std::vector<std::uint32_t> pixelDestinations = std::vector<std::uint32_t>(4096);
  std::array<Filter, 64> filter{};
  std::map<std::pair<std::uint32_t, std::uint32_t>, Bias> biases;
  std::array<std::uint32_t, 8> registers{};
  std::array<std::array<std::bitset<Neurons>, Latches>, Cores> latches{};
  SimLog<std::uint64_t, WordLogCapacity> log;
  std::size_t unknown = 0;
  SimLog<std::uint32_t, 4096> resetLog;
};

}  // namespace sim::helvo2
