// Control functions of the simulated dvs128 test board in the preloadable
// bus (see sim/usb/SimControl.h), for Python tests through ctypes.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sim/SimExitReport.h"
#include "sim/dvs128/SimDvs128Testboard.h"
#include "sim/usb/SimUsbBus.h"

namespace {

std::shared_ptr<sim::dvs128::SimDvs128Testboard> boardAt(unsigned busNumber, unsigned address) {
  for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) {
      return std::dynamic_pointer_cast<sim::dvs128::SimDvs128Testboard>(device);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Returns (bus number << 8) | address.
int talvo_sim_plug_dvs128_testboard(const char* serialNumber, unsigned busNumber) {
  auto board = std::make_shared<sim::dvs128::SimDvs128Testboard>(serialNumber);
  const auto plugged = sim::usb::SimUsbBus::instance().plug(board, static_cast<std::uint8_t>(busNumber));
  return (plugged->busNumber() << 8) | plugged->address();
}

// The chip's register, or -1 when it was never written or no dvs128 test
// board is there.
int talvo_sim_dvs128_register(unsigned busNumber, unsigned address, unsigned index) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  const auto registers = board->chip().registerFile();
  const auto found = registers.find(static_cast<std::uint8_t>(index));
  return found == registers.end() ? -1 : found->second;
}

// How many registers the chip holds; -1 without a board.
long talvo_sim_dvs128_register_count(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  return board ? static_cast<long>(board->chip().registerFile().size()) : -1;
}

// Input words the chip has taken; -1 without a board.
long talvo_sim_dvs128_input_words(unsigned busNumber, unsigned address) {
  const auto board = boardAt(busNumber, address);
  return board ? static_cast<long>(board->chip().inputWordCount()) : -1;
}

// Actions the chip was sent, as many as fit, in order; the count of all.
long talvo_sim_dvs128_actions(unsigned busNumber, unsigned address, unsigned short* codes,
                              unsigned long capacity) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  const auto actions = board->chip().actions();
  for (unsigned long i = 0; i < actions.size() && i < capacity; ++i) codes[i] = actions[i];
  return static_cast<long>(actions.size());
}

// The packets module 2 took, oldest first, one line each: format, header
// extension and the payload in hex ("1 3 93001500"). Writes as much as fits,
// NUL-terminated; returns the length of the whole text, -1 without a board.
long talvo_sim_dvs128_packets(unsigned busNumber, unsigned address, char* text, unsigned long capacity) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  std::string lines;
  for (const auto& packet : board->chip().packets()) {
    lines += std::to_string(packet.format) + " " + std::to_string(packet.extension) + " ";
    for (const std::uint8_t byte : packet.payload) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      lines += hex;
    }
    lines += "\n";
  }
  if (capacity > 0) {
    const std::size_t copied = std::min<std::size_t>(lines.size(), capacity - 1);
    std::memcpy(text, lines.data(), copied);
    text[copied] = '\0';
  }
  return static_cast<long>(lines.size());
}

// Writes the count of input words the chip has taken, as one decimal line,
// to `path` when the process exits (sim/SimExitReport.h). 0, or -1 without a
// board.
int talvo_sim_dvs128_report_input_words_at_exit(unsigned busNumber, unsigned address, const char* path) {
  const auto board = boardAt(busNumber, address);
  if (!board) return -1;
  sim::reportAtExit([board] { return static_cast<long>(board->chip().inputWordCount()); }, path);
  return 0;
}
}
