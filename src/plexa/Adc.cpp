#include "plexa/Adc.h"

#include <stdexcept>
#include <utility>

#include "plexa/ModuleId.h"
#include "plexa/PacketBuilder.h"
#include "plexa/PayloadReader.h"

namespace plexa::modules::adc {

namespace {

constexpr std::uint16_t ActionReset = 0x1000;
constexpr std::uint16_t ActionSingleShot = 0x2000;
constexpr std::uint16_t RegisterRun = 0x2000;
constexpr std::uint16_t RegisterDivider = 0x2001;
constexpr std::size_t SamplePayloadBytes = 20;

// The converter needs this many clock ticks per sample, plus 180 per timing step.
constexpr int ConversionTicks = 1600;
constexpr int TicksPerTimingStep = 180;

}  // namespace

Adc::Adc(std::uint8_t moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
         std::function<void()> linkCheck)
    : moduleId(checkedModuleId(moduleId)),
      outgoingQueue(outgoingQueue),
      incomingQueue(incomingQueue),
      linkCheck(std::move(linkCheck)) {}

std::uint16_t Adc::set_sample_rate(std::uint32_t rate) {
  // A divider of 0 would make every later rate query divide by zero.
  if (rate == 0 || rate > ClockHz) {
    throw std::invalid_argument("ADC sample rate must be 1 to 100000000 per second.");
  }
  checkLink();
  sampleDivider = static_cast<std::uint16_t>(ClockHz / rate);
  return sampleRate();
}

std::uint16_t Adc::get_sample_rate() const {
  checkLink();
  return sampleRate();
}

std::uint16_t Adc::sampleRate() const { return static_cast<std::uint16_t>(ClockHz / sampleDivider); }

void Adc::checkLink() const {
  if (linkCheck) linkCheck();
}

void Adc::update_sample_rate() {
  checkLink();
  PacketBuilder packet(moduleId, HdrExtFmt::Plain, PktFmt::Config);
  if (timingWord * TicksPerTimingStep + ConversionTicks >= sampleDivider) {
    const int steps = (static_cast<int>(sampleDivider) - ConversionTicks) / TicksPerTimingStep;
    timingWord = static_cast<std::uint16_t>((steps < 0 ? steps : 0) + 1);
    packet.pair(timingWord, 0);
  }
  packet.pair(sampleDivider, RegisterDivider);
  packet.sendTo(outgoingQueue);
}

std::vector<AdcSample> Adc::get_samples() {
  std::vector<AdcSample> samples;
  drainQueue(incomingQueue, [&](const PacketBuffer& packet) {
    const PayloadReader payload(packet);
    if ((packet.header & 0xFF00C000) != 0x07004000 || !payload.has(0, SamplePayloadBytes)) {
      return;
    }
    AdcSample sample;
    sample.sample_number = payload.u32(0);
    for (std::size_t channel = 0; channel < sample.channel_values.size(); ++channel) {
      sample.channel_values[channel] = payload.u16(4 + 2 * channel);
    }
    samples.push_back(sample);
  });
  // What came before the board went is still returned; the call after raises.
  if (samples.empty()) checkLink();
  return samples;
}

void Adc::sendConfig(std::uint16_t first, std::uint16_t second) {
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Config).pair(first, second).sendTo(outgoingQueue);
}

void Adc::start() {
  checkLink();
  sendConfig(1, RegisterRun);
}

void Adc::stop() {
  checkLink();
  sendConfig(0, RegisterRun);
}

void Adc::reset() {
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Route).u16(64).sendTo(outgoingQueue);
  outgoingQueue.enqueue(Plexa::getActionPacketBuffer(moduleId, ActionReset));
}

void Adc::single_shot() {
  checkLink();
  outgoingQueue.enqueue(Plexa::getActionPacketBuffer(moduleId, ActionSingleShot));
}

}  // namespace plexa::modules::adc
