// Control functions of the simulated helvo2 boards in the preloadable bus
// (see sim/usb/SimControl.h), for Python tests through ctypes. The boards
// plugged here live until they are unplugged through these functions.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/helvo2/SimHelvo2Board.h"

namespace {

using sim::helvo2::SimHelvo2Board;

std::mutex boardsMutex;
// Never destroyed: a board unplugs itself from the bus when it goes, and at
// the process's exit the bus may be gone before this map would be.
auto& boards = *new std::map<std::pair<unsigned, unsigned>, std::unique_ptr<SimHelvo2Board>>;

SimHelvo2Board* boardAt(unsigned busNumber, unsigned address) {
  const std::lock_guard lock(boardsMutex);
  const auto found = boards.find({busNumber, address});
  return found == boards.end() ? nullptr : found->second.get();
}

sim::helvo2::BoardKind kindOf(int stack) {
  return stack != 0 ? sim::helvo2::BoardKind::Stack : sim::helvo2::BoardKind::DevBoard;
}

}  // namespace

extern "C" {

// A dev board (stack 0) or a stack (stack 1); returns (bus number << 8) | address.
int talvo_sim_plug_helvo2_board(int stack) {
  auto board = std::make_unique<SimHelvo2Board>(kindOf(stack), 1u << 16);
  const unsigned busNumber = board->busNumber();
  const unsigned address = board->address();
  const std::lock_guard lock(boardsMutex);
  boards[{busNumber, address}] = std::move(board);
  return static_cast<int>((busNumber << 8) | address);
}

// 0 when a board was there, -1 otherwise.
int talvo_sim_unplug_helvo2_board(unsigned busNumber, unsigned address) {
  std::unique_ptr<SimHelvo2Board> board;
  {
    const std::lock_guard lock(boardsMutex);
    const auto found = boards.find({busNumber, address});
    if (found == boards.end()) return -1;
    board = std::move(found->second);
    boards.erase(found);
  }
  return 0;
}

// Configuration words the chip has taken since the last clear; -1 without a board.
long talvo_sim_helvo2_word_count(unsigned busNumber, unsigned address, unsigned chip) {
  auto* board = boardAt(busNumber, address);
  return board != nullptr && chip < 4 ? static_cast<long>(board->chip(chip).wordCount()) : -1;
}

// Copies up to `capacity` of those words into `out`; returns how many there
// are, or -1 without a board.
long talvo_sim_helvo2_words(unsigned busNumber, unsigned address, unsigned chip, std::uint64_t* out,
                            std::size_t capacity) {
  auto* board = boardAt(busNumber, address);
  if (board == nullptr || chip >= 4) return -1;
  const auto words = board->chip(chip).words();
  for (std::size_t i = 0; i < words.size() && i < capacity; ++i) out[i] = words[i];
  return static_cast<long>(words.size());
}

int talvo_sim_helvo2_clear_words(unsigned busNumber, unsigned address, unsigned chip) {
  auto* board = boardAt(busNumber, address);
  if (board == nullptr || chip >= 4) return -1;
  board->chip(chip).clearWords();
  return 0;
}

// The board's FPGA sends one SADC sample packet of these words.
int talvo_sim_helvo2_send_sadc_samples(unsigned busNumber, unsigned address, const std::uint32_t* words,
                                       std::size_t count) {
  auto* board = boardAt(busNumber, address);
  if (board == nullptr) return -1;
  board->sendSadcSamples(std::vector<std::uint32_t>(words, words + count));
  return 0;
}
}
