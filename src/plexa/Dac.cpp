/*
 * Holds a value for each DAC channel on the host and sends them together as register words. The
 * setters only change the stored values; update_channel_values() converts them with the channel
 * specs and queues one packet. Arguments are checked before the link, and the link before anything
 * is stored or sent, so a call that raises there leaves the values unchanged.
 */
#include "plexa/Dac.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "plexa/ModuleId.h"
#include "plexa/PacketBuilder.h"

namespace plexa::modules::dac {

namespace {

constexpr std::uint16_t ActionReset = 0x1000;

void checkFinite(float value) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument("DAC channel value must be a finite number.");
  }
}

}  // namespace

// Maps the spec's range linearly onto 0 to 65535, clamping outside it and truncating the fraction:
// 5 in a range of 0 to 10 gives 32767.5, so code 32767.
std::uint16_t floatToRegisterValue(float value, const DacLinearChannelSpec& spec) {
  if (value < spec.minimum_value) {
    return 0;
  }
  if (value > spec.maximum_value) {
    return 0xFFFF;
  }
  const float code = (value - spec.minimum_value) / (spec.maximum_value - spec.minimum_value) * 65535.0f;
  // An empty range (minimum = maximum) or a NaN has no code; converting it would
  // be undefined.
  return std::isfinite(code) ? static_cast<std::uint16_t>(code) : 0;
}

// The channel sits from bit 20 up and the code in bits 4 to 19: channel 2 with code 0x7FFF gives
// 0x0327FFF0.
std::uint32_t generateDacChannelSetWord(std::uint32_t channel, std::uint16_t code) {
  return 0x03000000u | (channel << 20) | (static_cast<std::uint32_t>(code) << 4);
}

Dac::Dac(std::vector<DacLinearChannelSpec> channelSpecs, PacketQueue& outgoingQueue, std::uint32_t moduleId,
         std::function<void()> linkCheck)
    : moduleId(checkedModuleId(moduleId)),
      channelValues(Channels, 0.0f),
      channelSpecs(std::move(channelSpecs)),
      outgoingQueue(outgoingQueue),
      linkCheck(std::move(linkCheck)) {
  // update_channel_values() looks up a spec for each stored value, so there must be at least as
  // many specs as the initial eight values.
  if (this->channelSpecs.size() < Channels) {
    throw std::invalid_argument("DAC needs a channel spec for each of its 8 channels.");
  }
}

void Dac::set_channel_value(std::size_t index, float value) {
  if (index >= channelValues.size()) {
    throw std::invalid_argument("DAC channel index " + std::to_string(index) + " is out of range (0 to " +
                                std::to_string(channelValues.size() - 1) + ").");
  }
  checkFinite(value);
  checkLink();
  channelValues[index] = value;
}

void Dac::set_channel_values(std::vector<float> values) {
  // Each value is converted with the channel spec of the same index.
  if (values.size() > channelSpecs.size()) {
    throw std::invalid_argument("DAC has " + std::to_string(channelSpecs.size()) + " channel specs; got " +
                                std::to_string(values.size()) + " values.");
  }
  // The whole list is checked before any of it is stored.
  for (float value : values) {
    checkFinite(value);
  }
  checkLink();
  // Replaces the list, length included: after three values, only channels 0 to 2 can be set singly
  // or are sent.
  channelValues = std::move(values);
}

std::vector<float> Dac::get_channel_values() const {
  checkLink();
  return channelValues;
}

void Dac::checkLink() const {
  if (linkCheck) linkCheck();
}

void Dac::update_channel_values() {
  checkLink();
  if (channelValues.empty()) {
    return;
  }
  PacketBuilder packet(moduleId, HdrExtFmt::DacChannelWords, PktFmt::Ev32);
  for (std::size_t channel = 0; channel < channelValues.size(); ++channel) {
    const std::uint16_t code = floatToRegisterValue(channelValues[channel], channelSpecs[channel]);
    packet.u32(generateDacChannelSetWord(static_cast<std::uint32_t>(channel), code));
  }
  packet.sendTo(outgoingQueue);
}

// The stored values are kept, so a later update_channel_values() sends them again.
void Dac::reset() {
  checkLink();
  outgoingQueue.enqueue(Plexa::getActionPacketBuffer(moduleId, ActionReset));
}

}  // namespace plexa::modules::dac
