/*
 * Simulates helvo1 boards and hands them out through a backend that also holds cameras and other
 * devices. Opening a board claims it for one session, whose destructor frees it again.
 * Configuration writes, block words and SRAM words land in the board's tables, and a start write
 * turns them into spikes: configSet gathers the stimuli, play matches them against the CAM
 * entries, queue wakes the acquisition thread to notify the client, and dataGet hands the
 * container out. One mutex guards the configuration and dataMutex the acquisition; where both are
 * held, mutex is taken first.
 */
#include "sim/helvo1/SimHelvo1Board.h"

#include <algorithm>

#include "sim/SimBits.h"

namespace simcaer {

namespace {

constexpr std::int16_t spikeEventType = 12;
constexpr std::int16_t specialEventType = 0;
// The special event at the head of every play's container: the library's
// valid mark and type 1 in bits 1-7. Taken for a spike, it would be neuron 0
// of core 1 on chip 0.
constexpr std::uint32_t playSpecialWord = 0x3;
constexpr std::uint16_t helvoDeviceType = 3;

// The board's configuration modules.
enum Module : std::uint8_t {
  systemModule = 0,
  chipModule = 5,
  clearCam = 10,
  clearSram = 11,
  spikeGenModule = 16,
  poissonModule = 18
};

// Reads a field from a word by its first bit and its width: bits(word, 12, 3) takes bits 12 to 14.
constexpr auto bits = &sim::bitsOf<unsigned>;

// A spike as the board reports it: neuron in bits 12 and up, chip in bits
// 6-11, core in bits 1-5, bit 0 the valid mark.
std::uint32_t spikeWord(unsigned chip, unsigned core, unsigned neuron) {
  // Chip 2, core 1, neuron 5 gives 0x5000 | 0x80 | 0x2 | 0x1 = 0x5083.
  return (neuron << 12) | (chip << 6) | (core << 1) | 1U;
}

}  // namespace

// The one open handle on a board. It shares ownership, so the board outlives its removal from the
// backend for as long as a client still holds the session.
class SimHelvo1Board::Session : public libcaer::backend::Device {
 public:
  Session(std::shared_ptr<SimHelvo1Board> board, std::uint16_t deviceId)
      : board(std::move(board)), id(deviceId) {}
  ~Session() override {
    // The acquisition ends before the claim is given up, so the next session never finds this
    // one's thread running or its containers queued.
    board->dataStop();
    board->release();
  }

  std::string toString() const override {
    return "HELVO1 ID-" + std::to_string(id) + " SN-" + board->serial + " [" + std::to_string(board->bus) +
           ":" + std::to_string(board->address) + "]";
  }
  bool sendDefaultConfig() override {
    std::lock_guard lock(board->mutex);
    if (!board->isAttached) return false;
    // The default configuration is only counted; no register or table changes.
    ++board->defaultConfigs;
    return true;
  }
  bool configSet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t param) override {
    return board->configSet(static_cast<std::uint8_t>(modAddr), paramAddr, param);
  }
  bool configGet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t* param) override {
    std::lock_guard lock(board->mutex);
    if (!board->isAttached) return false;
    *param = 0;
    // Only the spike generator's registers can be read back. Any other module or parameter reads
    // as 0 and still succeeds.
    if (modAddr == spikeGenModule && paramAddr < board->spikeGen.size()) *param = board->spikeGen[paramAddr];
    return true;
  }
  bool dataStart(const libcaer::backend::DataCallbacks& callbacks) override {
    return board->dataStart(callbacks);
  }
  bool dataStop() override { return board->dataStop(); }
  libcaer::backend::DataGetResult dataGet() override { return {board->dataGet(), false}; }
  libcaer::backend::HelvoInfo helvoInfo() const override {
    auto info = board->info();
    // The board does not know the id its opener chose, so the session fills it in.
    info.deviceID = id;
    return info;
  }
  bool sendDataToUSB(const std::uint32_t* words, std::size_t count) override {
    std::lock_guard lock(board->mutex);
    if (!board->isAttached) return false;
    for (std::size_t i = 0; i < count; ++i) {
      // A block word carries no chip number. It goes to the chip selected at this moment, so the
      // select write has to come first.
      board->words.emplace_back(board->selectedChip, words[i]);
      board->applyBlockWord(words[i]);
    }
    return true;
  }
  bool writeSramWords(const std::uint16_t* words, std::uint32_t baseAddr, std::size_t count) override {
    std::lock_guard lock(board->mutex);
    if (!board->isAttached) return false;
    for (std::size_t i = 0; i < count; ++i)
      board->sramWords[baseAddr + static_cast<std::uint32_t>(i)] = words[i];
    return true;
  }
  bool writePoissonSpikeRate(std::uint16_t neuronAddr, float rateHz) override {
    std::lock_guard lock(board->mutex);
    // The table has 1024 rates, so address 1023 is the last one taken. A refused write is not
    // recorded either.
    if (!board->isAttached || neuronAddr >= board->rates.size()) return false;
    board->rates[neuronAddr] = rateHz;
    board->rateWrites.emplace_back(neuronAddr, rateHz);
    return true;
  }

 private:
  std::shared_ptr<SimHelvo1Board> board;
  std::uint16_t id;
};

SimHelvo1Board::SimHelvo1Board(std::string serial, std::uint8_t bus, std::uint8_t address,
                               std::int16_t logicVersion)
    : serial(std::move(serial)), bus(bus), address(address), logicVersion(logicVersion) {}

SimHelvo1Board::~SimHelvo1Board() {
  // A std::thread destroyed while still joinable ends the process, so the acquisition is joined
  // here.
  dataStop();
  for (auto* container : pending) caerEventPacketContainerFree(container);
}

// Takes no lock, as it reads only const members. The backend can therefore call it while holding
// its own mutex.
libcaer::backend::HelvoInfo SimHelvo1Board::info() const {
  libcaer::backend::HelvoInfo info;
  info.deviceSerialNumber = serial;
  info.deviceUSBBusNumber = bus;
  info.deviceUSBDeviceAddress = address;
  info.logicVersion = logicVersion;
  info.deviceString = "HELVO1 SN-" + serial;
  return info;
}

bool SimHelvo1Board::claimed() const {
  std::lock_guard lock(mutex);
  return isClaimed;
}

std::unique_ptr<libcaer::backend::Device> SimHelvo1Board::open(std::uint16_t deviceId) {
  {
    // Test and claim happen under one lock, so of two simultaneous opens just one gets the board
    // and the other gets null.
    std::lock_guard lock(mutex);
    if (isClaimed) return nullptr;
    isClaimed = true;
  }
  // shared_from_this needs a board already owned by a shared_ptr, as plugHelvo1 creates it.
  return std::make_unique<Session>(shared_from_this(), deviceId);
}

void SimHelvo1Board::release() {
  std::lock_guard lock(mutex);
  isClaimed = false;
}

// Like the other record getters, returns a copy made under the lock, which later writes do not
// change.
std::vector<ConfigWrite> SimHelvo1Board::configWrites() const {
  std::lock_guard lock(mutex);
  return writes;
}

std::vector<std::pair<int, std::uint32_t>> SimHelvo1Board::blockWords() const {
  std::lock_guard lock(mutex);
  return words;
}

std::map<std::uint32_t, std::uint16_t> SimHelvo1Board::fpgaSram() const {
  std::lock_guard lock(mutex);
  return sramWords;
}

std::vector<std::pair<std::uint16_t, float>> SimHelvo1Board::poissonWrites() const {
  std::lock_guard lock(mutex);
  return rateWrites;
}

int SimHelvo1Board::defaultConfigCount() const {
  std::lock_guard lock(mutex);
  return defaultConfigs;
}

SimChip SimHelvo1Board::chip(int chipId) const {
  std::lock_guard lock(mutex);
  // Throws std::out_of_range for an id outside 0 to 3; a negative id becomes a huge index and
  // throws too.
  return chips.at(static_cast<std::size_t>(chipId));
}

std::uint32_t SimHelvo1Board::spikeGenRegister(int parameter) const {
  std::lock_guard lock(mutex);
  return spikeGen.at(static_cast<std::size_t>(parameter));
}

void SimHelvo1Board::failConfigWrite(int n) {
  std::lock_guard lock(mutex);
  failAfter = n;
}

// Takes one configuration write: records it, then applies it to the selected chip or to the board.
// Unknown modules and parameters are recorded and succeed without effect. The lock is held
// throughout, also while play runs.
bool SimHelvo1Board::configSet(std::uint8_t module, std::uint8_t parameter, std::uint32_t value) {
  std::lock_guard lock(mutex);
  if (!isAttached) return false;
  // Counts down to the failing write: with 3, two writes pass and the third is refused, unrecorded
  // and without effect. The counter then rests at 0, so later writes pass again.
  if (failAfter > 0 && --failAfter == 0) return false;
  writes.push_back({module, parameter, value});
  // Bound before the switch, so a write that selects another chip takes effect from the next write
  // on.
  auto& selected = chips[static_cast<std::size_t>(selectedChip)];
  switch (module) {
    case systemModule:
      // Restarts the board's clock, from which play stamps its spikes.
      if (parameter == 2 && value == 1) now = 0;
      break;
    case chipModule:
      // A chip number of 4 or more leaves the selection as it was, which keeps selectedChip a
      // valid index.
      if (parameter == 1 && value < chips.size()) selectedChip = static_cast<int>(value);
      if (parameter == 2) {
        // Bits 16-23 are the bias address. 0x123456 sets bias 0x12 to coarse field 3 and fine
        // value 0x45, with sexN and typeNormal true, enabled and biasHigh false.
        selected.biases[bits(value, 16, 8)] =
            BiasEntry{bits(value, 12, 3),     bits(value, 4, 8),      bits(value, 2, 1) != 0,
                      bits(value, 3, 1) != 0, bits(value, 1, 1) != 0, bits(value, 0, 1) != 0};
      }
      break;
    case clearCam:
      selected.cam.clear();
      break;
    case clearSram:
      selected.sram.clear();
      break;
    case spikeGenModule:
      if (parameter < spikeGen.size()) {
        // Tested before the register is stored, because a start is the step from 0 to 1. Writing 1
        // again plays nothing until a 0 has been written. The other registers are read at the
        // start, so they must be set before it.
        const bool starts = parameter == 0 && value == 1 && spikeGen[0] == 0;
        spikeGen[parameter] = value;
        if (starts) {
          const bool variableIsi = spikeGen[1] != 0;
          // The fixed interval is register 4 times register 5, with a zero in register 5 counted
          // as 1: 10 and 0 give 10.
          const unsigned fixedIsi = spikeGen[4] * std::max<std::uint32_t>(spikeGen[5], 1);
          std::vector<std::pair<unsigned, unsigned>> stimuli;
          std::uint32_t at = spikeGen[2];
          // Register 3 holds the number of stimuli less one, so 2 plays three. The cap of 4096
          // bounds the loop for large register values.
          for (std::uint32_t i = 0; i <= spikeGen[3] && i < 4096; ++i) {
            const unsigned word = sramWords.count(at) != 0 ? sramWords.at(at) : 0;
            ++at;
            unsigned isi = fixedIsi;
            // With variable intervals, each stimulus takes two SRAM addresses, word then interval:
            // from base 0, words come from 0, 2, 4 and intervals from 1, 3, 5. An address never
            // written reads as 0 but is still stepped over, which keeps the pairs aligned.
            if (variableIsi) isi = sramWords.count(at) != 0 ? sramWords.at(at++) : (at++, 0);
            stimuli.emplace_back(word, isi);
          }
          play(stimuli);
        }
      }
      break;
    case poissonModule:
      if (parameter == 3) poissonChip = value;
      if (parameter == 0) {
        const bool starts = value == 1 && poissonRun == 0;
        poissonRun = value;
        if (starts) {
          std::vector<std::pair<unsigned, unsigned>> stimuli;
          for (unsigned a = 0; a < rates.size(); ++a) {
            // A source with a positive rate fires once per start, whatever the rate. Its word
            // addresses all four cores in the layout play decodes: source 0x105 on chip 1 gives
            // 0xF | 0x10 | 0x140 | 0x4000 = 0x415F.
            if (rates[a] > 0)
              stimuli.emplace_back(0xFU | ((a >> 8) & 3U) << 4 | (a & 0xFFU) << 6 | (poissonChip & 3U) << 14,
                                   1);
          }
          play(stimuli);
        }
      }
      break;
    default:
      break;
  }
  return true;
}

// Stores one CAM or SRAM entry in the selected chip; the caller holds the mutex. Bit 31 marks a
// CAM word and is tested first, then bit 30 an SRAM word. A word with neither changes nothing.
void SimHelvo1Board::applyBlockWord(std::uint32_t word) {
  auto& selected = chips[static_cast<std::size_t>(selectedChip)];
  if (bits(word, 31, 1) != 0) {
    // The slot has six bits, so it always fits the 64 entries. 0x80140309 makes neuron 3 listen in
    // slot 2 to input 5 with synapse type 1.
    selected.cam[bits(word, 8, 10)][bits(word, 2, 6)] = CamEntry{bits(word, 18, 10), bits(word, 0, 2)};
  } else if (bits(word, 30, 1) != 0) {
    selected.sram[bits(word, 14, 10)][bits(word, 12, 2)] =
        SramEntry{bits(word, 10, 2), bits(word, 9, 1), bits(word, 7, 2),
                  bits(word, 6, 1),  bits(word, 4, 2), bits(word, 0, 4)};
  }
}

// Turns stimuli into one spike packet. A neuron of the target chip fires when its core is in the
// word's mask and one of its CAM entries names the input; synapse types and SRAM entries play no
// part. The caller holds the mutex, which guards both the chips and the clock.
void SimHelvo1Board::play(const std::vector<std::pair<unsigned, unsigned>>& stimuli) {
  const auto start = static_cast<std::int32_t>(now);
  auto* packet = new caer_event_packet_header;
  packet->eventType = spikeEventType;
  for (const auto& [word, isi] : stimuli) {
    const unsigned coreMask = bits(word, 0, 4);
    const unsigned input = bits(word, 4, 2) << 8 | bits(word, 6, 8);
    // The word names its own target chip, independent of the chip selected for configuration.
    const unsigned target = bits(word, 14, 2);
    for (const auto& [neuron, entries] : chips[target].cam) {
      if ((coreMask >> (neuron >> 8) & 1U) == 0) continue;
      // Several matching entries still make a single spike per stimulus.
      const bool listens = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry && entry->inputNeuron == input;
      });
      if (listens) {
        packet->events.push_back(
            {spikeWord(target, neuron >> 8, neuron & 0xFFU), static_cast<std::int32_t>(now)});
      }
    }
    // Each stimulus moves the clock on by at least 1. From 0, intervals 10, 0 and 5 give
    // timestamps 0, 10 and 11 and leave the clock at 16.
    now += std::max(isi, 1U);
  }
  // Without a spike no container is queued and the client is not notified, though the clock has
  // moved on.
  if (packet->events.empty()) {
    caerEventPacketFree(packet);
    return;
  }
  // A board's container holds more than its spikes: a packet of special
  // events comes first and a missing packet before the spikes, as the
  // library hands them out.
  auto* special = new caer_event_packet_header;
  special->eventType = specialEventType;
  special->events.push_back({playSpecialWord, start});
  auto* container = new caer_event_packet_container;
  container->packets = {special, nullptr, packet};
  queue(container);
}

// Sends the given words and timestamps unchanged, without reading or moving the board's clock. An
// empty list still makes a packet.
void SimHelvo1Board::emit(const std::vector<RawEvent>& events, std::int32_t overflow) {
  auto* packet = new caer_event_packet_header;
  packet->eventType = spikeEventType;
  packet->eventTSOverflow = overflow;
  for (const auto& event : events) packet->events.push_back({event.word, event.timestamp});
  auto* container = new caer_event_packet_container;
  container->packets.push_back(packet);
  queue(container);
}

void SimHelvo1Board::emitPackets(const std::vector<Helvo1Packet>& packets) {
  auto* container = new caer_event_packet_container;
  for (const auto& raw : packets) {
    if (raw.eventType == absentHelvo1Packet) {
      container->packets.push_back(nullptr);
      continue;
    }
    auto* packet = new caer_event_packet_header;
    packet->eventType = raw.eventType;
    packet->eventTSOverflow = raw.overflow;
    for (const auto& event : raw.events) packet->events.push_back({event.word, event.timestamp});
    container->packets.push_back(packet);
  }
  queue(container);
}

// Takes ownership of the container. While no acquisition runs, or after an unplug, it is freed at
// once and not kept for a later start.
void SimHelvo1Board::queue(caer_event_packet_container* container) {
  std::lock_guard lock(dataMutex);
  if (!acquiring || shutDown) {
    caerEventPacketContainerFree(container);
    return;
  }
  pending.push_back(container);
  // Counted, not flagged, so a burst of containers gives the client one notification for each.
  ++notificationsDue;
  dataReady.notify_all();
}

bool SimHelvo1Board::dataStart(const libcaer::backend::DataCallbacks& given) {
  {
    std::lock_guard lock(mutex);
    if (!isAttached) return false;
  }
  std::lock_guard lock(dataMutex);
  // A second start is refused while one is running. It would also assign over a joinable
  // std::thread, which ends the process.
  if (acquiring) return false;
  acquiring = true;
  callbacks = given;
  acquisition = std::thread([this] {
    std::unique_lock<std::mutex> lock(dataMutex);
    while (true) {
      dataReady.wait(lock, [this] { return notificationsDue > 0 || !acquiring || shutDown; });
      // An unplug leaves acquiring set and dataStop clears it, which is how the thread tells the
      // two apart. Only the unplug calls the shutdown callback, and notifications still due are
      // dropped.
      if (shutDown && acquiring) {
        // The library tells of an acquisition that ended by itself.
        const auto notify = callbacks;
        lock.unlock();
        if (notify.dataShutdownNotify != nullptr) notify.dataShutdownNotify(notify.dataShutdownUserPtr);
        return;
      }
      if (!acquiring) return;
      --notificationsDue;
      const auto notify = callbacks;
      // The callback runs without the lock because it may call dataGet, which takes dataMutex
      // itself.
      lock.unlock();
      if (notify.dataNotifyIncrease != nullptr) notify.dataNotifyIncrease(notify.dataNotifyUserPtr);
      lock.lock();
    }
  });
  return true;
}

// Ends the acquisition and frees what was not fetched. Stopping an idle board is harmless and also
// returns true. It joins the thread, so a data notification callback must not call it.
bool SimHelvo1Board::dataStop() {
  std::thread ending;
  {
    std::lock_guard lock(dataMutex);
    acquiring = false;
    notificationsDue = 0;
    ending = std::move(acquisition);
    dataReady.notify_all();
  }
  // Joined outside the lock, since the thread needs dataMutex to see that acquiring is false.
  if (ending.joinable()) ending.join();
  std::lock_guard lock(dataMutex);
  for (auto* container : pending) caerEventPacketContainerFree(container);
  pending.clear();
  return true;
}

void SimHelvo1Board::unplug() {
  {
    std::lock_guard lock(mutex);
    // Refuses new operations first, so no acquisition can be started once this one has been ended.
    isAttached = false;
  }
  std::thread ending;
  {
    std::lock_guard lock(dataMutex);
    shutDown = true;
    // The handle moves out in the same locked step that sets shutDown, so a dataStop made from the
    // shutdown callback finds no thread to join.
    ending = std::move(acquisition);
    dataReady.notify_all();
  }
  if (ending.joinable()) ending.join();
  std::lock_guard lock(dataMutex);
  // Cleared only after the join; any earlier and the thread would take the unplug for a plain
  // stop.
  acquiring = false;
  for (auto* container : pending) caerEventPacketContainerFree(container);
  pending.clear();
}

// Hands over the oldest container, which the caller then owns, or null when none waits.
caerEventPacketContainer SimHelvo1Board::dataGet() {
  std::lock_guard lock(dataMutex);
  if (pending.empty()) return nullptr;
  auto* container = pending.front();
  pending.pop_front();
  return container;
}

std::shared_ptr<SimHelvo1Board> SimCaerBackend::plugHelvo1(const std::string& serial, std::uint8_t bus,
                                                           std::uint8_t address) {
  auto board = std::make_shared<SimHelvo1Board>(serial, bus, address);
  std::lock_guard lock(mutex);
  boards.push_back(board);
  return board;
}

void SimCaerBackend::unplug(const std::string& serial) {
  // Holds the boards past their removal from the list, which may drop the last other reference.
  std::vector<std::shared_ptr<SimHelvo1Board>> gone;
  {
    std::lock_guard lock(mutex);
    for (const auto& board : boards) {
      if (board->info().deviceSerialNumber == serial) gone.push_back(board);
    }
    std::erase_if(boards, [&](const auto& board) { return board->info().deviceSerialNumber == serial; });
  }
  // Called without the backend's mutex: this waits for the shutdown callback, which would block
  // forever if it used the backend while the mutex was held.
  for (const auto& board : gone) board->unplug();
}

std::shared_ptr<SimHelvo1Board> SimCaerBackend::board(const std::string& serial) const {
  std::lock_guard lock(mutex);
  for (const auto& board : boards) {
    if (board->info().deviceSerialNumber == serial) return board;
  }
  return nullptr;
}

std::shared_ptr<SimCamera> SimCaerBackend::plugCamera(CameraKind kind, const std::string& serial,
                                                      std::uint8_t bus, std::uint8_t address) {
  auto camera = std::make_shared<SimCamera>(kind, serial, bus, address);
  std::lock_guard lock(mutex);
  cameras.push_back(camera);
  return camera;
}

std::shared_ptr<SimCamera> SimCaerBackend::camera(const std::string& serial) const {
  std::lock_guard lock(mutex);
  // Attached cameras come first, so a serial plugged in again finds the new camera and not the old
  // one.
  for (const auto* list : {&cameras, &unpluggedCameras}) {
    for (const auto& camera : *list) {
      if (camera->serial() == serial) return camera;
    }
  }
  return nullptr;
}

void SimCaerBackend::unplugCamera(const std::string& serial) {
  std::shared_ptr<SimCamera> gone;
  {
    std::lock_guard lock(mutex);
    const auto found = std::find_if(cameras.begin(), cameras.end(),
                                    [&](const auto& camera) { return camera->serial() == serial; });
    if (found == cameras.end()) return;
    gone = *found;
    cameras.erase(found);
    unpluggedCameras.push_back(gone);
  }
  gone->unplug();
}

void SimCaerBackend::plugOtherDevice(std::uint16_t deviceType) {
  std::lock_guard lock(mutex);
  others.push_back(deviceType);
}

// A deviceType of -1 asks for every type. A claimed board is still listed, with deviceErrorOpen
// set.
std::vector<libcaer::backend::DiscoveryResult> SimCaerBackend::discover(std::int16_t deviceType) {
  std::lock_guard lock(mutex);
  std::vector<libcaer::backend::DiscoveryResult> found;
  for (const auto& board : boards) {
    if (deviceType != -1 && deviceType != helvoDeviceType) continue;
    libcaer::backend::DiscoveryResult result;
    result.deviceType = helvoDeviceType;
    result.deviceErrorOpen = board->claimed();
    result.helvoInfo = board->info();
    found.push_back(result);
  }
  for (const auto type : others) {
    if (deviceType != -1 && deviceType != static_cast<std::int16_t>(type)) continue;
    libcaer::backend::DiscoveryResult result;
    result.deviceType = type;
    found.push_back(result);
  }
  return found;
}

// Opens the first free device that fits. A zero bus or address and an empty serial leave that
// choice open. A device that yields no session is passed over, so with two matching boards and the
// first one claimed, the second is opened.
std::unique_ptr<libcaer::backend::Device> SimCaerBackend::open(std::uint16_t deviceID,
                                                               std::uint16_t deviceType,
                                                               std::uint8_t busNumberRestrict,
                                                               std::uint8_t devAddressRestrict,
                                                               const std::string& serialNumberRestrict) {
  std::lock_guard lock(mutex);
  for (const auto& camera : cameras) {
    if (camera->deviceType() != deviceType) continue;
    if (busNumberRestrict != 0 && camera->bus() != busNumberRestrict) continue;
    if (devAddressRestrict != 0 && camera->address() != devAddressRestrict) continue;
    if (!serialNumberRestrict.empty() && camera->serial() != serialNumberRestrict) continue;
    if (auto session = camera->open(deviceID)) return session;
  }
  if (deviceType != helvoDeviceType) return nullptr;
  for (const auto& board : boards) {
    const auto info = board->info();
    if (busNumberRestrict != 0 && info.deviceUSBBusNumber != busNumberRestrict) continue;
    if (devAddressRestrict != 0 && info.deviceUSBDeviceAddress != devAddressRestrict) continue;
    if (!serialNumberRestrict.empty() && info.deviceSerialNumber != serialNumberRestrict) continue;
    if (auto session = board->open(deviceID)) return session;
  }
  return nullptr;
}

}  // namespace simcaer
