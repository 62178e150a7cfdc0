/*
 * Implements the twin module as a thin layer between host calls and packets. Input events become
 * packed words, and raw packets coming back become output events, with the list of pending reads
 * used to complete answers. Control methods turn into configuration writes, actions or clock
 * commands on the port inherited from the chip module. The register addresses, action codes and
 * clock descriptions used for this are gathered in one namespace. Resets that make pending reads
 * meaningless drop that state before the action is sent.
 */
#pragma once

// The definitions of the twin families' module; included only by the file
// that instantiates a family's module.

#include <utility>

#include "chipkit/detail/PlexaChipModuleImpl.h"
#include "tarsk2b/event/detail/InputWordCodec.h"
#include "tarsk2b/event/detail/OutputDecoder.h"
#include "tarsk2b/testboard/TwinPlexaModule.h"

namespace tarsk2bTestboard {

namespace twinModule {

// The module's configuration registers.
enum Register : std::uint16_t {
  PowerControl = 1,
  // The time unit is a 32-bit count written as a pair from address 80, so 81 is taken too and the
  // next register is 82.
  TimestamperTimeUnit = 80,
  TimestamperEnable = 82,
};

// The module's action codes.
enum Action : std::uint16_t {
  // Action codes are sent with sendAction and are separate from register addresses: action 1
  // resets the logic, while register 1 is power control.
  ResetAll = 0,
  ResetLogic = 1,
  DisableDvs = 2,
  EnableDvs = 3,
  ResetRegisters = 4,
};

inline constexpr chipkit::ModuleClock AverageClk{16, 18, 16};
// Each clock's three numbers are those of the clock before it plus 16: 16, 18, 16 becomes 32, 34,
// 32.
inline constexpr chipkit::ModuleClock BiasClk{32, 34, 32};
inline constexpr chipkit::ModuleClock InOutInterfaceClk{48, 50, 48};

inline constexpr std::uint16_t PowerOnWord = 31;
inline constexpr std::size_t EntryBytes = 8;

}  // namespace twinModule

template <class F>
std::vector<chipkit::WordRun> TwinModuleCodec<F>::encode(const std::vector<InputEvent>& events) {
  // There is one run per call, even for an empty event list, since all words of this family share
  // one packing.
  std::vector<chipkit::WordRun> runs;
  runs.push_back({inputPacking, tarsk2b::event::detail::InputWordCodec<F>::encode(events)});
  return runs;
}

// Says how many entries a packet can hold, rounding a remainder of at least 4 bytes up to one more
// entry. A size of 8 gives 12 / 8 = 1, and a size of 12 gives 16 / 8 = 2. Other formats give 0, in
// line with decode, which appends nothing for them.
template <class F>
std::size_t TwinModuleCodec<F>::eventCapacity(const plexa::PacketBuffer& packet) {
  return packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)
             ? (packet.size + 4) / twinModule::EntryBytes
             : 0;
}

// Same count for a packet view; keep the two overloads in step.
template <class F>
std::size_t TwinModuleCodec<F>::eventCapacity(const plexa::PacketView& packet) {
  return packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)
             ? (packet.size() + 4) / twinModule::EntryBytes
             : 0;
}

template <class F>
void TwinModuleCodec<F>::decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
  // The module sends its output in raw packets only; the 32-bit-event packets
  // that also reach the module carry nothing for the host.
  if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)) {
    // Appends to the caller's vector. The result of decodeEntries is dropped here; the view
    // overload is the one that reports possible answers.
    tarsk2b::event::detail::OutputDecoder<F>::decodeEntries(packet.payload.data(), packet.size, events);
  }
}

template <class F>
bool TwinModuleCodec<F>::decode(const plexa::PacketView& packet, std::vector<OutputEvent>& events) {
  if (packet.format() != static_cast<std::uint32_t>(plexa::PktFmt::Raw)) return false;
  // The result is inverted: decodeEntries returning true means that no appended event needs to be
  // matched with a pending read.
  return !tarsk2b::event::detail::OutputDecoder<F>::decodeEntries(packet.payload, packet.size(), events);
}

template <class F>
bool TwinModuleCodec<F>::expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                                       const std::vector<InputEvent>& batch) {
  return tarsk2b::event::detail::OutputDecoder<F>::expectAnswers(pending, readBack, batch);
}

// Answers carry bare values, so the pending reads supply what the value belongs to. The queue is
// the caller's and is passed by reference, so it must be the one expectAnswers was given.
template <class F>
auto TwinModuleCodec<F>::resolveAnswer(const ContextSensitiveEvent& answer, std::deque<InputEvent>& pending)
    -> OutputEvent {
  return tarsk2b::event::detail::OutputDecoder<F>::resolve(answer, pending);
}

template <class Codec>
TwinPlexaModule<Codec>::TwinPlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue,
                                        std::function<void()> linkCheck)
    : chipkit::PlexaChipModule<Codec>(moduleId, outgoingQueue, std::move(linkCheck)) {}

// Sends address and value as given, with no check against the registers named above. The board's
// power-up writes the power control word this way.
template <class Codec>
void TwinPlexaModule<Codec>::writeConfig(std::uint16_t address, std::uint16_t value) {
  this->port.sendConfig(address, value);
}

template <class Codec>
void TwinPlexaModule<Codec>::resetAll() {
  // Clears the tracked reads first: one left over from before the reset could be paired with the
  // answer to a later read.
  this->resetContextSensitiveEventState();
  this->port.sendAction(twinModule::ResetAll);
}

template <class Codec>
void TwinPlexaModule<Codec>::resetLogic() {
  // Leaves the context-sensitive state untouched, in contrast to resetAll and resetRegisters.
  this->port.sendAction(twinModule::ResetLogic);
}

template <class Codec>
void TwinPlexaModule<Codec>::disableDvs() {
  this->port.sendAction(twinModule::DisableDvs);
}

template <class Codec>
void TwinPlexaModule<Codec>::enableDvs() {
  this->port.sendAction(twinModule::EnableDvs);
}

template <class Codec>
void TwinPlexaModule<Codec>::resetRegisters() {
  this->resetContextSensitiveEventState();
  this->port.sendAction(twinModule::ResetRegisters);
}

template <class Codec>
void TwinPlexaModule<Codec>::powerOn() {
  // Writes the final control word only. Raising the rails beforehand is the board's job, in its
  // powerUp.
  this->port.sendConfig(twinModule::PowerControl, twinModule::PowerOnWord);
}

// Fixes the base clock at 50 MHz, the same base the three rate setters pass on.
template <class Codec>
std::uint32_t TwinPlexaModule<Codec>::clockDivider(std::int64_t rateHz) {
  return chipkit::ModulePort::clockDivider(BaseClockHz, rateHz);
}

template <class Codec>
std::uint32_t TwinPlexaModule<Codec>::timeUnitCount(double seconds) {
  return chipkit::ModulePort::timeUnitCount(BaseClockHz, seconds);
}

template <class Codec>
void TwinPlexaModule<Codec>::setAverageClkRate(std::int64_t rateHz) {
  this->port.setClockRate(twinModule::AverageClk, BaseClockHz, rateHz);
}

template <class Codec>
void TwinPlexaModule<Codec>::pulseAverageClk() {
  this->port.pulseClock(twinModule::AverageClk);
}

template <class Codec>
void TwinPlexaModule<Codec>::setAverageClk(bool run) {
  this->port.setClockRun(twinModule::AverageClk, run);
}

template <class Codec>
void TwinPlexaModule<Codec>::setBiasClkRate(std::int64_t rateHz) {
  this->port.setClockRate(twinModule::BiasClk, BaseClockHz, rateHz);
}

template <class Codec>
void TwinPlexaModule<Codec>::pulseBiasClk() {
  this->port.pulseClock(twinModule::BiasClk);
}

template <class Codec>
void TwinPlexaModule<Codec>::setBiasClk(bool run) {
  this->port.setClockRun(twinModule::BiasClk, run);
}

template <class Codec>
void TwinPlexaModule<Codec>::setInOutInterfaceClkRate(std::int64_t rateHz) {
  this->port.setClockRate(twinModule::InOutInterfaceClk, BaseClockHz, rateHz);
}

template <class Codec>
void TwinPlexaModule<Codec>::pulseInOutInterfaceClk() {
  this->port.pulseClock(twinModule::InOutInterfaceClk);
}

template <class Codec>
void TwinPlexaModule<Codec>::setInOutInterfaceClk(bool run) {
  this->port.setClockRun(twinModule::InOutInterfaceClk, run);
}

template <class Codec>
void TwinPlexaModule<Codec>::setTimestamperTimeUnit(double seconds) {
  // The count is worked out before anything is sent, so a time unit that is refused leaves the
  // registers unchanged. One microsecond spans 50 cycles of the base clock.
  this->port.sendConfigPair(twinModule::TimestamperTimeUnit, timeUnitCount(seconds));
}

template <class Codec>
void TwinPlexaModule<Codec>::setTimestamperEnable(bool enable) {
  this->port.sendConfig(twinModule::TimestamperEnable, enable ? 1 : 0);
}

}  // namespace tarsk2bTestboard
