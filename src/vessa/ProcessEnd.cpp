#include "vessa/ProcessEnd.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vessa {

namespace {

struct EndWork {
  std::mutex mutex;
  std::vector<void (*)() noexcept> work;
};

// Never destroyed: the work may be added or run after the static objects go.
EndWork& endWork() {
  static auto* const work = new EndWork;
  return *work;
}

}  // namespace

void atProcessEnd(void (*work)() noexcept) {
  auto& end = endWork();
  std::lock_guard lock(end.mutex);
  if (std::find(end.work.begin(), end.work.end(), work) == end.work.end()) end.work.push_back(work);
}

void finishProcess() noexcept {
  std::vector<void (*)() noexcept> work;
  {
    auto& end = endWork();
    std::lock_guard lock(end.mutex);
    work = end.work;
  }
  for (auto* piece : work) piece();
}

}  // namespace vessa
