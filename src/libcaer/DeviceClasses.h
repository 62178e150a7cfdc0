#pragma once

// The wrapper classes over the device functions: a device holds its handle
// as a shared handle that closes the device when its last owner goes, and
// turns every refused operation into a runtime error whose text starts with
// the device's description.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libcaer/Backend.h"
#include "libcaer/Cameras.h"
#include "libcaer/Devices.h"
#include "libcaer/Events.h"
#include "libcaer/Helvo.h"

namespace libcaer::devices {

class device {
 public:
  virtual ~device() = default;

  std::string toString() const;
  void sendDefaultConfig() const;
  void configSet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t param) const;
  std::uint32_t configGet(std::int8_t modAddr, std::uint8_t paramAddr) const;
  void dataStart(void (*dataNotifyIncrease)(void*), void (*dataNotifyDecrease)(void*),
                 void* dataNotifyUserPtr, void (*dataShutdownNotify)(void*), void* dataShutdownUserPtr) const;
  void dataStop() const;
  // The next container, or an empty pointer when none waits; a read that
  // failed raises.
  std::unique_ptr<events::EventPacketContainer> dataGet() const;

 protected:
  device() = default;
  // Fails with the description of the device and what it refused.
  [[noreturn]] void fail(const std::string& what) const;

  std::shared_ptr<caer_device_handle> handle;
};

class usb : public device {
 protected:
  usb(std::uint16_t deviceID, std::uint16_t deviceType);
  usb(std::uint16_t deviceID, std::uint16_t deviceType, std::uint8_t busNumberRestrict,
      std::uint8_t devAddressRestrict, const std::string& serialNumberRestrict);
};

class helvo : public usb {
 public:
  explicit helvo(std::uint16_t deviceID);
  helvo(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
        const std::string& serialNumberRestrict);

  caer_helvo_info infoGet() const;
  void sendDataToUSB(const std::uint32_t* data, std::size_t numConfig) const;
  void writeSramWords(const std::uint16_t* data, std::uint32_t baseAddr, std::size_t numWords) const;
  void writeSramN(std::uint16_t neuronAddr, std::uint8_t sramId, std::uint8_t virtualCoreId, bool sx,
                  std::uint8_t dx, bool sy, std::uint8_t dy, std::uint8_t destinationCore) const;
  void writeCam(std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr, std::uint8_t camId,
                std::uint8_t synapseType) const;
  void writePoissonSpikeRate(std::uint16_t neuronAddr, float rateHz) const;
};

class davis : public usb {
 public:
  explicit davis(std::uint16_t deviceID);
  davis(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
        const std::string& serialNumberRestrict);

  caer_davis_info infoGet() const;
};

class dvXplorer : public usb {
 public:
  explicit dvXplorer(std::uint16_t deviceID);
  dvXplorer(std::uint16_t deviceID, std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
            const std::string& serialNumberRestrict);

  caer_dvx_info infoGet() const;
};

namespace discover {

// Every attached device of the type, or of every type for -1.
std::vector<backend::DiscoveryResult> device(std::int16_t deviceType);

}  // namespace discover

}  // namespace libcaer::devices
