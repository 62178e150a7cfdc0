/*
 * Decodes each configuration word into plain tables that the getters read back. write takes the
 * lock and passes the word to writeLocked, which logs it, wakes a waiter once the awaited count is
 * reached, then picks a table by the word's top bits or counts the word as unknown. One mutex
 * guards all of this state, and the getters return copies made under it. Input events and resets
 * leave the tables as they are.
 */
#include "sim/helvo2/SimHelvo2Chip.h"

#include "sim/SimBits.h"

namespace sim::helvo2 {

namespace {

constexpr auto bits = &bitsOf<std::uint32_t>;

}  // namespace

void SimHelvo2Chip::write(std::uint64_t word) {
  std::lock_guard lock(mutex);
  writeLocked(word);
}

void SimHelvo2Chip::writeLocked(std::uint64_t word) {
  log.push(word);
  // The count grows by one per push, so equality cannot skip the target. An idle 0 never matches,
  // since the count is at least 1 here.
  if (log.count() == awaitedWords) wordsArrived.notify_all();
  // Only two bits mark a CAM word, because bits 27-37 carry its configuration; the four-bit switch
  // below would count it as unknown. Core 1, neuron 2, synapse 3 lands at (1 * 256 + 2) * 64 + 3 =
  // 16515.
  if (bits(word, 38, 2) == 3) {
    const std::size_t neuron = bits(word, 0, 4) | bits(word, 10, 4) << 4;
    const std::size_t synapse = bits(word, 4, 6);
    const std::size_t core = bits(word, 14, 2);
    cams[(core * Neurons + neuron) * Synapses + synapse] = {bits(word, 16, 11), bits(word, 27, 11)};
    return;
  }
  switch (bits(word, 36, 4)) {
    case 10:
      neuronDestinations[(bits(word, 10, 2) * Neurons + bits(word, 2, 8)) * 4 + bits(word, 0, 2)] =
          bits(word, 12, 23);
      return;
    case 9:
      pixelDestinations[bits(word, 0, 12)] = bits(word, 12, 23);
      return;
    case 8:
      filter[bits(word, 0, 6)] = {bits(word, 6, 9), bits(word, 15, 9)};
      return;
    case 4:
      biases[{bits(word, 19, 2), bits(word, 12, 7)}] = {bits(word, 0, 1) == 1, bits(word, 1, 8),
                                                        bits(word, 9, 3)};
      return;
    case 1:
      // The mask folds the four-bit number onto the eight registers, so 9 writes register 1.
      registers[bits(word, 0, 4) & 7] = bits(word, 4, 32);
      return;
    case 0: {
      const std::size_t latch = bits(word, 0, 4);
      const std::size_t core = bits(word, 13, 2);
      // The field can hold 15, one past the last row; break then counts the word as unknown.
      if (latch >= Latches) break;
      if (bits(word, 12, 1) == 1) {
        // The monitor latch follows one neuron at a time.
        if (latch == 0) latches[core][0].reset();
        latches[core][latch].set(bits(word, 4, 8));
      } else {
        // With bit 12 clear, the latch is cleared for all neurons of the core, whichever neuron
        // the word names.
        latches[core][latch].reset();
      }
      return;
    }
    default:
      break;
  }
  ++unknown;
}

std::vector<std::uint32_t> SimHelvo2Chip::input(std::uint32_t first, std::uint32_t second) {
  // The chip echoes each event with its bus bits cleared.
  return {first & 0x1FFFFFFF, second};
}

void SimHelvo2Chip::reset(std::uint32_t type) {
  std::lock_guard lock(mutex);
  resetLog.push(type);
}

SimHelvo2Chip::Cam SimHelvo2Chip::cam(std::size_t core, std::size_t neuron, std::size_t synapse) const {
  std::lock_guard lock(mutex);
  return cams.at((core * Neurons + neuron) * Synapses + synapse);
}

std::uint32_t SimHelvo2Chip::neuronDestination(std::size_t core, std::size_t neuron,
                                               std::size_t index) const {
  std::lock_guard lock(mutex);
  return neuronDestinations.at((core * Neurons + neuron) * 4 + index);
}

std::uint32_t SimHelvo2Chip::pixelDestination(std::size_t row) const {
  std::lock_guard lock(mutex);
  return pixelDestinations.at(row);
}

SimHelvo2Chip::Filter SimHelvo2Chip::filterRow(std::size_t row) const {
  std::lock_guard lock(mutex);
  return filter.at(row);
}

std::optional<SimHelvo2Chip::Bias> SimHelvo2Chip::bias(std::uint32_t generator, std::uint32_t branch) const {
  std::lock_guard lock(mutex);
  const auto found = biases.find({generator, branch});
  if (found == biases.end()) return std::nullopt;
  return found->second;
}

std::uint32_t SimHelvo2Chip::aercRegister(std::size_t reg) const {
  std::lock_guard lock(mutex);
  return registers.at(reg);
}

bool SimHelvo2Chip::latch(std::size_t core, std::size_t neuron, std::size_t latch) const {
  std::lock_guard lock(mutex);
  return latches.at(core).at(latch).test(neuron);
}

std::vector<std::uint64_t> SimHelvo2Chip::words() const {
  std::lock_guard lock(mutex);
  return log.latest();
}

std::size_t SimHelvo2Chip::wordCount() const {
  std::lock_guard lock(mutex);
  return static_cast<std::size_t>(log.count());
}

// The target is set under the lock, which wait_for gives up only while asleep, so no write slips
// in between check and sleep. After a timeout the result is below `count`.
std::size_t SimHelvo2Chip::waitForWords(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  awaitedWords = count;
  wordsArrived.wait_for(lock, timeout, [&] { return log.count() >= count; });
  awaitedWords = 0;
  return static_cast<std::size_t>(log.count());
}

// Restarts the log and its count only; tables, resets and the unknown count stay.
void SimHelvo2Chip::clearWords() {
  std::lock_guard lock(mutex);
  log.clear();
}

std::vector<std::uint32_t> SimHelvo2Chip::resets() const {
  std::lock_guard lock(mutex);
  return resetLog.latest();
}

std::size_t SimHelvo2Chip::unknownWords() const {
  std::lock_guard lock(mutex);
  return unknown;
}

}  // namespace sim::helvo2
