#pragma once

// The chip's registers and memories sit behind an SPI interface. The host
// merges accesses to consecutive addresses into SPI commands, bursts of up to
// 60 words, each of which travels in one link packet.

#include <cstdint>
#include <vector>

namespace zephin {

struct SpiCommand {
  enum class Mode : std::uint32_t { Read = 0, Write = 1 };
  Mode mode = Mode::Read;
  std::uint32_t startAddress = 0;
  // Write: the words in address order; read: one placeholder 0 per word.
  std::vector<std::uint32_t> data;
  bool operator==(const SpiCommand&) const = default;
};

// Collects single-word accesses into commands. Only the last command can
// still grow: a word joins it when it has the same mode, continues its
// addresses (in 32 bits) and finds room.
class SpiAccumulator {
 public:
  static constexpr std::uint64_t DefaultMaximumWords = 60;

  explicit SpiAccumulator(std::uint64_t maximumWords = DefaultMaximumWords) : maximumWords(maximumWords) {}

  void addRead(std::uint32_t address);
  void addWrite(std::uint32_t address, std::uint32_t value);
  // The commands so far; the accumulator starts again empty.
  std::vector<SpiCommand> takeCommands();
  bool empty() const { return commands.empty(); }

 private:
  SpiCommand& commandFor(SpiCommand::Mode mode, std::uint32_t address);

  std::vector<SpiCommand> commands;
  std::uint64_t maximumWords;
};

}  // namespace zephin
