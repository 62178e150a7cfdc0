/*
 * Wraps the plain device functions in classes that raise an exception where those functions answer
 * false or null. The usb constructor opens the device and keeps it in a shared handle whose
 * deleter closes it, while the classes derived from usb fix the device type and add their own
 * operations. A refused operation ends in fail, which needs an open handle for its description, so
 * a failed open throws its own message instead. Acquired data leaves dataGet as a container that
 * owns its packets.
 */
#include "libcaer/DeviceClasses.h"

#include <stdexcept>

#include "libcaer/DeviceHandle.h"

namespace libcaer::devices {

// Reads the description stored in the handle when the device was opened, so the device itself is
// not asked again.
std::string device::toString() const { return caerDeviceToString(handle.get()); }

void device::fail(const std::string& what) const { throw std::runtime_error(toString() + ": " + what); }

void device::sendDefaultConfig() const {
  if (!caerDeviceSendDefaultConfig(handle.get())) fail("failed to send default configuration.");
}

void device::configSet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t param) const {
  if (!caerDeviceConfigSet(handle.get(), modAddr, paramAddr, param)) {
    // to_string widens the 8-bit addresses to int, so they appear as numbers such as -2 and not as
    // characters.
    fail("failed to set configuration parameter, modAddr=" + std::to_string(modAddr) +
         ", paramAddr=" + std::to_string(paramAddr) + ", param=" + std::to_string(param) + ".");
  }
}

std::uint32_t device::configGet(std::int8_t modAddr, std::uint8_t paramAddr) const {
  // The 0 is never returned for a refused read, because fail throws first; a returned 0 is what a
  // successful read delivered.
  std::uint32_t param = 0;
  if (!caerDeviceConfigGet(handle.get(), modAddr, paramAddr, &param)) {
    fail("failed to get configuration parameter, modAddr=" + std::to_string(modAddr) +
         ", paramAddr=" + std::to_string(paramAddr) + ".");
  }
  return param;
}

void device::dataStart(void (*dataNotifyIncrease)(void*), void (*dataNotifyDecrease)(void*),
                       void* dataNotifyUserPtr, void (*dataShutdownNotify)(void*),
                       void* dataShutdownUserPtr) const {
  // A start while acquisition already runs is refused by the handle's running flag and raises here
  // as well.
  if (!caerDeviceDataStart(handle.get(), dataNotifyIncrease, dataNotifyDecrease, dataNotifyUserPtr,
                           dataShutdownNotify, dataShutdownUserPtr)) {
    fail("failed to start data transfer.");
  }
}

void device::dataStop() const {
  // Stopping when nothing runs counts as a refusal, so a second stop in a row raises.
  if (!caerDeviceDataStop(handle.get())) fail("failed to stop data transfer.");
}

std::unique_ptr<events::EventPacketContainer> device::dataGet() const {
  // Uses the internal read because caerDeviceDataGet answers null both when no container waits and
  // when the read failed. Here the first gives an empty pointer and the second raises.
  const auto got = detail::dataGet(handle.get());
  if (got.failed) fail("failed to get data.");
  caerEventPacketContainer container = got.container;
  if (container == nullptr) return nullptr;
  // The wrapper takes each packet and leaves null in its slot, so the free that follows deletes
  // just the record. Freeing first would leave the wrapper reading deleted memory.
  auto wrapped = std::make_unique<events::EventPacketContainer>(container);
  caerEventPacketContainerFree(container);  // its packets now belong to the wrapper
  return wrapped;
}

usb::usb(std::uint16_t deviceID, std::uint16_t deviceType) : usb(deviceID, deviceType, 0, 0, "") {}

usb::usb(std::uint16_t deviceID, std::uint16_t deviceType, std::uint8_t busNumberRestrict,
         std::uint8_t devAddressRestrict, const std::string& serialNumberRestrict) {
  caerDeviceHandle opened = caerDeviceOpen(deviceID, deviceType, busNumberRestrict, devAddressRestrict,
                                           serialNumberRestrict.c_str());
  // Null means either that no backend is installed or that the backend returned no device. fail is
  // not used because there is no handle yet to describe.
  if (opened == nullptr) {
    throw std::runtime_error("Failed to open device of type " + std::to_string(deviceType) + " with ID " +
                             std::to_string(deviceID) + ": no free device matches.");
  }
  // The deleter works on its own copy of the pointer, which is the one caerDeviceClose sets to
  // null. Closing also stops an acquisition that still runs, so the last owner need not call
  // dataStop first.
  handle = std::shared_ptr<caer_device_handle>(opened, [](caerDeviceHandle h) { caerDeviceClose(&h); });
}

helvo::helvo(std::uint16_t deviceID) : usb(deviceID, CAER_DEVICE_HELVO) {}

helvo::helvo(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
             const std::string& serialNumberRestrict)
    : usb(deviceID, CAER_DEVICE_HELVO, busNumberRestrict, devAddressRestrict, serialNumberRestrict) {}

// The deviceString in the record points into the shared handle, so it must not be used after the
// last object sharing that handle is gone.
caer_helvo_info helvo::infoGet() const { return caerHelvoInfoGet(handle.get()); }

void helvo::sendDataToUSB(const std::uint32_t* data, std::size_t numConfig) const {
  // A null data pointer gets past the argument check only with a count of 0; with any other count
  // it is refused and raises.
  if (!caerHelvoSendDataToUSB(handle.get(), data, numConfig)) {
    fail("failed to send " + std::to_string(numConfig) + " configuration words.");
  }
}

void helvo::writeSramWords(const std::uint16_t* data, std::uint32_t baseAddr, std::size_t numWords) const {
  // The same null rule holds here: no data is accepted only when numWords is 0.
  if (!caerHelvoWriteSramWords(handle.get(), data, baseAddr, numWords)) {
    fail("failed to write " + std::to_string(numWords) + " SRAM words from address " +
         std::to_string(baseAddr) + ".");
  }
}

void helvo::writeSramN(std::uint16_t neuronAddr, std::uint8_t sramId, std::uint8_t virtualCoreId, bool sx,
                       std::uint8_t dx, bool sy, std::uint8_t dy, std::uint8_t destinationCore) const {
  if (!caerHelvoWriteSramN(handle.get(), neuronAddr, sramId, virtualCoreId, sx, dx, sy, dy,
                           destinationCore)) {
    // The message identifies the entry by SRAM and neuron and leaves out the routing fields, so a
    // caller who needs those must add them.
    fail("failed to write SRAM " + std::to_string(sramId) + " of neuron " + std::to_string(neuronAddr) + ".");
  }
}

void helvo::writeCam(std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr, std::uint8_t camId,
                     std::uint8_t synapseType) const {
  if (!caerHelvoWriteCam(handle.get(), inputNeuronAddr, neuronAddr, camId, synapseType)) {
    fail("failed to write CAM " + std::to_string(camId) + " of neuron " + std::to_string(neuronAddr) + ".");
  }
}

void helvo::writePoissonSpikeRate(std::uint16_t neuronAddr, float rateHz) const {
  if (!caerHelvoWritePoissonSpikeRate(handle.get(), neuronAddr, rateHz)) {
    fail("failed to write Poisson spike rate of neuron " + std::to_string(neuronAddr) + ".");
  }
}

davis::davis(std::uint16_t deviceID) : usb(deviceID, CAER_DEVICE_DAVIS) {}

davis::davis(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
             const std::string& serialNumberRestrict)
    : usb(deviceID, CAER_DEVICE_DAVIS, busNumberRestrict, devAddressRestrict, serialNumberRestrict) {}

// The constructor opened the handle with the type this getter compares against, so the record is
// filled and not left at its defaults.
caer_davis_info davis::infoGet() const { return caerDavisInfoGet(handle.get()); }

dvXplorer::dvXplorer(std::uint16_t deviceID) : usb(deviceID, CAER_DEVICE_DVXPLORER) {}

dvXplorer::dvXplorer(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
                     const std::string& serialNumberRestrict)
    : usb(deviceID, CAER_DEVICE_DVXPLORER, busNumberRestrict, devAddressRestrict, serialNumberRestrict) {}

caer_dvx_info dvXplorer::infoGet() const { return caerDVXplorerInfoGet(handle.get()); }

namespace discover {

// Finding nothing is not an error: the result is then an empty vector, also when no backend is
// installed. Only a negative count raises.
std::vector<backend::DiscoveryResult> device(std::int16_t deviceType) {
  caerDeviceDiscoveryResult found = nullptr;
  if (caerDeviceDiscover(deviceType, &found) < 0) {
    throw std::runtime_error("Device discovery failed.");
  }
  // auto drops the reference that discoveryResults returns, so this is a copy. Binding it as a
  // reference would leave it dangling once the next line frees the record.
  auto results = detail::discoveryResults(found);
  caerDeviceDiscoverFree(found);
  return results;
}

}  // namespace discover

}  // namespace libcaer::devices
