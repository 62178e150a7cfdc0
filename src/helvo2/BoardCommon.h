#pragma once

// What the dev board and the stack do alike beyond their Opal Kelly board
// base: the FPGA's bring-up figures, the chip reset and FPGA module
// configuration packets, the SADC sample period, reading output packets, and
// the queue of error packets. All their packets go to and come from plexa
// module 1.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/DeviceInfo.h"
#include "helvo2/Constants.h"
#include "opalkelly/OpalKellyBoard.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"

namespace helvo2 {

inline constexpr std::uint8_t ChipModule = 1;
inline constexpr std::uint8_t CalibrationDacModule = 2;
// Header extensions of module 1's 32-bit-event packets.
inline constexpr std::uint8_t ConfigWordsExtension = 1;
inline constexpr std::uint8_t SadcSamplesExtension = 7;
inline constexpr std::uint8_t ErrorPacketExtension = 32;
inline constexpr std::uint8_t FiringRatesExtension = 170;
inline constexpr std::uint8_t CalibrationDacExtension = 3;
// The FPGA counts the SADC period in ticks of its 100.8 MHz clock.
inline constexpr double SadcTicksPerMs = 100800.0;
// Bounds the wire-in pulse of an FPGA load on a module that stops answering.
inline constexpr int MaxWireInPulseAttempts = 2000;
// Both boards pulse the reset at once after the load, hold it low 1 us, and
// give the pulse again every 0.5 ms until it takes.
inline constexpr opalkelly::OpalKellyBoard::BringUp FpgaBringUp{
    std::chrono::microseconds(0), std::chrono::microseconds(1), MaxWireInPulseAttempts,
    std::chrono::microseconds(500)};

// Values written by a board's reader/writer thread and read by its caller.
template <std::size_t N>
class RateArray {
 public:
  void set(const std::uint32_t* newValues) {
    std::lock_guard lock(mutex);
    std::copy(newValues, newValues + N, values.begin());
  }
  // Values [offset, offset + count) from `newValues`.
  void setRange(std::size_t offset, const std::uint32_t* newValues, std::size_t count) {
    std::lock_guard lock(mutex);
    std::copy(newValues, newValues + count, values.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  std::array<std::uint32_t, N> get() const {
    std::lock_guard lock(mutex);
    return values;
  }
  // std::out_of_range for an index from N on.
  std::uint32_t at(std::size_t index) const {
    std::lock_guard lock(mutex);
    return values.at(index);
  }

 private:
  mutable std::mutex mutex;
  std::array<std::uint32_t, N> values{};
};

// Received error packets and the width of one error word in them.
class Helvo2ErrorQueue {
 public:
  explicit Helvo2ErrorQueue(std::size_t wordBytes) : wordBytes(wordBytes) {}

  void enqueue(std::unique_ptr<plexa::PacketBuffer> packet) { packets.enqueue(std::move(packet)); }
  // The words of the oldest packet; false when there is none. Bytes that do
  // not fill a word are dropped.
  bool getErrorEvents(std::vector<std::uint64_t>& words);
  void clear() { packets.clear(); }

 private:
  plexa::PacketQueue packets;
  std::size_t wordBytes;
};

void sendResetCommon(plexa::Plexa& plexa, ResetType type, std::uint8_t chipMask);
void sendModuleConfigPacketCommon(plexa::Plexa& plexa, Helvo2ModuleConfigGroup group,
                                  Helvo2ModuleConfigName name, std::uint16_t value);
// Sends the period in FPGA ticks and returns the period those ticks make.
double setSadcSamplePeriodCommon_ms(plexa::Plexa& plexa, double period_ms);
// The words of the oldest output packet; empty when there is none. Once
// nothing is left, `assertAlive` has its say.
std::vector<std::uint32_t> outputReadCommon(plexa::Plexa& plexa, const std::function<void()>& assertAlive);
std::vector<std::uint64_t> getErrorEventsCommon(Helvo2ErrorQueue& queue,
                                                const std::function<void()>& assertAlive);

// The Opal Kelly module at the description's bus number and device address,
// opened and left unloaded; the USB layer's error when it cannot be opened.
std::unique_ptr<opalkelly::OpalKellyDevice> openModule(const device::DeviceInfo& info);
// Sends 32-bit event pairs in raw packets of module 1, the first word of each
// pair rebuilt by `firstWord`; std::invalid_argument for an odd word count.
void writeEventPairs(plexa::Plexa& plexa, const std::vector<std::uint32_t>& events,
                     const std::function<std::uint32_t(std::uint32_t)>& firstWord);
// std::out_of_range, with the text of an array's bound check, from channel 64 on.
std::uint32_t sadcChannelValue(const RateArray<NumSadcChannels>& values, std::uint32_t channel);
// The packet's first N payload words, the first one masked; false (nothing
// read) when the payload is shorter than N words.
template <std::size_t N>
bool readPayloadWords(const plexa::PacketBuffer& packet, std::array<std::uint32_t, N>& words,
                      std::uint32_t firstWordMask) {
  if (packet.size < 4 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b)
      word |= static_cast<std::uint32_t>(packet.payload[4 * i + b]) << (8 * b);
    words[i] = word;
  }
  words[0] &= firstWordMask;
  return true;
}

// A pooled packet for the chip module (or another).
std::unique_ptr<plexa::PacketBuffer> chipPacket(plexa::PktFmt format, std::uint8_t extension = 0,
                                                std::uint8_t module = ChipModule);

}  // namespace helvo2
