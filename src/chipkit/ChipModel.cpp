/*
 * Carries an error text between threads under a mutex; a later record replaces it, and raising
 * keeps it.
 */
#include "chipkit/ChipModel.h"

#include <stdexcept>
#include <utility>

namespace chipkit {

void ThreadFailure::record(std::string thrown) {
  std::lock_guard lock(mutex);
  error = std::move(thrown);
}

void ThreadFailure::raiseIfFailed() const {
  std::lock_guard lock(mutex);
  if (!error.empty()) {
    throw std::runtime_error(error);
  }
}

}  // namespace chipkit
