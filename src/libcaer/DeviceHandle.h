#pragma once

// What a device handle holds: the backend device and the backend that made
// it (kept alive as long as the device is open). Internal to the layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libcaer/Backend.h"

struct caer_device_handle {
  std::uint16_t deviceType = 0;
  std::shared_ptr<libcaer::backend::Backend> backend;
  std::unique_ptr<libcaer::backend::Device> device;
  std::string description;
  bool dataRunning = false;
};

struct caer_device_discovery_result;

namespace libcaer::detail {
const std::vector<backend::DiscoveryResult>& discoveryResults(caer_device_discovery_result* discovered);
// caerDeviceDataGet with the reason for no container: none waited, or the
// read failed.
backend::DataGetResult dataGet(caer_device_handle* handle);
}  // namespace libcaer::detail
