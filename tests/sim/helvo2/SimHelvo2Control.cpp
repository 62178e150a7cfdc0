// Control functions of the simulated helvo2 boards in the preloadable bus
// (see sim/usb/SimControl.h), for Python tests through ctypes. A board
// plugged here lives as a real one does: while it is plugged in, and after
// its unplug (through these functions or talvo_sim_unplug) only as long as
// the program holds it. A program that plugs and unplugs boards for hours
// keeps a flat memory.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/SimExitReport.h"
#include "sim/SimForkSafe.h"
#include "sim/helvo2/SimHelvo2Board.h"
#include "sim/usb/SimUsbBus.h"

namespace {

using sim::helvo2::SimHelvo2Module;

sim::ForkSafeMutex boardsMutex;
// The bus and the program own the boards; this only finds them. Never
// destroyed, so that it outlives every caller at the process's exit.
auto& boards = *new std::map<std::pair<unsigned, unsigned>, std::weak_ptr<SimHelvo2Module>>;

// With the map locked: forgets the boards that have gone.
void forgetGoneBoards() {
  std::erase_if(boards, [](const auto& entry) { return entry.second.expired(); });
}

std::shared_ptr<SimHelvo2Module> boardAt(unsigned busNumber, unsigned address) {
  const std::lock_guard lock(boardsMutex);
  const auto found = boards.find({busNumber, address});
  return found == boards.end() ? nullptr : found->second.lock();
}

sim::helvo2::BoardKind kindOf(int stack) {
  return stack != 0 ? sim::helvo2::BoardKind::Stack : sim::helvo2::BoardKind::DevBoard;
}

}  // namespace

extern "C" {

// A dev board (stack 0) or a stack (stack 1); returns (bus number << 8) | address.
int talvo_sim_plug_helvo2_board(int stack) {
  auto board =
      sim::usb::SimUsbBus::instance().plug(std::make_shared<SimHelvo2Module>(kindOf(stack), 1u << 16));
  const unsigned busNumber = board->busNumber();
  const unsigned address = board->address();
  const std::lock_guard lock(boardsMutex);
  forgetGoneBoards();
  boards[{busNumber, address}] = board;
  return static_cast<int>((busNumber << 8) | address);
}

// 0 when a board was there, -1 otherwise.
int talvo_sim_unplug_helvo2_board(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  if (!board || !board->attached()) return -1;
  sim::usb::SimUsbBus::instance().unplug(*board);
  return 0;
}

// The simulated helvo2 boards that exist: those plugged in, and those
// unplugged that the program still holds (a board it has not let go of).
long talvo_sim_helvo2_board_count() {
  const std::lock_guard lock(boardsMutex);
  forgetGoneBoards();
  return static_cast<long>(boards.size());
}

// Configuration words the chip has taken since the last clear; -1 without a board.
long talvo_sim_helvo2_word_count(unsigned busNumber, unsigned address, unsigned chip) {
  const auto board = boardAt(busNumber, address);
  return board != nullptr && chip < 4 ? static_cast<long>(board->chip(chip).wordCount()) : -1;
}

// Writes that count, as one decimal line, to `path` when the process exits
// (sim/SimExitReport.h); the board lives until then. 0, or -1 without a
// board.
int talvo_sim_helvo2_report_word_count_at_exit(unsigned busNumber, unsigned address, unsigned chip,
                                               const char* path) {
  const auto board = boardAt(busNumber, address);
  if (board == nullptr || chip >= 4) return -1;
  sim::reportAtExit([board, chip] { return static_cast<long>(board->chip(chip).wordCount()); }, path);
  return 0;
}

// Copies up to `capacity` of those words into `out`; returns how many there
// are, or -1 without a board.
long talvo_sim_helvo2_words(unsigned busNumber, unsigned address, unsigned chip, std::uint64_t* out,
                            std::size_t capacity) {
  const auto board = boardAt(busNumber, address);
  if (board == nullptr || chip >= 4) return -1;
  const auto words = board->chip(chip).words();
  for (std::size_t i = 0; i < words.size() && i < capacity; ++i) out[i] = words[i];
  return static_cast<long>(words.size());
}

int talvo_sim_helvo2_clear_words(unsigned busNumber, unsigned address, unsigned chip) {
  const auto board = boardAt(busNumber, address);
  if (board == nullptr || chip >= 4) return -1;
  board->chip(chip).clearWords();
  return 0;
}

// The board's FPGA sends one SADC sample packet of these words.
int talvo_sim_helvo2_send_sadc_samples(unsigned busNumber, unsigned address, const std::uint32_t* words,
                                       std::size_t count) {
  const auto board = boardAt(busNumber, address);
  if (board == nullptr) return -1;
  board->sendSadcSamples(std::vector<std::uint32_t>(words, words + count));
  return 0;
}
}
