/*
 * Packs board commands into plexa packets and unpacks received packets into words, low byte first.
 * A send takes a pooled packet from chipPacket, appends its fields and hands it over to
 * sendPacket. A read takes one packet off a queue, copies its bytes out and only then gives the
 * buffer back to the pool. The read functions call assertAlive only when their queue yields
 * nothing, so data that is already queued is delivered first.
 */
#include "helvo2/BoardCommon.h"

#include <cmath>
#include <stdexcept>

#include "usb/LibUSBDevice.h"

namespace helvo2 {

bool Helvo2ErrorQueue::getErrorEvents(std::vector<std::uint64_t>& words) {
  auto packet = packets.dequeue();
  // Both the dequeue result and the pointer inside it can be empty. The caller's words are left
  // untouched in that case.
  if (!packet || !*packet) return false;
  const auto& buffer = **packet;
  const std::size_t count = static_cast<std::size_t>(buffer.size) / wordBytes;
  words.clear();
  words.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < wordBytes; ++b) {
      // The byte is widened before the shift, because shifting a 32-bit int by 32 or more, as
      // bytes 4 to 7 need, is undefined.
      word |= static_cast<std::uint64_t>(buffer.payload[k * wordBytes + b]) << (8 * b);
    }
    words.push_back(word);
  }
  // buffer refers into this packet, so it must not be used after this line.
  plexa::Plexa::putPacketBuffer(std::move(*packet));
  return true;
}

std::unique_ptr<opalkelly::OpalKellyDevice> openModule(const device::DeviceInfo& info) {
  return std::make_unique<opalkelly::OpalKellyDevice>(
      std::make_unique<usb::LibUSBDevice>(static_cast<unsigned short>(info.usb_bus_number),
                                          static_cast<unsigned short>(info.usb_device_address)),
      "");
}

std::unique_ptr<plexa::PacketBuffer> chipPacket(plexa::PktFmt format, std::uint8_t extension,
                                                std::uint8_t module) {
  return plexa::Plexa::getRawPacketBuffer(module, static_cast<plexa::HdrExtFmt>(extension), format);
}

void writeEventPairs(plexa::Plexa& plexa, const std::vector<std::uint32_t>& events,
                     const std::function<std::uint32_t(std::uint32_t)>& firstWord) {
  // A pair goes in while the payload holds at most this many bytes.
  constexpr std::uint64_t EventPairFill = 248;
  // Checked before the first packet is built, so an odd list sends nothing at all.
  if (events.size() % 2 != 0) {
    throw std::invalid_argument("Events are written in pairs of words; got " + std::to_string(events.size()) +
                                " words.");
  }
  // The inner loop advances i, and a fresh packet takes at least one pair, which is what ends this
  // loop. A packet at 248 bytes still accepts a pair and reaches 256, so 33 pairs go out as 32 and
  // 1. An empty list sends no packet.
  for (std::size_t i = 0; i < events.size();) {
    auto packet = chipPacket(plexa::PktFmt::Raw);
    for (; i < events.size() && packet->size <= EventPairFill; i += 2) {
      packet->push_back(firstWord(events[i]), 4);
      packet->push_back(events[i + 1], 4);
    }
    plexa.sendPacket(std::move(packet));
  }
}

std::uint32_t sadcChannelValue(const RateArray<NumSadcChannels>& values, std::uint32_t channel) {
  // Runs ahead of values.at(), whose own message depends on the standard library, so the text is
  // the same everywhere.
  if (channel >= NumSadcChannels) {
    throw std::out_of_range("array::at: __n (which is " + std::to_string(channel) + ") >= _Nm (which is " +
                            std::to_string(NumSadcChannels) + ")");
  }
  return values.at(channel);
}

void sendResetCommon(plexa::Plexa& plexa, ResetType type, std::uint8_t chipMask) {
  auto packet = chipPacket(plexa::PktFmt::Ev32);
  // The type takes the low two bits and the chip mask starts at bit 2: type 1 with mask 5 gives
  // 21.
  packet->push_back(static_cast<std::uint32_t>(type) | static_cast<std::uint32_t>(chipMask) << 2, 4);
  plexa.sendPacket(std::move(packet));
}

void sendModuleConfigPacketCommon(plexa::Plexa& plexa, Helvo2ModuleConfigGroup group,
                                  Helvo2ModuleConfigName name, std::uint16_t value) {
  auto packet = chipPacket(plexa::PktFmt::Config);
  // The group sits above the 12 bits of the name, so group 3 with name 1 is 0x3001. A name of 4096
  // or more would run into the group bits.
  packet->push_back(static_cast<std::uint32_t>(group) << 12 | static_cast<std::uint32_t>(name), 2);
  packet->push_back(value, 2);
  plexa.sendPacket(std::move(packet));
}

double setSadcSamplePeriodCommon_ms(plexa::Plexa& plexa, double period_ms) {
  const double exact = period_ms * SadcTicksPerMs;
  // Periods the 32-bit counter cannot hold are refused rather than wrapped.
  // A period is no index: invalid_argument, so that Python does not raise
  // IndexError for it.
  if (!(exact >= 0.0) || exact >= 4294967296.0) {
    // NaN ends up here too: it fails every comparison, which makes the negated test true.
    throw std::invalid_argument(
        "SADC sample period " + std::to_string(period_ms) +
        " ms is out of range: give at least 0 and less than 42608.9 ms (the FPGA counts "
        "the period in 32 bits of 100.8 MHz ticks).");
  }
  // Fractions of a tick are cut off, so the returned period can be slightly shorter than the
  // requested one.
  const auto ticks = static_cast<std::uint32_t>(exact);
  // The count travels as two 16-bit halves, high half under name 0 and low half under name 1. For
  // 1 ms, 100800 ticks are sent as 1 and 35264.
  sendModuleConfigPacketCommon(plexa, Helvo2ModuleConfigGroup::SadcRateCalc, Helvo2ModuleConfigName{0},
                               static_cast<std::uint16_t>(ticks >> 16));
  sendModuleConfigPacketCommon(plexa, Helvo2ModuleConfigGroup::SadcRateCalc, Helvo2ModuleConfigName{1},
                               static_cast<std::uint16_t>(ticks & 0xFFFF));
  return ticks / SadcTicksPerMs;
}

std::vector<std::uint32_t> outputReadCommon(plexa::Plexa& plexa, const std::function<void()>& assertAlive) {
  auto packet = plexa.incomingQueue.dequeue();
  // What came before the board went is still returned; the call after raises.
  if (!packet || !*packet) {
    assertAlive();
    return {};
  }
  const auto& buffer = **packet;
  // Rounds up, so trailing bytes are kept in a zero-padded last word: 5 bytes give 2 words.
  // getErrorEvents drops such a remainder instead.
  std::vector<std::uint32_t> words((static_cast<std::size_t>(buffer.size) + 3) / 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(buffer.size); ++i) {
    words[i / 4] |= static_cast<std::uint32_t>(buffer.payload[i]) << (8 * (i % 4));
  }
  plexa::Plexa::putPacketBuffer(std::move(*packet));
  return words;
}

std::vector<std::uint64_t> getErrorEventsCommon(Helvo2ErrorQueue& queue,
                                                const std::function<void()>& assertAlive) {
  std::vector<std::uint64_t> words;
  // If assertAlive returns normally, the caller gets an empty list, meaning no error packet is
  // waiting.
  if (!queue.getErrorEvents(words)) assertAlive();
  return words;
}

}  // namespace helvo2
