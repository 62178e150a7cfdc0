#pragma once

// The device side of the library layer. The functions of Devices.h and
// Helvo.h talk to boards only through the backend installed here; with none
// installed (a machine with nothing attached) discovery finds nothing and
// every open fails. Tests install simulated boards and cameras.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libcaer/Events.h"

namespace libcaer::backend {

// What discovery reports of one helvo1 board (device type 3).
struct HelvoInfo {
  std::uint16_t deviceID = 0;
  std::string deviceSerialNumber;
  std::uint8_t deviceUSBBusNumber = 0;
  std::uint8_t deviceUSBDeviceAddress = 0;
  std::string deviceString;
  std::int16_t logicVersion = 0;
};

// What an open DAVIS or DVXplorer camera reports of itself.
struct CameraInfo {
  std::uint16_t deviceID = 0;
  std::string deviceSerialNumber;
  std::uint8_t deviceUSBBusNumber = 0;
  std::uint8_t deviceUSBDeviceAddress = 0;
  std::int16_t firmwareVersion = 0;
  std::int16_t logicVersion = 0;
  bool deviceIsMaster = false;
  std::int16_t chipID = 0;
  std::int16_t dvsSizeX = 0;
  std::int16_t dvsSizeY = 0;
};

struct DiscoveryResult {
  std::uint16_t deviceType = 0;
  bool deviceErrorOpen = false;
  bool deviceErrorVersion = false;
  HelvoInfo helvoInfo;  // filled for device type 3
};

// The callbacks of a data start; each takes the user pointer given with it.
struct DataCallbacks {
  void (*dataNotifyIncrease)(void*) = nullptr;
  void (*dataNotifyDecrease)(void*) = nullptr;
  void* dataNotifyUserPtr = nullptr;
  void (*dataShutdownNotify)(void*) = nullptr;
  void* dataShutdownUserPtr = nullptr;
};

// What a data get gives: the oldest queued container, which the caller
// frees (nullptr when none waits), or a read that failed on a library error.
struct DataGetResult {
  caerEventPacketContainer container = nullptr;
  bool failed = false;
};

// One opened device. Every operation answers false when the device refuses
// it; a device that has gone refuses every one, configuration reads included.
// dataGet runs on the acquisition thread while the other operations run on
// the thread that drives the device, so a device is safe to use from both.
// dataStart starts the device's own acquisition thread, which calls
// dataNotifyIncrease once for every container it queues. dataGet hands out
// the oldest queued container or none; with the host's blocking data
// exchange set (module -2, parameter 1) it first waits, without a time limit
// of its own, until a container is queued or acquisition ends (a data stop,
// from any thread, or the device going away).
class Device {
 public:
  virtual ~Device() = default;

  virtual std::string toString() const = 0;
  virtual bool sendDefaultConfig() = 0;
  virtual bool configSet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t param) = 0;
  virtual bool configGet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t* param) = 0;
  virtual bool dataStart(const DataCallbacks& callbacks) = 0;
  // Ends acquisition; returns once the acquisition thread has ended.
  virtual bool dataStop() = 0;
  virtual DataGetResult dataGet() = 0;

  // Cameras; other devices answer all zero.
  virtual CameraInfo cameraInfo() const { return {}; }

  // helvo1 boards; other devices refuse them.
  virtual HelvoInfo helvoInfo() const { return {}; }
  virtual bool sendDataToUSB(const std::uint32_t* /*words*/, std::size_t /*count*/) { return false; }
  virtual bool writeSramWords(const std::uint16_t* /*words*/, std::uint32_t /*baseAddr*/,
                              std::size_t /*count*/) {
    return false;
  }
  virtual bool writeSramN(std::uint16_t /*neuronAddr*/, std::uint8_t /*sramId*/,
                          std::uint8_t /*virtualCoreId*/, bool /*sx*/, std::uint8_t /*dx*/, bool /*sy*/,
                          std::uint8_t /*dy*/, std::uint8_t /*destinationCore*/) {
    return false;
  }
  virtual bool writeCam(std::uint16_t /*inputNeuronAddr*/, std::uint16_t /*neuronAddr*/,
                        std::uint8_t /*camId*/, std::uint8_t /*synapseType*/) {
    return false;
  }
  virtual bool writePoissonSpikeRate(std::uint16_t /*neuronAddr*/, float /*rateHz*/) { return false; }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Every attached device of the type, or of every type for -1.
  virtual std::vector<DiscoveryResult> discover(std::int16_t deviceType) = 0;
  // The first free device of the type that matches the restrictions (0 and
  // an empty serial restrict nothing), or an empty pointer.
  virtual std::unique_ptr<Device> open(std::uint16_t deviceID, std::uint16_t deviceType,
                                       std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
                                       const std::string& serialNumberRestrict) = 0;
};

// Installs a backend for the process (an empty pointer removes it). Devices
// already open keep working with the backend that opened them.
void install(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> installed();

}  // namespace libcaer::backend
