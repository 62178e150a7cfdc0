#include "tarsk2b/testboard/PlexaModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "plexa/PacketBuilder.h"
#include "plexa/Plexa.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"

namespace tarsk2bTestboard {

namespace {

using tarsk2b::event::ContextSensitiveEvent;
using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;

// Module 2's configuration registers.
enum Register : std::uint16_t {
  PowerControl = 1,
  AverageClkDivider = 16,
  AverageClkRun = 18,
  BiasClkDivider = 32,
  BiasClkRun = 34,
  InOutInterfaceClkDivider = 48,
  InOutInterfaceClkRun = 50,
  TimestamperTimeUnit = 80,
  TimestamperEnable = 82,
};

// Module 2's action codes.
enum Action : std::uint16_t {
  ResetAll = 0,
  ResetLogic = 1,
  DisableDvs = 2,
  EnableDvs = 3,
  ResetRegisters = 4,
  PulseAverageClk = 16,
  PulseBiasClk = 32,
  PulseInOutInterfaceClk = 48,
};

constexpr std::uint16_t PowerOnWord = 31;
constexpr std::uint16_t RouteWord = 64;
// Header extension of the packets that carry input-interface words.
constexpr auto InputWordsExtension = static_cast<plexa::HdrExtFmt>(15);
constexpr std::uint64_t InputWordBytes = 3;
constexpr std::size_t EntryBytes = 8;

// The largest value a pair of 16-bit registers holds.
constexpr double MaxRegisterPair = std::numeric_limits<std::uint32_t>::max();

}  // namespace

PlexaModule::PlexaModule(plexa::PacketQueue& outgoingQueue) : outgoingQueue(outgoingQueue) {
  plexa::PacketBuilder(ModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(RouteWord)
      .sendTo(outgoingQueue);
}

PlexaModule::~PlexaModule() = default;

void PlexaModule::setLinkCheck(std::function<void()> check) { linkCheck = std::move(check); }

void PlexaModule::checkLink() const {
  if (linkCheck) {
    linkCheck();
  }
}

std::vector<OutputEvent> PlexaModule::read() {
  // The packets go back to the pool in one lock at the end, not one each: the
  // reader/writer takes its buffers from the same pool while the chip streams.
  const plexa::Plexa::ThreadBufferCache bufferCache;
  auto packets = incomingQueue.dequeueAll();
  std::size_t entries = 0;
  for (const auto& packet : packets) {
    entries += (packet->size + 4) / EntryBytes;
  }
  std::vector<OutputEvent> events;
  events.reserve(entries);
  for (auto& packet : packets) {
    if (packet->format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)) {
      const std::size_t first = events.size();
      tarsk2b::event::decodeOutputEntries(packet->payload.data(), packet->size, events);
      resolveAnswers(events, first);
    }
    plexa::Plexa::putPacketBuffer(std::move(packet));
  }
  return events;
}

void PlexaModule::resolveAnswers(std::vector<OutputEvent>& events, std::size_t first) {
  // Answers to read requests carry only the value; they are paired with the
  // requests in the order these were sent.
  std::unique_lock<std::mutex> lock(contextMutex, std::defer_lock);
  for (auto it = events.begin() + static_cast<std::ptrdiff_t>(first); it != events.end(); ++it) {
    if (const auto* answer = std::get_if<ContextSensitiveEvent>(&*it)) {
      if (!lock.owns_lock()) lock.lock();
      *it = tarsk2b::event::resolveContextSensitiveEvent(*answer, pendingRequests);
    }
  }
}

void PlexaModule::write(const std::vector<InputEvent>& events) {
  if (events.empty()) return;
  // Encoding first: a batch the encoder refuses leaves the pending requests
  // as they were.
  const std::vector<std::uint64_t> words = tarsk2b::event::encodeInputInterfaceEvents(events);
  checkLink();
  std::lock_guard lock(contextMutex);
  readBack = tarsk2b::event::assembleRequestToMatchEventsImpl(pendingRequests, readBack, events);
  for (std::size_t start = 0; start < words.size(); start += WordsPerPacket) {
    auto packet = plexa::Plexa::getRawPacketBuffer(ModuleId, InputWordsExtension, plexa::PktFmt::Ev32);
    const std::size_t end = std::min(words.size(), start + WordsPerPacket);
    for (std::size_t i = start; i < end; ++i) {
      packet->push_back(words[i], InputWordBytes);
    }
    packet->prepToSend();
    outgoingQueue.enqueue(std::move(packet));
  }
}

void PlexaModule::sendConfig(std::uint16_t address, std::uint16_t value) {
  checkLink();
  plexa::PacketBuilder(ModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Config)
      .pair(address, value)
      .sendTo(outgoingQueue);
}

void PlexaModule::sendConfigPair(std::uint16_t highAddress, std::uint32_t value) {
  checkLink();
  plexa::PacketBuilder(ModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Config)
      .pair(highAddress, static_cast<std::uint16_t>(value >> 16))
      .pair(static_cast<std::uint16_t>(highAddress + 1), static_cast<std::uint16_t>(value & 0xFFFF))
      .sendTo(outgoingQueue);
}

void PlexaModule::sendAction(std::uint16_t action) {
  checkLink();
  outgoingQueue.enqueue(plexa::Plexa::getActionPacketBuffer(ModuleId, action));
}

void PlexaModule::resetContextSensitiveEventState() {
  std::lock_guard lock(contextMutex);
  readBack = false;
  pendingRequests.clear();
}

void PlexaModule::writeConfig(std::uint16_t address, std::uint16_t value) { sendConfig(address, value); }

void PlexaModule::resetAll() {
  resetContextSensitiveEventState();
  sendAction(ResetAll);
}

void PlexaModule::resetLogic() { sendAction(ResetLogic); }
void PlexaModule::disableDvs() { sendAction(DisableDvs); }
void PlexaModule::enableDvs() { sendAction(EnableDvs); }

void PlexaModule::resetRegisters() {
  resetContextSensitiveEventState();
  sendAction(ResetRegisters);
}

void PlexaModule::powerOn() { sendConfig(PowerControl, PowerOnWord); }

std::uint32_t PlexaModule::clockDivider(std::int64_t rateHz) {
  if (rateHz <= 0) {
    throw std::invalid_argument("Clock rate must be positive. Actual: " + std::to_string(rateHz));
  }
  // Rates of half the base clock and above all give the fastest divider.
  const double divider = std::max(0.0, std::ceil(BaseClockHz / static_cast<double>(rateHz) * 0.5 - 1));
  if (divider > MaxRegisterPair) {
    throw std::invalid_argument("Clock rate too low for the clock divider. Actual: " +
                                std::to_string(rateHz));
  }
  return static_cast<std::uint32_t>(divider);
}

std::uint32_t PlexaModule::timeUnitCount(double seconds) {
  // One base clock period, 20 ns, is the shortest unit; a little slack keeps
  // exactly 20 ns from being refused for rounding.
  const double ticks = seconds * BaseClockHz - 1;
  if (!(ticks > -1e-6) || !(ticks <= MaxRegisterPair)) {
    throw std::invalid_argument("Timestamper time unit must be in [2e-08, 85.89934592] s. Actual: " +
                                std::to_string(seconds));
  }
  return static_cast<std::uint32_t>(std::max(0.0, std::ceil(ticks)));
}

void PlexaModule::setAverageClkRate(std::int64_t rateHz) {
  sendConfigPair(AverageClkDivider, clockDivider(rateHz));
}
void PlexaModule::pulseAverageClk() { sendAction(PulseAverageClk); }
void PlexaModule::setAverageClk(bool run) { sendConfig(AverageClkRun, run ? 1 : 0); }
void PlexaModule::setBiasClkRate(std::int64_t rateHz) {
  sendConfigPair(BiasClkDivider, clockDivider(rateHz));
}
void PlexaModule::pulseBiasClk() { sendAction(PulseBiasClk); }
void PlexaModule::setBiasClk(bool run) { sendConfig(BiasClkRun, run ? 1 : 0); }

void PlexaModule::setInOutInterfaceClkRate(std::int64_t rateHz) {
  sendConfigPair(InOutInterfaceClkDivider, clockDivider(rateHz));
}

void PlexaModule::pulseInOutInterfaceClk() { sendAction(PulseInOutInterfaceClk); }
void PlexaModule::setInOutInterfaceClk(bool run) { sendConfig(InOutInterfaceClkRun, run ? 1 : 0); }

void PlexaModule::setTimestamperTimeUnit(double seconds) {
  sendConfigPair(TimestamperTimeUnit, timeUnitCount(seconds));
}

void PlexaModule::setTimestamperEnable(bool enable) { sendConfig(TimestamperEnable, enable ? 1 : 0); }

}  // namespace tarsk2bTestboard
