#include "ruvex/remote/RPCFuture.h"

#include <mutex>

namespace ruvex {

namespace {
std::mutex limitsMutex;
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
