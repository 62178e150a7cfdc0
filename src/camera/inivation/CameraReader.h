#pragma once

// The reader that both camera kinds run while started: one thread that takes
// the library's packet containers, turns their polarity events into camera
// events and writes them, one batch per container, into the camera's source
// node.
//
// The thread is made by the first start and serves every later start until
// the camera goes: the channels behind the source node keep the order of what
// one thread puts, not of what successive threads put, so a camera whose
// every start ran a thread of its own could deliver the end of one run after
// the beginning of the next.
//
// Start, stop and the library's shutdown callback may come from different
// threads (a node's dispatcher, the library's own thread when the camera is
// unplugged). A second start is ignored, a stop without a reader does nothing,
// and the shutdown callback only clears the running flag: it never waits for
// the reader, which on its way out stops acquisition and so waits for the
// library's thread that runs the callback. The reader sleeps in the library's
// blocking data get, which returns when a container is ready or acquisition
// has ended; a stop ends acquisition itself, so that the reader wakes at once. A start returns once
// acquisition has started, and raises when it could not: a camera that no longer answers at all is gone. Once
// the camera is gone, every later start or stop says so; a reader that failed later on a library error is
// reported by the next start or stop only.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BasicSourceNode.h"
#include "libcaer/DeviceClasses.h"
#include "vessa/ProcessEnd.h"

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
  // The thread's body: one run of the reader for every start, until shutdown.
  void serve() noexcept;
  void play() noexcept;
  void startAcquisition();
  void readUntilStopped();
  // Stops acquisition after a failure, which is what gets reported.
  void stopAcquisitionQuietly() noexcept;
  // Whether the camera still answers a configuration read.
  bool answers() const noexcept;
  // Clears the running flag, ends acquisition (which wakes the reader's data
  // get) and waits until no run is under way; the caller holds controlMutex.
  void endPlay() noexcept;
  // Whether the caller is the one to stop the running acquisition: the
  // first to ask after it started.
  bool takeAcquisition() noexcept;
  // Raises what made the reader end by itself: an unplug, every time, or a
  // library error, once.
  void reportFailure();

  const libcaer::devices::device& device;
  DvsEventSourceNode& sourceNode;

  std::mutex controlMutex;  // one start, stop or shutdown at a time
  std::thread thread;
  std::atomic<bool> isRunning{false};
  std::atomic<bool> unplugged{false};

  // What start, stop and the thread tell each other.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool playWanted = false;
  bool playing = false;
  bool quitting = false;
  bool startAnswered = false;
  bool acquisitionOpen = false;             // started by the reader, not yet stopped by anyone
  std::optional<std::string> startFailure;  // why the latest start did not start acquisition
  std::optional<std::string> failure;       // why a run ended by itself, until reported

  // Last, so that it goes first, after shutdown has discharged it.
  vessa::ThreadEnlistment enlistment;
};

}  // namespace detail

}  // namespace camera::inivation
