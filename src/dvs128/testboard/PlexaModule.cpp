#include "dvs128/testboard/PlexaModule.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "chipkit/detail/PlexaChipModuleImpl.h"
#include "dvs128/event/EventWords.h"
#include "morvic/devkit/PlexaModule.h"
#include "plexa/BlockStream.h"
#include "vessa/Logger.h"

namespace dvs128Testboard {

namespace {

using dvs128::event::InputEvent;
using dvs128::event::OutputEvent;

// Module 2's action codes.
enum Action : std::uint16_t {
  LogicResetRelease = 1,
  DvsResetRelease = 3,
};

// Header extensions of what the chip sends back in 32-bit-event packets.
constexpr std::uint32_t FilterValueExtension = 1;
constexpr std::uint32_t RegisterValueExtension = 8;

constexpr std::size_t FilterWordBytes = 6;
constexpr std::size_t RegisterWordBytes = 4;
constexpr std::size_t SensorWordBytes = 8;
constexpr std::size_t PassThroughWordBytes = 6;

// 32-bit-event packets of header extension 1, whatever their module and
// length: the board's filter values, or the morvic words it passes through.
constexpr std::uint32_t PassThroughMask = 0xFF00C000;
constexpr std::uint32_t PassThroughHeader = 0x01004000;

bool passesThrough(std::uint32_t header) { return (header & PassThroughMask) == PassThroughHeader; }

std::uint32_t extensionOf(const plexa::PacketBuffer& packet) { return packet.header >> 24; }

// The little-endian word of up to `count` bytes at `at`; bytes beyond the
// payload read as zero, so that nothing past it is ever taken.
std::uint64_t wordAt(const plexa::PacketBuffer& packet, std::size_t at, std::size_t count) {
  const std::size_t size = std::min<std::size_t>(packet.size, plexa::PacketBuffer::MaxPayloadBytes);
  std::uint64_t word = 0;
  for (std::size_t b = 0; b < count && at + b < size; ++b) {
    word |= std::uint64_t{packet.payload[at + b]} << (8 * b);
  }
  return word;
}

// A filter-value packet may end in a partial word; each word, partial or not,
// is decoded. One that is not a filter value is logged and dropped, and the
// rest of the packet still counts.
void decodeFilterValues(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  for (std::size_t at = 0; at < packet.size; at += FilterWordBytes) {
    const std::uint64_t word = wordAt(packet, at, FilterWordBytes);
    try {
      events.push_back(dvs128::event::decodeFilterValueEvent(word));
    } catch (const std::runtime_error& error) {
      static constinit const vessa::Logger logger{Dvs128ModuleCodec::loggerName};
      logger.error("filter word 0x%llx at byte %zu dropped: %s", static_cast<unsigned long long>(word), at,
                   error.what());
    }
  }
}

void decodeRegisterValues(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  for (std::size_t at = 0; at + RegisterWordBytes <= packet.size; at += RegisterWordBytes) {
    events.push_back(dvs128::event::decodeRegisterValueEvent(wordAt(packet, at, RegisterWordBytes)));
  }
}

// A packet that ends in half a word still gives that word's pixel fields.
void decodeSensorEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  if (packet.size < 4) return;
  const std::size_t words = (packet.size + 4) / SensorWordBytes;
  for (std::size_t k = 0; k < words; ++k) {
    events.push_back(dvs128::event::decodeDvsEvent(wordAt(packet, k * SensorWordBytes, SensorWordBytes)));
  }
}

}  // namespace

std::vector<chipkit::WordRun> Dvs128ModuleCodec::encode(const std::vector<InputEvent>& events) {
  std::vector<chipkit::WordRun> runs{
      {pixelPacking, {}}, {registerWritePacking, {}}, {registerReadPacking, {}}};
  for (const InputEvent& event : events) {
    const std::size_t run = std::holds_alternative<dvs128::event::WriteRegisterValue>(event)  ? 1
                            : std::holds_alternative<dvs128::event::ReadRegisterValue>(event) ? 2
                                                                                              : 0;
    runs[run].words.push_back(dvs128::event::encodeInputInterfaceEvent(event));
  }
  return runs;
}

std::size_t Dvs128ModuleCodec::eventCapacity(const plexa::PacketBuffer& packet) {
  if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw))
    return (packet.size + 4) / SensorWordBytes;
  if (packet.format() != static_cast<std::uint32_t>(plexa::PktFmt::Ev32)) return 0;
  switch (extensionOf(packet)) {
    case FilterValueExtension:
      return (packet.size + FilterWordBytes - 1) / FilterWordBytes;
    case RegisterValueExtension:
      return packet.size / RegisterWordBytes;
    default:
      return 0;
  }
}

void Dvs128ModuleCodec::decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)) {
    decodeSensorEvents(packet, events);
  } else if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Ev32)) {
    // Other extensions carry nothing for the host.
    if (extensionOf(packet) == FilterValueExtension) {
      decodeFilterValues(packet, events);
    } else if (extensionOf(packet) == RegisterValueExtension) {
      decodeRegisterValues(packet, events);
    }
  }
}

}  // namespace dvs128Testboard

template class chipkit::PlexaChipModule<dvs128Testboard::Dvs128ModuleCodec>;

namespace dvs128Testboard {

PlexaModule::PlexaModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck)
    : PlexaChipModule(ModuleId, outgoingQueue, std::move(linkCheck)) {}

void PlexaModule::writeMorvic(const std::vector<morvic::event::InputEvent>& events) {
  // The whole batch is encoded before anything goes out; even an empty one is
  // refused by a board that has gone.
  const std::vector<chipkit::WordRun> runs = morvicDevKit::MorvicModuleCodec::encode(events);
  port.checkLink();
  if (events.empty()) return;
  for (const chipkit::WordRun& run : runs) {
    port.sendWords(run);
  }
}

std::vector<morvic::event::InputEvent> PlexaModule::readMorvic() {
  std::vector<morvic::event::InputEvent> events;
  for (auto& packet : passThroughQueue.dequeueAll()) {
    if (passesThrough(packet->header)) {
      for (std::size_t at = 0; at < packet->size; at += PassThroughWordBytes) {
        events.push_back(morvic::event::decodeInputEvent(wordAt(*packet, at, PassThroughWordBytes), false));
      }
    }
    plexa::Plexa::putPacketBuffer(std::move(packet));
  }
  if (events.empty()) {
    port.checkLink();
  }
  return events;
}

void PlexaModule::receive(std::span<const plexa::PacketView> packets) {
  if (!testingPassThrough.load()) {
    PlexaChipModule::receive(packets);
    return;
  }
  std::vector<plexa::PacketView> forChip;
  forChip.reserve(packets.size());
  for (const plexa::PacketView& packet : packets) {
    if (passesThrough(packet.header)) {
      passThroughQueue.enqueue(plexa::blockstream::BlockParser::toBuffer(packet.header, packet.payload));
    } else {
      forChip.push_back(packet);
    }
  }
  if (!forChip.empty()) {
    PlexaChipModule::receive(forChip);
  }
}

void PlexaModule::setTestingPassThrough(bool on) {
  // A board that has gone passes nothing through any more.
  port.checkLink();
  testingPassThrough.exchange(on);
}

void PlexaModule::writeConfig(std::uint16_t address, std::uint16_t value) { port.sendConfig(address, value); }

void PlexaModule::deassertLogicReset() { port.sendAction(LogicResetRelease); }

void PlexaModule::deassertDvsReset() { port.sendAction(DvsResetRelease); }

}  // namespace dvs128Testboard
