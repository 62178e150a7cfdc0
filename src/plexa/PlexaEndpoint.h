#pragma once

#include <cstdint>
#include <vector>

namespace plexa {

// A stream of 1024-byte blocks to and from a board's FPGA.
class PlexaEndpoint {
 public:
  virtual ~PlexaEndpoint() = default;
  // Returns a whole number of blocks, at most `blocks`; may block until the FPGA
  // delivers data.
  virtual std::vector<std::uint8_t> readPlexaEndpoint(int blocks) = 0;
  // The same read into the caller's vector, whose memory is reused from read
  // to read where the endpoint can.
  virtual void readPlexaEndpointInto(int blocks, std::vector<std::uint8_t>& into) {
    into = readPlexaEndpoint(blocks);
  }
  // Sends the bytes as given, always a whole number of blocks.
  virtual void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) = 0;

  // A read that waits for the FPGA returns at once with what it has (perhaps
  // nothing), and so does the next one if none waits: the reader has packets
  // to write. Any thread may call it. An endpoint whose reads never wait
  // long ignores it.
  virtual void interruptRead() {}
  // Forgets an interrupt that no read has taken.
  virtual void clearReadInterrupt() {}
};

}  // namespace plexa
