#include "ruvex/MessageChannel.h"

#include <chrono>
#include <thread>

namespace ruvex {

void MessageChannel::setRouter(MessageRouter* router) {
  router_.store(router);
  if (router != nullptr) return;
  // A routing that loaded the old router before the store finishes with it;
  // every later one finds none.
  while (routing_.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace ruvex
