// Control functions of the simulated zephin dev kit in the preloadable bus
// (see sim/usb/SimControl.h), for Python tests through ctypes.

#include <memory>

#include "sim/SimExitReport.h"
#include "sim/usb/SimUsbBus.h"
#include "sim/zephin/SimZephinDevKit.h"

namespace {

std::shared_ptr<sim::zephin::SimZephinDevKit> kitAt(unsigned busNumber, unsigned address) {
  for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) {
      return std::dynamic_pointer_cast<sim::zephin::SimZephinDevKit>(device);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Returns (bus number << 8) | address.
int talvo_sim_plug_zephin_devkit(const char* serialNumber, unsigned busNumber) {
  auto kit = std::make_shared<sim::zephin::SimZephinDevKit>(serialNumber);
  const auto plugged = sim::usb::SimUsbBus::instance().plug(kit, static_cast<std::uint8_t>(busNumber));
  return (plugged->busNumber() << 8) | plugged->address();
}

// A chip register's value, or -1 when it was never written or no kit is there.
long long talvo_sim_zephin_register(unsigned busNumber, unsigned address, unsigned reg) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  const auto registers = kit->chip().registerFile();
  const auto found = registers.find(static_cast<std::uint8_t>(reg));
  return found == registers.end() ? -1 : static_cast<long long>(found->second);
}

// A chip memory word (address 256 and up) as the chip holds it, or -1 when it
// was never written or no kit is there.
long long talvo_sim_zephin_memory_word(unsigned busNumber, unsigned address, unsigned memoryAddress) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  const auto memory = kit->chip().memoryFile();
  const auto found = memory.find(memoryAddress);
  return found == memory.end() ? -1 : static_cast<long long>(found->second);
}

// A configuration word of the chip's module, or -1 when it was never written
// or no kit is there.
long talvo_sim_zephin_module_word(unsigned busNumber, unsigned address, unsigned word) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  const auto words = kit->chip().moduleConfiguration();
  const auto found = words.find(static_cast<std::uint16_t>(word));
  return found == words.end() ? -1 : static_cast<long>(found->second);
}

// How many memory words and registers the chip holds; -1 without a kit.
long talvo_sim_zephin_memory_count(unsigned busNumber, unsigned address) {
  const auto kit = kitAt(busNumber, address);
  return kit ? static_cast<long>(kit->chip().memoryFile().size()) : -1;
}

long talvo_sim_zephin_register_count(unsigned busNumber, unsigned address) {
  const auto kit = kitAt(busNumber, address);
  return kit ? static_cast<long>(kit->chip().registerFile().size()) : -1;
}

// Input spikes the chip has taken; -1 without a kit.
long talvo_sim_zephin_input_spikes(unsigned busNumber, unsigned address) {
  const auto kit = kitAt(busNumber, address);
  return kit ? static_cast<long>(kit->chip().inputSpikeCount()) : -1;
}

// Makes the chip stop (1) or resume (0) answering; -1 without a kit.
int talvo_sim_zephin_set_silent(unsigned busNumber, unsigned address, int silent) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  kit->chip().setSilent(silent != 0);
  return 0;
}

// Writes the count of input spikes the chip has taken, as one decimal line,
// to `path` when the process exits (sim/SimExitReport.h). 0, or -1 without a
// kit.
int talvo_sim_zephin_report_input_spikes_at_exit(unsigned busNumber, unsigned address, const char* path) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  sim::reportAtExit([kit] { return static_cast<long>(kit->chip().inputSpikeCount()); }, path);
  return 0;
}
}
