/*
 * Routes blocking waits and interrupt checks through one process-wide hook pointer. A region's
 * constructor keeps what release returned, and its destructor passes that to restore.
 */
#include "vessa/Interruption.h"

#include <atomic>

namespace vessa {

namespace {

// Written once while the embedding loads, read by any thread afterwards.
std::atomic<const InterruptionHooks*> installedHooks{nullptr};

}  // namespace

void installInterruptionHooks(const InterruptionHooks& hooks) {
  static InterruptionHooks stored;
  stored = hooks;
  // Published after the copy, so a thread that sees the first pointer also sees filled hooks.
  installedHooks.store(&stored);
}

BlockingRegion::BlockingRegion() {
  const auto* hooks = installedHooks.load();
  if (hooks != nullptr && hooks->release != nullptr) state_ = hooks->release();
}

BlockingRegion::~BlockingRegion() {
  const auto* hooks = installedHooks.load();
  // A null state means release gave nothing up or never ran, so there is nothing to take back.
  if (state_ != nullptr && hooks != nullptr && hooks->restore != nullptr) hooks->restore(state_);
}

void checkInterruption() {
  const auto* hooks = installedHooks.load();
  if (hooks != nullptr && hooks->checkInterruption != nullptr) hooks->checkInterruption();
}

}  // namespace vessa
