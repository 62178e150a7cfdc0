#include "ruvex/MessageChannel.h"

#include <chrono>
#include <thread>

namespace ruvex {

std::string storeClosedText(std::uint64_t storeId) {
  return "The store of node " + std::to_string(storeId) + " has closed: open it again once its node runs";
}

void MessageChannel::setRouter(MessageRouter* router) {
  router_.store(router);
  if (router != nullptr) return;
  // A routing that loaded the old router before the store finishes with it;
  // every later one finds none.
  while (routing_.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace ruvex

namespace ruvex {

void MessageChannel::markStoreClosed(std::uint64_t storeId) {
  std::lock_guard lock(closedMutex_);
  closedStores_.insert(storeId);
  anyClosed_.store(true);
}

void MessageChannel::markStoreOpen(std::uint64_t storeId) {
  std::lock_guard lock(closedMutex_);
  closedStores_.erase(storeId);
  anyClosed_.store(!closedStores_.empty());
}

bool MessageChannel::storeClosed(std::uint64_t storeId) const {
  if (!anyClosed_.load()) return false;
  std::lock_guard lock(closedMutex_);
  return closedStores_.count(storeId) != 0;
}

}  // namespace ruvex
