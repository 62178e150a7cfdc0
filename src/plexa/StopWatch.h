#pragma once

#include <cstdint>
#include <functional>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::timestamp {

// Host side of the FPGA's timestamp stop watch, always module 3. Its base period
// is a whole number of 20 ns ticks. Every command runs the link check first,
// which the board gives so that it raises once the board has gone.
class StopWatch {
 public:
  static constexpr std::uint8_t ModuleId = 3;

  explicit StopWatch(PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});

  void reset();
  void setEnableValue(bool enable);
  // Programs the nearest period the stop watch can give, in seconds; says so on
  // standard output when that differs from the one asked for.
  void setBasePeriod(float period);

 private:
  PacketQueue& outgoingQueue;
  std::function<void()> linkCheck;

  void checkLink() const;
};

}  // namespace plexa::timestamp

template <>
struct ruvex::MetaFunctionHolder<plexa::timestamp::StopWatch> {
  using S = plexa::timestamp::StopWatch;
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &S::reset), method("setEnableValue", &S::setEnableValue, parameters("enable")),
      method("setBasePeriod", &S::setBasePeriod, parameters("period")));
};
