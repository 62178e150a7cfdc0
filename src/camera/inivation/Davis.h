#pragma once

// A DAVIS 240 or DAVIS 346 camera, opened and configured through the library
// layer when it is constructed. While started, its reader writes the camera's
// events into its source node. Destroying a camera stops its reader if it
// still runs, closes the device and drops the node's destinations.

#include <atomic>
#include <cstdint>

#include "camera/event/DvsEvent.h"
#include "camera/inivation/CameraReader.h"
#include "device/DeviceInfo.h"
#include "graph/nodes/BasicSourceNode.h"
#include "libcaer/DeviceClasses.h"
#include "ruvex/Meta.h"

namespace camera::inivation {

class Davis {
 public:
  // Opens the camera at the record's bus number and address (the low 8 bits
  // of each) with its serial number; raises the library's error when none
  // matches or the configuration fails.
  explicit Davis(const device::DeviceInfo& info);
  Davis(const Davis&) = delete;
  Davis& operator=(const Davis&) = delete;
  ~Davis();

  void start();
  void stop();
  DvsEventSourceNode& getSourceNode() noexcept { return sourceNode; }
  bool isRunning() const noexcept { return reader.running(); }

  // The library device id of the next camera of this class.
  static std::atomic<std::uint32_t> deviceId;

 private:
  // Member order makes destruction drop the node first, then close the
  // device; the reader is stopped before either.
  detail::CameraReader reader;
  libcaer::devices::davis device;
  DvsEventSourceNode sourceNode;
};

}  // namespace camera::inivation

template <>
struct ruvex::MetaFunctionHolder<camera::inivation::Davis> {
  using T = camera::inivation::Davis;
  static constexpr auto memberFuncs = std::make_tuple(
      method("start", &T::start), method("stop", &T::stop), method("getSourceNode", &T::getSourceNode));
};
