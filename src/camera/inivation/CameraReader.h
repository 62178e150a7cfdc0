#pragma once

// The reader that both camera kinds run while started: one thread that takes
// the library's packet containers, turns their polarity events into camera
// events and writes them, one batch per container, into the camera's source
// node.
//
// Start, stop and the library's shutdown callback may come from different
// threads (a node's dispatcher, the library's own thread when the camera is
// unplugged). A second start is ignored, a stop without a reader does nothing,
// and the shutdown callback only clears the running flag: it never waits for
// the reader, which on its way out stops acquisition and so waits for the
// library's thread that runs the callback. Once the camera is gone, every
// later start or stop says so; a reader that failed on a library error is
// reported by the next start or stop only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BasicSourceNode.h"
#include "libcaer/DeviceClasses.h"

namespace camera::inivation {

using DvsEventSourceNode = graph::nodes::BasicSourceNode<event::DvsEvent>;

namespace detail {

// One polarity event: x in bits 17-31 of the data word, y in bits 2-16, the
// polarity in bit 1; bit 0 (the valid mark) is not looked at. The timestamp
// is the library's signed 32-bit one.
event::DvsEvent decodePolarityEvent(std::uint32_t data, std::int32_t timestamp) noexcept;

// The camera events of every polarity packet of a container, in order; other
// packets and absent ones are skipped.
std::vector<event::DvsEvent> polarityEvents(const libcaer::events::EventPacketContainer& container);

class CameraReader {
 public:
  // The device and the node belong to the camera and outlive the reader's
  // thread: the camera stops the reader before either goes.
  CameraReader(const libcaer::devices::device& device, DvsEventSourceNode& sourceNode);
  CameraReader(const CameraReader&) = delete;
  CameraReader& operator=(const CameraReader&) = delete;
  ~CameraReader();

  void start();
  void stop();
  // Stops a reader that still runs and reports nothing; the camera's
  // destructor calls it before the device and the node go.
  void shutdown() noexcept;
  bool running() const noexcept { return isRunning.load(); }

  // The library's data-shutdown callback; its argument is the reader.
  static void usbShutdownHandler(void* reader) noexcept;

 private:
  void run() noexcept;
  void readUntilStopped();
  // Ends and joins a reader thread (running or already finished); the caller
  // holds controlMutex.
  void joinReader() noexcept;
  // Raises what made the reader end by itself: an unplug, every time, or a
  // library error, once.
  void reportFailure();

  const libcaer::devices::device& device;
  DvsEventSourceNode& sourceNode;

  std::mutex controlMutex;  // one start or stop at a time
  std::thread thread;
  std::atomic<bool> isRunning{false};
  std::atomic<bool> unplugged{false};
  std::mutex failureMutex;
  std::optional<std::string> failure;
};

}  // namespace detail

}  // namespace camera::inivation
