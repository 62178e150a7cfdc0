// Control functions of the simulated tarsk2 dev kit in the preloadable bus
// (see sim/usb/SimControl.h), for Python tests through ctypes.

#include <memory>

#include "sim/SimExitReport.h"
#include "sim/tarsk2/SimTarsk2DevKit.h"
#include "sim/usb/SimUsbBus.h"

namespace {

std::shared_ptr<sim::tarsk2::SimTarsk2DevKit> kitAt(unsigned busNumber, unsigned address) {
  for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) {
      return std::dynamic_pointer_cast<sim::tarsk2::SimTarsk2DevKit>(device);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Returns (bus number << 8) | address.
int talvo_sim_plug_tarsk2_devkit(const char* serialNumber, unsigned busNumber) {
  auto kit = std::make_shared<sim::tarsk2::SimTarsk2DevKit>(serialNumber);
  const auto plugged = sim::usb::SimUsbBus::instance().plug(kit, static_cast<std::uint8_t>(busNumber));
  return (plugged->busNumber() << 8) | plugged->address();
}

// The chip's register (layer, type, index), or -1 when it was never written
// or no tarsk2 dev kit is there.
int talvo_sim_tarsk2_register(unsigned busNumber, unsigned address, unsigned layer, unsigned type,
                              unsigned index) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  const auto registers = kit->chip().registerFile();
  const auto found = registers.find(
      {static_cast<std::uint8_t>(layer), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(index)});
  return found == registers.end() ? -1 : found->second;
}

// How many registers the chip holds; -1 without a kit.
long talvo_sim_tarsk2_register_count(unsigned busNumber, unsigned address) {
  const auto kit = kitAt(busNumber, address);
  return kit ? static_cast<long>(kit->chip().registerFile().size()) : -1;
}

// Input-interface words the chip has taken; -1 without a kit.
long talvo_sim_tarsk2_input_words(unsigned busNumber, unsigned address) {
  const auto kit = kitAt(busNumber, address);
  return kit ? static_cast<long>(kit->chip().inputWordCount()) : -1;
}

// What the converter at the I2C address (0x4E or 0x4F) gives for the
// single-ended input; 0 when set, -1 without a kit.
int talvo_sim_tarsk2_set_adc_input(unsigned busNumber, unsigned address, unsigned i2cAddress, int input,
                                   unsigned value) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  (i2cAddress == 0x4E ? kit->ioAdc() : kit->coreAdc())
      .setSingleEndedInput(input, static_cast<std::uint16_t>(value));
  return 0;
}

// Writes the count of input words the chip has taken, as one decimal line,
// to `path` when the process exits (sim/SimExitReport.h). 0, or -1 without a
// kit.
int talvo_sim_tarsk2_report_input_words_at_exit(unsigned busNumber, unsigned address, const char* path) {
  const auto kit = kitAt(busNumber, address);
  if (!kit) return -1;
  sim::reportAtExit([kit] { return static_cast<long>(kit->chip().inputWordCount()); }, path);
  return 0;
}
}
