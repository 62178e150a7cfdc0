#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace chipkit {

// Raised by a device's write after it sent the events it could encode: the
// others were refused, each logged where it was dropped. The text is the
// encoder's for the first of them, then what became of the rest of the batch
// (sentOfBatch).
class RefusedEvents : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What a refusal adds to the encoder's text, so that a caller does not take
// the whole batch for dropped: how many of its events were sent all the same.
// Nothing for a batch of the refused event alone.
inline std::string sentOfBatch(std::size_t sent, std::size_t total) {
  if (sent == 0) return total > 1 ? "; no event of the batch was sent" : "";
  const std::size_t refused = total - sent;
  if (refused > 1) {
    return "; " + std::to_string(refused) + " events of the batch were refused and the other " +
           std::to_string(sent) + " sent";
  }
  return sent == 1 ? "; the other event of the batch was sent"
                   : "; the other " + std::to_string(sent) + " events of the batch were sent";
}

}  // namespace chipkit
