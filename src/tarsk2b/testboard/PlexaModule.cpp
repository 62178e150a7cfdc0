#include "tarsk2b/testboard/PlexaModule.h"

#include <utility>

#include "chipkit/detail/PlexaChipModuleImpl.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"

namespace tarsk2bTestboard {

namespace {

using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;

// Module 2's configuration registers.
enum Register : std::uint16_t {
  PowerControl = 1,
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
};

constexpr chipkit::ModuleClock AverageClk{16, 18, 16};
constexpr chipkit::ModuleClock BiasClk{32, 34, 32};
constexpr chipkit::ModuleClock InOutInterfaceClk{48, 50, 48};

constexpr std::uint16_t PowerOnWord = 31;
constexpr std::size_t EntryBytes = 8;

}  // namespace

std::vector<chipkit::WordRun> Tarsk2bModuleCodec::encode(const std::vector<InputEvent>& events) {
  std::vector<chipkit::WordRun> runs;
  runs.push_back({inputPacking, tarsk2b::event::encodeInputInterfaceEvents(events)});
  return runs;
}

std::size_t Tarsk2bModuleCodec::eventCapacity(const plexa::PacketBuffer& packet) {
  return packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw) ? (packet.size + 4) / EntryBytes
                                                                           : 0;
}

void Tarsk2bModuleCodec::decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  // Module 2 sends its output in raw packets only; the 32-bit-event packets
  // that also reach the module carry nothing for the host.
  if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)) {
    tarsk2b::event::decodeOutputEntries(packet.payload.data(), packet.size, events);
  }
}

bool Tarsk2bModuleCodec::expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                                       const std::vector<InputEvent>& batch) {
  return tarsk2b::event::assembleRequestToMatchEventsImpl(pending, readBack, batch);
}

OutputEvent Tarsk2bModuleCodec::resolveAnswer(const ContextSensitiveEvent& answer,
                                              std::deque<InputEvent>& pending) {
  return tarsk2b::event::resolveContextSensitiveEvent(answer, pending);
}

}  // namespace tarsk2bTestboard

template class chipkit::PlexaChipModule<tarsk2bTestboard::Tarsk2bModuleCodec>;

namespace tarsk2bTestboard {

PlexaModule::PlexaModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck)
    : PlexaChipModule(ModuleId, outgoingQueue, std::move(linkCheck)) {}

void PlexaModule::writeConfig(std::uint16_t address, std::uint16_t value) { port.sendConfig(address, value); }

void PlexaModule::resetAll() {
  resetContextSensitiveEventState();
  port.sendAction(ResetAll);
}

void PlexaModule::resetLogic() { port.sendAction(ResetLogic); }
void PlexaModule::disableDvs() { port.sendAction(DisableDvs); }
void PlexaModule::enableDvs() { port.sendAction(EnableDvs); }

void PlexaModule::resetRegisters() {
  resetContextSensitiveEventState();
  port.sendAction(ResetRegisters);
}

void PlexaModule::powerOn() { port.sendConfig(PowerControl, PowerOnWord); }

std::uint32_t PlexaModule::clockDivider(std::int64_t rateHz) {
  return chipkit::ModulePort::clockDivider(BaseClockHz, rateHz);
}

std::uint32_t PlexaModule::timeUnitCount(double seconds) {
  return chipkit::ModulePort::timeUnitCount(BaseClockHz, seconds);
}

void PlexaModule::setAverageClkRate(std::int64_t rateHz) {
  port.setClockRate(AverageClk, BaseClockHz, rateHz);
}
void PlexaModule::pulseAverageClk() { port.pulseClock(AverageClk); }
void PlexaModule::setAverageClk(bool run) { port.setClockRun(AverageClk, run); }
void PlexaModule::setBiasClkRate(std::int64_t rateHz) { port.setClockRate(BiasClk, BaseClockHz, rateHz); }
void PlexaModule::pulseBiasClk() { port.pulseClock(BiasClk); }
void PlexaModule::setBiasClk(bool run) { port.setClockRun(BiasClk, run); }
void PlexaModule::setInOutInterfaceClkRate(std::int64_t rateHz) {
  port.setClockRate(InOutInterfaceClk, BaseClockHz, rateHz);
}
void PlexaModule::pulseInOutInterfaceClk() { port.pulseClock(InOutInterfaceClk); }
void PlexaModule::setInOutInterfaceClk(bool run) { port.setClockRun(InOutInterfaceClk, run); }

void PlexaModule::setTimestamperTimeUnit(double seconds) {
  port.sendConfigPair(TimestamperTimeUnit, timeUnitCount(seconds));
}

void PlexaModule::setTimestamperEnable(bool enable) { port.sendConfig(TimestamperEnable, enable ? 1 : 0); }

}  // namespace tarsk2bTestboard
