/*
 * Keeps one process-wide set of request time limits, copied whole under a mutex so that no reader
 * sees half an update.
 */
#include "ruvex/remote/RPCFuture.h"

#include <mutex>

#include "vessa/ForkSafeMutex.h"

namespace ruvex {

namespace {
constinit vessa::ForkSafeMutex limitsMutex{"time limits"};
TimeLimits currentLimits;
}  // namespace

TimeLimits timeLimits() {
  std::lock_guard lock(limitsMutex);
  return currentLimits;
}

void setTimeLimits(const TimeLimits& limits) {
  std::lock_guard lock(limitsMutex);
  currentLimits = limits;
}

}  // namespace ruvex
