#pragma once

#include <stdexcept>

namespace chipkit {

// Raised by a device's write after it sent the events it could encode: the
// others were refused, each logged where it was dropped. The text is the
// encoder's for the first of them.
class RefusedEvents : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace chipkit
