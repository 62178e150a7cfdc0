#pragma once

// A DVXplorer camera, opened and configured through the library layer when
// it is constructed; it runs the same reader as the DAVIS cameras and has no
// biases of its own.

#include <atomic>
#include <cstdint>

#include "camera/event/DvsEvent.h"
#include "camera/inivation/CameraReader.h"
#include "device/DeviceInfo.h"
#include "graph/nodes/BasicSourceNode.h"
#include "libcaer/DeviceClasses.h"
#include "ruvex/Meta.h"

namespace camera::inivation {

class DvXplorer {
 public:
  explicit DvXplorer(const device::DeviceInfo& info);
  DvXplorer(const DvXplorer&) = delete;
  DvXplorer& operator=(const DvXplorer&) = delete;
  ~DvXplorer();

  void start();
  void stop();
  DvsEventSourceNode& getSourceNode() noexcept { return sourceNode; }
  bool isRunning() const noexcept { return reader.running(); }

  // The library device id of the next camera of this class; it counts apart
  // from the DAVIS cameras'.
  static std::atomic<std::uint32_t> deviceId;

 private:
  detail::CameraReader reader;
  libcaer::devices::dvXplorer device;
  DvsEventSourceNode sourceNode;
};

}  // namespace camera::inivation

template <>
struct ruvex::MetaFunctionHolder<camera::inivation::DvXplorer> {
  using T = camera::inivation::DvXplorer;
  static constexpr auto memberFuncs = std::make_tuple(
      method("start", &T::start), method("stop", &T::stop), method("getSourceNode", &T::getSourceNode));
};
