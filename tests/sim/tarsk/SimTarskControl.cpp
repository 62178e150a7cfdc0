// Control functions of the simulated tarsk and morvic dev kits and tarsk test board in the
// preloadable bus (see sim/usb/SimControl.h), for Python tests through ctypes.

#include <memory>

#include "sim/SimExitReport.h"
#include "sim/tarsk/SimTarskDevKits.h"
#include "sim/usb/SimUsbBus.h"

namespace {

template <class Kit>
std::shared_ptr<Kit> kitAt(unsigned busNumber, unsigned address) {
  for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) {
      return std::dynamic_pointer_cast<Kit>(device);
    }
  }
  return nullptr;
}

template <class Kit>
int plug(const char* serialNumber, unsigned busNumber) {
  auto kit = std::make_shared<Kit>(serialNumber);
  const auto plugged = sim::usb::SimUsbBus::instance().plug(kit, static_cast<std::uint8_t>(busNumber));
  return (plugged->busNumber() << 8) | plugged->address();
}

// The chip of a tarsk dev kit, morvic dev kit or tarsk test board.
sim::tarsk::SimTarskChip* chipAt(unsigned busNumber, unsigned address) {
  if (const auto kit = kitAt<sim::tarsk::SimTarskDevKit>(busNumber, address)) return &kit->chip();
  if (const auto board = kitAt<sim::tarsk::SimTarskTestBoard>(busNumber, address)) return &board->chip();
  return nullptr;
}

}  // namespace

extern "C" {

// Return (bus number << 8) | address.
int talvo_sim_plug_tarsk_devkit(const char* serialNumber, unsigned busNumber) {
  return plug<sim::tarsk::SimTarskDevKit>(serialNumber, busNumber);
}

int talvo_sim_plug_tarsk_testboard(const char* serialNumber, unsigned busNumber) {
  return plug<sim::tarsk::SimTarskTestBoard>(serialNumber, busNumber);
}

int talvo_sim_plug_morvic_devkit(const char* serialNumber, unsigned busNumber) {
  return plug<sim::tarsk::SimMorvicDevKit>(serialNumber, busNumber);
}

// The chip's register (layer, index), or -1 when it was never written or no
// tarsk or morvic dev kit or tarsk test board is there.
int talvo_sim_tarsk_register(unsigned busNumber, unsigned address, unsigned layer, unsigned index) {
  auto* chip = chipAt(busNumber, address);
  if (!chip) return -1;
  const auto registers = chip->registerFile();
  const auto found = registers.find({static_cast<std::uint8_t>(layer), static_cast<std::uint16_t>(index)});
  return found == registers.end() ? -1 : found->second;
}

// How many registers the chip holds; -1 without a kit.
long talvo_sim_tarsk_register_count(unsigned busNumber, unsigned address) {
  auto* chip = chipAt(busNumber, address);
  return chip ? static_cast<long>(chip->registerFile().size()) : -1;
}

// Input-interface words the chip has taken; -1 without a kit.
long talvo_sim_tarsk_input_words(unsigned busNumber, unsigned address) {
  auto* chip = chipAt(busNumber, address);
  return chip ? static_cast<long>(chip->inputInterfaceWordCount()) : -1;
}

// Writes the count of input-interface words the chip has taken, as one
// decimal line, to `path` when the process exits (sim/SimExitReport.h). 0,
// or -1 without a kit.
int talvo_sim_tarsk_report_input_words_at_exit(unsigned busNumber, unsigned address, const char* path) {
  if (const auto kit = kitAt<sim::tarsk::SimTarskDevKit>(busNumber, address)) {
    sim::reportAtExit([kit] { return static_cast<long>(kit->chip().inputInterfaceWordCount()); }, path);
  } else if (const auto board = kitAt<sim::tarsk::SimTarskTestBoard>(busNumber, address)) {
    sim::reportAtExit([board] { return static_cast<long>(board->chip().inputInterfaceWordCount()); }, path);
  } else {
    return -1;
  }
  return 0;
}

// Pixels the host has killed; -1 without a kit.
long talvo_sim_tarsk_killed_pixels(unsigned busNumber, unsigned address) {
  auto* chip = chipAt(busNumber, address);
  return chip ? static_cast<long>(chip->killedPixelCount()) : -1;
}

// Actions the chip's module has taken; -1 without a kit.
long talvo_sim_tarsk_action_count(unsigned busNumber, unsigned address) {
  auto* chip = chipAt(busNumber, address);
  return chip ? static_cast<long>(chip->actions().size()) : -1;
}

// Sets a register of a morvic kit's monitor (0 RAM, 1 logic, 2 I/O); 0 when
// set, -1 without a morvic kit.
int talvo_sim_morvic_set_monitor_register(unsigned busNumber, unsigned address, unsigned monitor,
                                          unsigned reg, unsigned value) {
  const auto kit = kitAt<sim::tarsk::SimMorvicDevKit>(busNumber, address);
  if (!kit || monitor > 2 || reg > 7) return -1;
  kit->monitor(monitor).setRegister(static_cast<std::uint8_t>(reg), static_cast<std::uint16_t>(value));
  return 0;
}

// A register of a morvic kit's monitor; -1 without a morvic kit.
int talvo_sim_morvic_monitor_register(unsigned busNumber, unsigned address, unsigned monitor, unsigned reg) {
  const auto kit = kitAt<sim::tarsk::SimMorvicDevKit>(busNumber, address);
  if (!kit || monitor > 2 || reg > 7) return -1;
  return kit->monitor(monitor).registerValue(static_cast<std::uint8_t>(reg));
}
}
