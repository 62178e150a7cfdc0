#include "plexa/StopWatch.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "plexa/PacketBuilder.h"

namespace plexa::timestamp {

namespace {

constexpr std::uint16_t RegisterPeriodLow = 0;
constexpr std::uint16_t RegisterPeriodHigh = 1;
constexpr std::uint16_t RegisterEnable = 2;
constexpr std::uint16_t RegisterReset = 3;
constexpr double TickSeconds = 2e-8;
constexpr std::int64_t TickNanoseconds = 20;

}  // namespace

StopWatch::StopWatch(PacketQueue& outgoingQueue, std::function<void()> linkCheck)
    : outgoingQueue(outgoingQueue), linkCheck(std::move(linkCheck)) {}

void StopWatch::checkLink() const {
  if (linkCheck) linkCheck();
}

void StopWatch::reset() {
  checkLink();
  PacketBuilder(ModuleId, HdrExtFmt::Plain, PktFmt::Config).pair(RegisterReset, 1).sendTo(outgoingQueue);
}

void StopWatch::setEnableValue(bool enable) {
  checkLink();
  PacketBuilder(ModuleId, HdrExtFmt::Plain, PktFmt::Config)
      .pair(RegisterEnable, enable ? 1 : 0)
      .sendTo(outgoingQueue);
}

void StopWatch::setBasePeriod(float period) {
  // The tick count has 32 bits on the wire; anything else (NaN, infinity, a
  // period below one tick or above 2^32 ticks) would program a wrong period.
  const double ticks = std::round(period / TickSeconds - 1);
  if (!std::isfinite(ticks) || ticks < 0 || ticks > 0xFFFFFFFF) {
    throw std::invalid_argument(
        "Stop watch base period must be a finite number of seconds from 2e-08 to 85.9.");
  }
  checkLink();
  const auto n = static_cast<std::int64_t>(ticks);
  const auto requested = static_cast<std::int64_t>(std::round(period / 1e-9));
  const std::int64_t programmed = TickNanoseconds * n + TickNanoseconds;
  if (programmed != requested) {
    std::cout << "Look you want " << requested << "ns period but cannot give it to you, we program "
              << programmed << "ns instead, we can implement only multiple of " << TickNanoseconds << "ns"
              << std::endl;
  }
  PacketBuilder(ModuleId, HdrExtFmt::Plain, PktFmt::Config)
      .pair(RegisterPeriodLow, static_cast<std::uint16_t>(n & 0xFFFF))
      .pair(RegisterPeriodHigh, static_cast<std::uint16_t>((n >> 16) & 0xFFFF))
      .sendTo(outgoingQueue);
}

}  // namespace plexa::timestamp
