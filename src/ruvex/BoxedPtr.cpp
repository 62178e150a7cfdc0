#include "ruvex/BoxedPtr.h"

#include <unistd.h>

#include <mutex>
#include <sstream>
#include <unordered_map>

#include "vessa/ForkSafeMutex.h"

namespace ruvex {

namespace {

// Boxes this process has issued and whose objects are still alive: address to
// the type names it was boxed as.
class IssuedBoxes {
 public:
  void issue(std::uint64_t address, std::string_view type) {
    std::lock_guard lock(mutex_);
    auto range = boxes_.equal_range(address);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == type) return;
    }
    boxes_.emplace(address, std::string(type));
  }

  void revoke(std::uint64_t address) {
    std::lock_guard lock(mutex_);
    boxes_.erase(address);
  }

  bool contains(std::uint64_t address) const {
    std::lock_guard lock(mutex_);
    return boxes_.count(address) != 0;
  }

  bool contains(std::uint64_t address, std::string_view type) const {
    std::lock_guard lock(mutex_);
    auto range = boxes_.equal_range(address);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == type) return true;
    }
    return false;
  }

 private:
  mutable vessa::ForkSafeMutex mutex_{"issued boxes"};
  std::unordered_multimap<std::uint64_t, std::string> boxes_;
};

IssuedBoxes& issuedBoxes() {
  // Never destroyed: an object whose owner outlives the static objects
  // takes its box back into it.
  static auto* const boxes = new IssuedBoxes;
  return *boxes;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const IssuedBoxes& issuedBoxesAtLoad = issuedBoxes();

std::int32_t currentPid() { return static_cast<std::int32_t>(::getpid()); }

}  // namespace

namespace detail {

BoxedPtr issueBox(const void* pointer, std::string_view type) {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
  if (address != 0) issuedBoxes().issue(address, type);
  return BoxedPtr{address, currentPid(), std::string(type)};
}

}  // namespace detail

void revokeBoxedPtrs(const void* pointer) {
  issuedBoxes().revoke(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

bool BoxedPtr::isValid() const { return address != 0 && pid == currentPid() && issuedBoxes().contains(address); }

void BoxedPtr::checkIssued(std::string_view requestedType) const {
  const std::int32_t current = currentPid();
  if (address != 0 && pid == current && type == requestedType && issuedBoxes().contains(address, type)) return;
  std::ostringstream text;
  text << "Error in getting resource with type " << requestedType << ". "
       << "BoxedPtr is either holding a null pointer, "
       << "holding a pointer that is in another process or requested type doesent match held type."
       << "Address: 0x" << std::hex << address << std::dec << ", "
       << "PID: " << pid << ", "
       << "Current PID: " << current << ", "
       << "Held type: " << type << "." << '\n';
  throw std::runtime_error(text.str());
}

}  // namespace ruvex
