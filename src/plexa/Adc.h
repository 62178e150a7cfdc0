#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::modules::adc {

struct AdcSample {
  std::uint32_t sample_number = 0;
  std::array<std::uint32_t, 8> channel_values{};
  bool operator==(const AdcSample&) const = default;
};

// Host side of the FPGA's ADC sampler, clocked at 100 MHz: the sample rate is
// 100,000,000 / sampleDivider per second. Every call but a read of samples
// runs the link check first, and a read of samples once it finds none: the
// board gives the check so that it raises once the board has gone. The rate
// is the board's, though kept here, so that a gone board answers no rate.
class Adc {
 public:
  static constexpr std::uint32_t ClockHz = 100'000'000;

  Adc(std::uint8_t moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
      std::function<void()> linkCheck = {});

  // Sets the divider for `rate` (1 to 100,000,000 per second) and returns the
  // rate it gives; sends nothing. Divider and rate travel as 16-bit words,
  // so both keep only their low 16 bits.
  std::uint16_t set_sample_rate(std::uint32_t rate);
  std::uint16_t get_sample_rate() const;
  void update_sample_rate();
  std::vector<AdcSample> get_samples();
  void start();
  void stop();
  void reset();
  void single_shot();

 private:
  void sendConfig(std::uint16_t first, std::uint16_t second);
  void checkLink() const;
  std::uint16_t sampleRate() const;

  std::uint8_t moduleId;
  std::uint16_t sampleDivider = 10000;
  std::uint16_t timingWord = 200;
  PacketQueue& outgoingQueue;
  PacketQueue& incomingQueue;
  std::function<void()> linkCheck;
};

}  // namespace plexa::modules::adc

template <>
struct ruvex::MetaHolder<plexa::modules::adc::AdcSample> {
  using T = plexa::modules::adc::AdcSample;
  static constexpr auto members = std::make_tuple(member("sample_number", &T::sample_number),
                                                  member("channel_values", &T::channel_values));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaFunctionHolder<plexa::modules::adc::Adc> {
  using A = plexa::modules::adc::Adc;
  static constexpr auto memberFuncs = std::make_tuple(
      method("set_sample_rate", &A::set_sample_rate, parameters("rate")),
      method("get_sample_rate", &A::get_sample_rate), method("update_sample_rate", &A::update_sample_rate),
      method("get_samples", &A::get_samples), method("start", &A::start), method("stop", &A::stop),
      method("reset", &A::reset), method("single_shot", &A::single_shot));
};
