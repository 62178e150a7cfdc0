#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::modules::dac {

struct DacLinearChannelSpec {
  float minimum_value = 0;
  float maximum_value = 0;
  bool operator==(const DacLinearChannelSpec&) const = default;
};

// The 16-bit code of `value` on a channel spanning the spec's range linearly;
// values outside the range saturate.
std::uint16_t floatToRegisterValue(float value, const DacLinearChannelSpec& spec);
std::uint32_t generateDacChannelSetWord(std::uint32_t channel, std::uint16_t code);

// Host side of the FPGA's DAC driver with eight channels. Every call runs the
// link check first, which the board gives so that it raises once the board
// has gone: the channel values are the board's, though kept here.
class Dac {
 public:
  static constexpr std::size_t Channels = 8;

  // Needs one channel spec per channel.
  Dac(std::vector<DacLinearChannelSpec> channelSpecs, PacketQueue& outgoingQueue, std::uint32_t moduleId,
      std::function<void()> linkCheck = {});

  void set_channel_value(std::size_t index, float value);
  void set_channel_values(std::vector<float> values);
  std::vector<float> get_channel_values() const;
  void update_channel_values();
  void reset();

 private:
  std::uint8_t moduleId;
  std::vector<float> channelValues;
  std::vector<DacLinearChannelSpec> channelSpecs;
  PacketQueue& outgoingQueue;
  std::function<void()> linkCheck;

  void checkLink() const;
};

}  // namespace plexa::modules::dac

template <>
struct ruvex::MetaHolder<plexa::modules::dac::DacLinearChannelSpec> {
  using T = plexa::modules::dac::DacLinearChannelSpec;
  static constexpr auto members =
      std::make_tuple(member("minimum_value", &T::minimum_value), member("maximum_value", &T::maximum_value));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaFunctionHolder<plexa::modules::dac::Dac> {
  using D = plexa::modules::dac::Dac;
  static constexpr auto memberFuncs =
      std::make_tuple(method("set_channel_value", &D::set_channel_value, parameters("index", "value")),
                      method("set_channel_values", &D::set_channel_values, parameters("values")),
                      method("get_channel_values", &D::get_channel_values),
                      method("update_channel_values", &D::update_channel_values), method("reset", &D::reset));
};
