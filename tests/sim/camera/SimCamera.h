#pragma once

// A simulated iniVation camera (DAVIS 240, DAVIS 346 or DVXplorer) behind the
// library layer's backend. It records the configuration it gets, answers
// reads from what was written, and while acquiring delivers the known event
// pattern of README.md, as the library's raw words, once per data start.
// It builds the raw words with code of its own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libcaer/Backend.h"
#include "sim/SimForkSafe.h"

namespace simcaer {

enum class CameraKind { Davis240, Davis346, DvXplorer };

struct CameraConfigWrite {
  int module;
  int parameter;
  std::uint32_t value;
  bool operator==(const CameraConfigWrite&) const = default;
};

// One raw event of a packet: the library's data word and timestamp.
struct RawCameraEvent {
  std::uint32_t word;
  std::int32_t timestamp;
};

// One packet of a container: its event type and events.
struct RawPacket {
  std::int16_t eventType;
  std::vector<RawCameraEvent> events;
};

class SimCamera : public std::enable_shared_from_this<SimCamera> {
 public:
  SimCamera(CameraKind kind, std::string serial, std::uint8_t bus, std::uint8_t address);
  ~SimCamera();

  CameraKind kind() const { return cameraKind; }
  std::uint16_t deviceType() const;
  const std::string& serial() const { return serialNumber; }
  std::uint8_t bus() const { return busNumber; }
  std::uint8_t address() const { return deviceAddress; }
  bool claimed() const;
  bool acquiring() const;
  bool attached() const;

  std::vector<CameraConfigWrite> configWrites() const;
  int defaultConfigCount() const;
  int dataStartCount() const;
  // The device id of the latest open.
  std::uint16_t openedId() const;

  // The containers of the pattern, as README.md lists them.
  static std::vector<std::vector<RawPacket>> pattern();
  // Queues one container of the given packets (while acquiring).
  void emit(const std::vector<RawPacket>& packets);
  // Whether each data start delivers the pattern (it does by default).
  void playPatternOnStart(bool play);
  // The next `count` data starts fail as on a library error, the camera
  // staying attached.
  void refuseDataStarts(int count);
  // The next `count` configuration writes fail as on a library error, the
  // camera staying attached; they are not recorded.
  void refuseConfigWrites(int count);
  // The next `count` data stops end acquisition but answer false, as a
  // library that meets an error while stopping does.
  void refuseDataStops(int count);
  // The next `count` data gets while acquiring fail as on a library error,
  // the camera staying attached; a get that waits fails at once.
  void failDataGets(int count);
  // Returns once a blocking data get waits for a container, acquisition
  // running and nothing queued.
  void awaitWaitingGet() const;
  // The camera goes away: acquisition shuts down by itself (the shutdown
  // callback runs on the acquisition thread; unplug returns once it has run)
  // and every later operation is refused.
  void unplug();

  std::unique_ptr<libcaer::backend::Device> open(std::uint16_t deviceId);

 private:
  class Session;
  friend class Session;

  bool configSet(std::int8_t module, std::uint8_t parameter, std::uint32_t value);
  bool configGet(std::int8_t module, std::uint8_t parameter, std::uint32_t* value) const;
  bool dataStart(const libcaer::backend::DataCallbacks& callbacks);
  bool dataStop();
  libcaer::backend::DataGetResult dataGet();
  void queue(caerEventPacketContainer container);
  void release();

  const CameraKind cameraKind;
  const std::string serialNumber;
  const std::uint8_t busNumber;
  const std::uint8_t deviceAddress;

  mutable sim::ForkSafeMutex mutex;
  bool isClaimed = false;
  bool isAttached = true;
  bool playPattern = true;
  std::uint16_t lastId = 0;
  std::vector<CameraConfigWrite> writes;
  std::map<std::pair<int, int>, std::uint32_t> values;
  int defaultConfigs = 0;
  int dataStarts = 0;
  int refusedStartsLeft = 0;
  int refusedWritesLeft = 0;
  int refusedStopsLeft = 0;

  // Acquisition: its own thread only runs the shutdown callback on unplug, as
  // the library runs it on a thread of its own.
  mutable sim::ForkSafeMutex dataMutex;
  mutable sim::ForkSafeConditionVariable dataReady;
  std::deque<caerEventPacketContainer> pending;
  bool isAcquiring = false;
  bool shutDown = false;
  bool blockingGets = false;
  int failedGetsLeft = 0;
  int waitingGetCount = 0;
  libcaer::backend::DataCallbacks callbacks;
  std::thread acquisition;
};

// The library's backend with simulated cameras and helvo1 boards is
// SimCaerBackend (sim/helvo1); cameras plug into it through plugCamera.

}  // namespace simcaer
