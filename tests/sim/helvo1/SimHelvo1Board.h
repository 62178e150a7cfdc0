#pragma once

// A simulated helvo1 board behind the library layer's backend: it records
// every configuration write, block word, SRAM word and Poisson rate it gets,
// keeps the chips' CAM, SRAM and bias entries as those writes leave them,
// and produces spike packets by the rule of README.md. It decodes the words
// with code of its own.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libcaer/Backend.h"
#include "sim/SimForkSafe.h"
#include "sim/camera/SimCamera.h"

namespace simcaer {

struct ConfigWrite {
  int module;
  int parameter;
  std::uint32_t value;
  bool operator==(const ConfigWrite&) const = default;
};

struct CamEntry {
  unsigned inputNeuron;  // (core << 8) | neuron
  unsigned synapseType;
  bool operator==(const CamEntry&) const = default;
};

struct SramEntry {
  unsigned virtualCore, sx, dx, sy, dy, coreMask;
  bool operator==(const SramEntry&) const = default;
};

struct BiasEntry {
  unsigned coarseField, fine;
  bool sexN, enabled, typeNormal, biasHigh;
  bool operator==(const BiasEntry&) const = default;
};

struct SimChip {
  std::map<unsigned, std::array<std::optional<CamEntry>, 64>> cam;  // by neuron address
  std::map<unsigned, std::array<std::optional<SramEntry>, 4>> sram;
  std::map<unsigned, BiasEntry> biases;  // by bias address
};

// One raw event of a packet.
struct RawEvent {
  std::uint32_t word;
  std::int32_t timestamp;
};

// One packet of a container: the library's event type (12 spikes, 0 special
// events, ...; absentHelvo1Packet for a missing packet), its events and its
// timestamp-overflow counter.
inline constexpr std::int16_t absentHelvo1Packet = -1;
struct Helvo1Packet {
  std::int16_t eventType;
  std::vector<RawEvent> events;
  std::int32_t overflow = 0;
};

class SimHelvo1Board : public std::enable_shared_from_this<SimHelvo1Board> {
 public:
  SimHelvo1Board(std::string serial, std::uint8_t bus, std::uint8_t address, std::int16_t logicVersion = 7);
  ~SimHelvo1Board();

  libcaer::backend::HelvoInfo info() const;
  bool claimed() const;

  // What the board took, in order.
  std::vector<ConfigWrite> configWrites() const;
  std::vector<std::pair<int, std::uint32_t>> blockWords() const;  // (selected chip, word)
  std::map<std::uint32_t, std::uint16_t> fpgaSram() const;
  std::vector<std::pair<std::uint16_t, float>> poissonWrites() const;
  int defaultConfigCount() const;
  SimChip chip(int chipId) const;
  std::uint32_t spikeGenRegister(int parameter) const;

  // Queues one spike packet with the given overflow counter.
  void emit(const std::vector<RawEvent>& events, std::int32_t overflow = 0);
  // Queues one container of the given packets, in their order.
  void emitPackets(const std::vector<Helvo1Packet>& packets);
  // Fails the nth configuration write from now (1 = the next one).
  void failConfigWrite(int n);

  // The session of an opened board.
  std::unique_ptr<libcaer::backend::Device> open(std::uint16_t deviceId);

  // The board goes away, as a board whose cable is pulled: its acquisition
  // ends (the shutdown callback of the data start, if any, runs on the
  // acquisition thread; unplug returns once it has run), nothing queued is
  // delivered, and every later operation of its session is refused.
  void unplug();

 private:
  class Session;
  friend class Session;

  bool configSet(std::uint8_t module, std::uint8_t parameter, std::uint32_t value);
  void applyBlockWord(std::uint32_t word);
  void play(const std::vector<std::pair<unsigned, unsigned>>& stimuli);  // (word, isi)
  void queue(caer_event_packet_container* container);
  bool dataStart(const libcaer::backend::DataCallbacks& callbacks);
  bool dataStop();
  caerEventPacketContainer dataGet();
  void release();

  const std::string serial;
  const std::uint8_t bus;
  const std::uint8_t address;
  const std::int16_t logicVersion;

  mutable sim::ForkSafeMutex mutex;
  bool isClaimed = false;
  bool isAttached = true;
  std::vector<ConfigWrite> writes;
  std::vector<std::pair<int, std::uint32_t>> words;
  std::map<std::uint32_t, std::uint16_t> sramWords;
  std::vector<std::pair<std::uint16_t, float>> rateWrites;
  std::array<float, 1024> rates{};
  std::array<SimChip, 4> chips;
  std::array<std::uint32_t, 7> spikeGen{};
  std::uint32_t poissonRun = 0;
  std::uint32_t poissonChip = 0;
  int selectedChip = 0;
  int defaultConfigs = 0;
  int failAfter = 0;
  std::uint32_t now = 0;

  // Acquisition.
  sim::ForkSafeMutex dataMutex;
  sim::ForkSafeConditionVariable dataReady;
  std::deque<caerEventPacketContainer> pending;
  std::deque<caerEventPacketContainer> delivered;
  int notificationsDue = 0;
  bool acquiring = false;
  bool shutDown = false;
  libcaer::backend::DataCallbacks callbacks;
  std::thread acquisition;
};

// The backend of a process's simulated devices: helvo1 boards and cameras.
// Cameras are listed by the USB bus, not by the library's discovery.
class SimCaerBackend : public libcaer::backend::Backend {
 public:
  std::shared_ptr<SimCamera> plugCamera(CameraKind kind, const std::string& serial, std::uint8_t bus,
                                        std::uint8_t address);
  // An attached camera, or one unplugged before.
  std::shared_ptr<SimCamera> camera(const std::string& serial) const;
  // The camera goes away: see SimCamera::unplug.
  void unplugCamera(const std::string& serial);

  std::shared_ptr<SimHelvo1Board> plugHelvo1(const std::string& serial, std::uint8_t bus,
                                             std::uint8_t address);
  // The board leaves discovery and goes away: see SimHelvo1Board::unplug.
  void unplug(const std::string& serial);
  std::shared_ptr<SimHelvo1Board> board(const std::string& serial) const;
  // A device of another type that discovery lists and nothing can open.
  void plugOtherDevice(std::uint16_t deviceType);

  std::vector<libcaer::backend::DiscoveryResult> discover(std::int16_t deviceType) override;
  std::unique_ptr<libcaer::backend::Device> open(std::uint16_t deviceID, std::uint16_t deviceType,
                                                 std::uint8_t busNumberRestrict,
                                                 std::uint8_t devAddressRestrict,
                                                 const std::string& serialNumberRestrict) override;

 private:
  mutable sim::ForkSafeMutex mutex;
  std::vector<std::shared_ptr<SimHelvo1Board>> boards;
  std::vector<std::shared_ptr<SimCamera>> cameras;
  std::vector<std::shared_ptr<SimCamera>> unpluggedCameras;
  std::vector<std::uint16_t> others;
};

}  // namespace simcaer
