// Control functions of the simulated tarsk2b test board in the preloadable
// bus (see sim/usb/SimControl.h), for Python tests through ctypes.

#include <memory>
#include <string>

#include "sim/SimExitReport.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimUsbBus.h"

namespace {

std::shared_ptr<sim::tarsk2b::SimTarsk2bTestboard> boardAt(unsigned busNumber, unsigned address) {
  for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) {
      return std::dynamic_pointer_cast<sim::tarsk2b::SimTarsk2bTestboard>(device);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Returns (bus number << 8) | address.
int talvo_sim_plug_tarsk2b_testboard(const char* serialNumber, unsigned busNumber) {
  auto board = std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>(serialNumber);
  const auto plugged = sim::usb::SimUsbBus::instance().plug(board, static_cast<std::uint8_t>(busNumber));
  return (plugged->busNumber() << 8) | plugged->address();
}

// The chip's register (layer, type, index), or -1 when it was never written
// or no tarsk2b test board is there.
int talvo_sim_tarsk2b_register(unsigned busNumber, unsigned address, unsigned layer, unsigned type,
                               unsigned index) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  const auto registers = board->chip().registerFile();
  const auto found = registers.find(
      {static_cast<std::uint8_t>(layer), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(index)});
  return found == registers.end() ? -1 : found->second;
}

// How many registers and memory words the chip holds; -1 without a board.
long talvo_sim_tarsk2b_register_count(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  return board ? static_cast<long>(board->chip().registerFile().size()) : -1;
}

long talvo_sim_tarsk2b_memory_count(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  return board ? static_cast<long>(board->chip().memoryFile().size()) : -1;
}

// Input-interface words the chip has taken; -1 without a board.
long talvo_sim_tarsk2b_input_words(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  return board ? static_cast<long>(board->chip().inputWordCount()) : -1;
}

// Writes the count of input words the chip has taken, as one decimal line,
// to `path` when the process exits: after the interpreter has finalized and
// its nodes have ended, so that the count holds everything they carried out.
// 0, or -1 without a board.
int talvo_sim_tarsk2b_report_input_words_at_exit(unsigned busNumber, unsigned address, const char* path) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  sim::reportAtExit([board] { return static_cast<long>(board->chip().inputWordCount()); }, path);
  return 0;
}
}
