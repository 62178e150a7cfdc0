/*
 * Merges single-word accesses into commands by growing the last one while commandFor finds that
 * the word fits, and hands the list over whole.
 */
#include "zephin/spi/SpiCommand.h"

#include <utility>

namespace zephin {

SpiCommand& SpiAccumulator::commandFor(SpiCommand::Mode mode, std::uint32_t address) {
  if (!commands.empty()) {
    SpiCommand& last = commands.back();
    const auto next = static_cast<std::uint32_t>(last.startAddress + last.data.size());
    // After three words at 0x10 only 0x13 can join; repeating 0x12 starts a new command, so
    // accesses keep their order.
    if (last.mode == mode && address == next && last.data.size() < maximumWords) return last;
  }
  return commands.emplace_back(SpiCommand{mode, address, {}});
}

void SpiAccumulator::addRead(std::uint32_t address) {
  commandFor(SpiCommand::Mode::Read, address).data.push_back(0);
}

void SpiAccumulator::addWrite(std::uint32_t address, std::uint32_t value) {
  commandFor(SpiCommand::Mode::Write, address).data.push_back(value);
}

std::vector<SpiCommand> SpiAccumulator::takeCommands() { return std::exchange(commands, {}); }

}  // namespace zephin
